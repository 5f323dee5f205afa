#pragma once

// The stages of reading a level text after its separators have been checked and
// it has been trimmed, with "." as the decimal point:
//   1. ParseDecimalSyntax: the grammar; splits the text into sign, digit runs and
//      exponent, or refuses it.
//   2. RoundSignificand: the first 28 significant digits as an integer, rounded on
//      the digits after them (halves to even), with the point placement.
//   3. ApplyWrittenExponent: the written exponent, gathered and added, held
//      within -10000 .. 10000.
// The binary rounding is in decimal_to_binary.h.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numtext/bigint.h"

namespace wl::numtext_detail {

enum class DecimalKind { Number, Infinity, NaN };

struct DecimalSyntax {
    bool negative = false;
    DecimalKind kind = DecimalKind::Number;
    std::string_view integerDigits;    // before the point (maybe empty)
    std::string_view fractionDigits;   // after the point (maybe empty)
    bool exponentNegative = false;
    std::string_view exponentDigits;   // maybe empty
};

// Returns false when the text does not have the form of a level text. The
// character at index `point` (std::string_view::npos for none) reads as ".",
// whatever it is; the views in `out` point into `text`.
bool ParseDecimalSyntax(std::string_view text, size_t point, DecimalSyntax& out);

inline constexpr int kSignificandDigits = 28;

struct DecimalSignificand {
    u128 digits = 0;        // M, below 10^28 (0 when no nonzero digit)
    int32_t exponent = 0;   // value = digits * 10^exponent (before the written exponent)
    int32_t digitCount = 0; // decimal digits of `digits` (0 .. 28)
};

// Digits are the ASCII digits of the two runs; leading zeros are skipped.
DecimalSignificand RoundSignificand(std::string_view integerDigits,
                                    std::string_view fractionDigits);

inline constexpr int32_t kExponentLimit = 10000;

// The written exponent's digits are gathered while the value gathered is below
// 100000; the sum with `exponent` is held within -kExponentLimit .. kExponentLimit
// (either end means "beyond").
int32_t ApplyWrittenExponent(int32_t exponent, bool writtenNegative,
                             std::string_view writtenDigits);

// ---------------------------------------------------------------------------
// Definitions (inline: the stages run in a few tens of nanoseconds together).

namespace parse_detail {

inline constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != lowerWord[i]) return false;
    return true;
}

// The trimmed text, in which the character at `point` (if any) reads as ".".
class PointedText {
public:
    PointedText(std::string_view text, size_t point) : text_(text), point_(point) {}
    size_t size() const { return text_.size(); }
    char operator[](size_t i) const { return i == point_ ? '.' : text_[i]; }
    std::string_view substr(size_t pos, size_t n) const { return text_.substr(pos, n); }
    size_t SkipDigits(size_t pos) const {
        while (pos < text_.size() && pos != point_ && IsDigit(text_[pos])) ++pos;
        return pos;
    }

private:
    std::string_view text_;
    size_t point_;
};

}  // namespace parse_detail

[[gnu::always_inline]] inline bool ParseDecimalSyntax(std::string_view trimmed, size_t point,
                                                      DecimalSyntax& out) {
    using namespace parse_detail;
    const PointedText text(trimmed, point);
    out = DecimalSyntax{};
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        out.negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) return false;   // empty text or a lone sign

    const char first = text[pos];
    if (!(IsDigit(first) || first == '.' || first == 'E' || first == 'e')) {
        // A special word; a point inside it would read as "." and refuse it.
        if (point != std::string_view::npos && point > pos) return false;
        const std::string_view word = text.substr(pos, std::string_view::npos);
        if (EqualsIgnoringCase(word, "inf")) {
            out.kind = DecimalKind::Infinity;
            return true;
        }
        if (EqualsIgnoringCase(word, "nan")) {
            out.kind = DecimalKind::NaN;
            return true;
        }
        return false;
    }

    size_t end = text.SkipDigits(pos);
    out.integerDigits = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        end = text.SkipDigits(pos);
        out.fractionDigits = text.substr(pos, end - pos);
        pos = end;
    }
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        if (pos == text.size()) return false;   // "e" at the very end
        if (text[pos] == '+' || text[pos] == '-') {
            out.exponentNegative = text[pos] == '-';
            ++pos;   // any number of digits, none included
        } else if (!IsDigit(text[pos])) {
            return false;
        }
        end = text.SkipDigits(pos);
        out.exponentDigits = text.substr(pos, end - pos);
        pos = end;
    }
    return pos == text.size();
}

[[gnu::always_inline]] inline DecimalSignificand RoundSignificand(std::string_view integerDigits,
                                                                  std::string_view fractionDigits) {
    // The first 19 significant digits go into `head`, the next nine into `tail`;
    // the 29th decides the rounding together with any later nonzero digit.
    uint64_t head = 0;
    uint64_t tail = 0;
    int taken = 0;            // significant digits in head and tail
    int32_t exponent = 0;
    int roundDigit = 0;       // the 29th significant digit
    bool laterNonzero = false;
    bool beyond = false;      // whether a 29th digit has been seen

    auto take = [&](int d) {
        if (taken < 19) {
            head = head * 10 + static_cast<uint64_t>(d);
        } else {
            tail = tail * 10 + static_cast<uint64_t>(d);
        }
        ++taken;
    };

    size_t i = 0;
    while (i < integerDigits.size() && integerDigits[i] == '0') ++i;
    for (; i < integerDigits.size(); ++i) {
        const int d = integerDigits[i] - '0';
        if (taken < kSignificandDigits) {
            take(d);
        } else {
            if (!beyond) {
                roundDigit = d;
                beyond = true;
            } else if (d != 0) {
                laterNonzero = true;
            }
            ++exponent;
        }
    }
    size_t f = 0;
    if (taken == 0) {
        while (f < fractionDigits.size() && fractionDigits[f] == '0') ++f;
        exponent -= static_cast<int32_t>(f);
    }
    for (; f < fractionDigits.size(); ++f) {
        const int d = fractionDigits[f] - '0';
        if (taken < kSignificandDigits) {
            take(d);
            --exponent;
        } else if (!beyond) {
            roundDigit = d;
            beyond = true;
        } else if (d != 0) {
            laterNonzero = true;
        }
    }

    DecimalSignificand result;
    if (taken == 0) return result;   // no nonzero digit: zero
    u128 m = head;
    if (taken > 19) {
        uint64_t scale = 1;
        for (int k = 19; k < taken; ++k) scale *= 10;
        m = MulWide(head, scale) + tail;
    }
    if (roundDigit > 5 || (roundDigit == 5 && (laterNonzero || (m & 1) != 0))) {
        ++m;
        // 28 nines become 10^28: keep 28 digits (and M below 10^28) by moving the point.
        constexpr u128 kTen28 = MulWide(10000000000000000000ull, 1000000000ull);
        if (m == kTen28) {
            m = kTen28 / 10;
            ++exponent;
        }
    }
    result.digits = m;
    result.exponent = exponent;
    result.digitCount = taken;
    return result;
}

inline int32_t ApplyWrittenExponent(int32_t exponent, bool writtenNegative,
                                    std::string_view writtenDigits) {
    int32_t written = 0;
    for (const char c : writtenDigits) {
        if (written < 100000) written = written * 10 + (c - '0');
    }
    int32_t sum = writtenNegative ? exponent - written : exponent + written;
    if (sum >= kExponentLimit) sum = kExponentLimit;
    if (sum <= -kExponentLimit) sum = -kExponentLimit;
    return sum;
}

}  // namespace wl::numtext_detail
