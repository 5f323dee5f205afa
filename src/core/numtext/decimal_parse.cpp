#include "numtext/decimal_parse.h"

#include <cstddef>

namespace wl::numtext_detail {

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != lowerWord[i]) return false;
    return true;
}

size_t SkipDigits(std::string_view text, size_t pos) {
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    return pos;
}

}  // namespace

bool ParseDecimalSyntax(std::string_view text, DecimalSyntax& out) {
    out = DecimalSyntax{};
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        out.negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) return false;   // empty text or a lone sign

    const char first = text[pos];
    if (!(IsDigit(first) || first == '.' || first == 'E' || first == 'e')) {
        const std::string_view word = text.substr(pos);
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

    size_t end = SkipDigits(text, pos);
    out.integerDigits = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        end = SkipDigits(text, pos);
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
        end = SkipDigits(text, pos);
        out.exponentDigits = text.substr(pos, end - pos);
        pos = end;
    }
    return pos == text.size();
}

DecimalSignificand RoundSignificand(std::string_view integerDigits,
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
        m = static_cast<u128>(head) * scale + tail;
    }
    int count = taken;
    if (roundDigit > 5 || (roundDigit == 5 && (laterNonzero || (m & 1) != 0))) {
        ++m;
        // 28 nines become 10^28: keep 28 digits by moving the point.
        constexpr u128 kTen28 = static_cast<u128>(10000000000000000000ull) * 1000000000ull;
        if (m == kTen28) {
            m = kTen28 / 10;
            ++exponent;
        }
    }
    result.digits = m;
    result.exponent = exponent;
    result.digitCount = count;
    return result;
}

int32_t ApplyWrittenExponent(int32_t exponent, bool writtenNegative,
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
