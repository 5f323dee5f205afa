// A level as text in fixed notation, in four stages:
//   1. DigitString: the exact decimal expansion of the double, rounded to 17
//      significant digits (halves to even);
//   2. WriteFixed: those digits rounded again, to the decimals asked for, and laid
//      out with the user's decimal separator;
//   3. WriteExponential, in place of 2 for a text longer than kMaxNumberText: two
//      significant digits and a three-digit exponent;
//   4. the sign rule: a negative value that shows as zero carries no sign.
//
// std::to_chars gives the digits: it works from the exact value, rounds it
// correctly and ignores the C library's locale (or, built with
// WATERLEVEL_OWN_SCIENTIFIC_DIGITS, the core's own routine that does the same).

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "numtext/numtext.h"
#include "wl_assert.h"
#if defined(WATERLEVEL_OWN_SCIENTIFIC_DIGITS)
#include "numtext/exact_scientific.h"
#endif

namespace wl {
namespace {

// "d.ddd...e+XX": `precision` digits after the first, rounded from the exact value.
std::to_chars_result Scientific(char* first, char* last, double magnitude, int precision) {
#if defined(WATERLEVEL_OWN_SCIENTIFIC_DIGITS)
    return ToCharsScientific(first, last, magnitude, precision);
#else
    return std::to_chars(first, last, magnitude, std::chars_format::scientific, precision);
#endif
}

constexpr int kSignificant = 17;
constexpr int kMaxDecimals = 18;

// Whether dropping the digits from index `keep` on (0-based) of the `length`
// digits rounds the kept ones up: a first dropped digit of 5 or more, or a 4
// followed by a run of 9s that ends in an 8 or 9 and one more digit
// (4999...98x counts as a half). The rule for the 4 is kept so that results match
// the texts users already have: a decimal typed as 1.005 is held as a double just
// below it (1.00499999999999989...) and still prints as 1,01, as it was typed.
bool RoundsUp(const char* digits, int length, int keep) {
    const char firstDropped = digits[keep];
    if (firstDropped >= '5') return true;
    if (firstDropped != '4' || length < keep + 4) return false;
    if (digits[length - 2] != '8' && digits[length - 2] != '9') return false;
    for (int i = keep + 1; i <= length - 3; ++i)
        if (digits[i] != '9') return false;
    return true;
}

// Whether the 17 digits `rounded` (the first at 10^exponent10) were rounded down
// from a longer exact expansion, as opposed to being the exact value or rounded up
// with a carry. Only asked in rare cases, so it may print all the digits.
bool TruncatedFromLonger(double magnitude, const char* rounded, int exponent10) {
    char all[800];
    const auto result = Scientific(all, all + sizeof all, magnitude, 780);
    const char* end = result.ptr;
    const char* e = static_cast<const char*>(std::memchr(all, 'e', static_cast<size_t>(end - all)));
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    if (exponent != exponent10) return false;
    if (all[0] != rounded[0]) return false;
    for (int i = 1; i < kSignificant; ++i)
        if (all[i + 1] != rounded[i]) return false;
    for (const char* q = all + 1 + kSignificant; q < e; ++q)
        if (*q != '0') return true;
    return false;
}

// The digit string of a finite magnitude: magnitude = 0.D1 D2 ... Dn x 10^point
// with D1 nonzero (no digits for zero), rounded to 17 significant digits, halves
// to even, taking every further digit into account. Trailing zeros belong to the
// string only when the exact value had further digits that were rounded off
// downwards; an exact value has none, and zeros that a carry made are dropped.
// Which of these a run of trailing zeros is, is found out only where it changes a
// rounding (RoundsUpAt).
class DigitString {
public:
    explicit DigitString(double magnitude) : magnitude_(magnitude) {
        if (magnitude == 0) return;
        // d.dddddddddddddddde[+-]xxx: moving the first digit onto the point makes the
        // 17 digits contiguous, from buffer_[1] on.
        const auto result = Scientific(buffer_, buffer_ + sizeof buffer_, magnitude, kSignificant - 1);
        buffer_[1] = buffer_[0];
        const char* e = buffer_ + 1 + kSignificant;
        for (const char* q = e + 2; q < result.ptr; ++q) exponent10_ = exponent10_ * 10 + (*q - '0');
        if (e[1] == '-') exponent10_ = -exponent10_;
        point_ = exponent10_ + 1;
        // Trailing zeros are left out until it matters where they came from.
        length_ = kSignificant;
        while (length_ > 1 && digits_[length_ - 1] == '0') --length_;
        trailingZerosKnown_ = length_ == kSignificant;
    }

    DigitString(const DigitString&) = delete;   // digits_ points into its own buffer
    DigitString& operator=(const DigitString&) = delete;

    int Length() const { return length_; }
    int Point() const { return point_; }
    const char* Digits() const { return digits_; }

    // Whether dropping the digits from index `keep` on (0 <= keep < Length())
    // rounds the kept ones up.
    bool RoundsUpAt(int keep) {
        WL_ASSERT(keep >= 0 && keep < length_);
        if (!trailingZerosKnown_ && digits_[keep] == '4') {
            const bool upWithout = RoundsUp(digits_, length_, keep);
            const bool upWith = RoundsUp(digits_, kSignificant, keep);
            if (upWithout != upWith) {
                trailingZerosKnown_ = true;
                if (TruncatedFromLonger(magnitude_, digits_, exponent10_)) length_ = kSignificant;
            }
        }
        return RoundsUp(digits_, length_, keep);
    }

    // Keeps the first `keep` digits (0 <= keep < Length()), raised by one in the
    // last place when RoundsUpAt says so; a carry out of the first digit, or
    // rounding up with keep = 0, leaves "1" with the point one place further right.
    void RoundTo(int keep) {
        const bool up = RoundsUpAt(keep);
        length_ = keep;
        if (!up) return;
        int i = keep - 1;
        while (i >= 0 && digits_[i] == '9') {
            digits_[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits_[i];
        } else {
            digits_[0] = '1';
            length_ = 1;
            ++point_;
        }
    }

    // Drops every digit: what is left is zero.
    void Clear() { length_ = 0; }

private:
    double magnitude_;
    char buffer_[40];                    // the digits from buffer_[1] on
    char* const digits_ = buffer_ + 1;
    int length_ = 0;
    int point_ = 0;
    int exponent10_ = 0;                // the power of ten of the first digit
    bool trailingZerosKnown_ = true;
};

// The length of the fixed layout. Rounding to the decimals cannot change it where
// it matters: a text over kMaxNumberText has more than 200 integer digits, so the
// rounding drops none of the 17.
int FixedLength(const DigitString& digits, bool negative, int decimals) {
    const int integerDigits = digits.Length() > 0 && digits.Point() > 0 ? digits.Point() : 1;
    return (negative ? 1 : 0) + integerDigits + (decimals > 0 ? 1 + decimals : 0);
}

// "-" for a negative value, the integer part, then the separator and `decimals`
// fraction digits; returns the length written.
int WriteFixed(char* out, bool negative, DigitString& digits, int decimals, char separator) {
    const int kept = digits.Point() + decimals;   // the digits that remain
    if (kept < 0) {
        digits.Clear();   // below the last decimal: zero, with no rounding up
    } else if (kept < digits.Length()) {
        digits.RoundTo(kept);
    }
    const char* d = digits.Digits();
    const int length = digits.Length();
    const int point = digits.Point();

    int at = 0;
    if (negative) out[at++] = '-';
    if (length == 0 || point <= 0) {
        out[at++] = '0';
    } else {
        const int written = length < point ? length : point;
        std::memcpy(out + at, d, static_cast<size_t>(written));
        at += written;
        std::memset(out + at, '0', static_cast<size_t>(point - written));   // digits past the 17th
        at += point - written;
    }
    if (decimals == 0) return at;

    out[at++] = separator;
    const int fractionStart = at;
    if (length > 0) {
        if (point < 0) {
            const int leadingZeros = -point < decimals ? -point : decimals;
            std::memset(out + at, '0', static_cast<size_t>(leadingZeros));
            at += leadingZeros;
        }
        const int usedByInteger = point > 0 ? point : 0;
        if (length > usedByInteger) {
            std::memcpy(out + at, d + usedByInteger, static_cast<size_t>(length - usedByInteger));
            at += length - usedByInteger;
        }
    }
    std::memset(out + at, '0', static_cast<size_t>(fractionStart + decimals - at));
    return fractionStart + decimals;
}

// "-" for a negative value, the first digit, the separator, the second digit (0
// when there is none), "E", the exponent's sign and at least three of its digits;
// returns the length written.
int WriteExponential(char* out, bool negative, DigitString& digits, char separator) {
    if (digits.Length() > 2) digits.RoundTo(2);
    const char* d = digits.Digits();
    int at = 0;
    if (negative) out[at++] = '-';
    out[at++] = d[0];
    out[at++] = separator;
    out[at++] = digits.Length() >= 2 ? d[1] : '0';
    out[at++] = 'E';
    int exponent = digits.Point() - 1;
    out[at++] = exponent < 0 ? '-' : '+';
    if (exponent < 0) exponent = -exponent;
    char reversed[8];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + exponent % 10);
        exponent /= 10;
    } while (exponent != 0);
    while (count < 3) reversed[count++] = '0';
    while (count > 0) out[at++] = reversed[--count];
    return at;
}

// Whether the text after its "-" shows a zero: nothing but zeros, the exponent's
// "E" and "+", and the separators.
bool ShowsZero(const char* text, int length, const NumberFormat& format) {
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (!(c == '0' || c == '+' || c == 'E' || c == format.DecimalSeparator || c == format.ThousandSeparator))
            return false;
    }
    return true;
}

}  // namespace

std::string LevelToText(double level, int decimals, const NumberFormat& format) {
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;

    uint64_t bits;
    std::memcpy(&bits, &level, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t magnitudeBits = bits & 0x7FFFFFFFFFFFFFFFull;
    // Infinities with their sign and every NaN as "Nan", spelt as the program has
    // always written them, so that results match the texts users already have.
    if (magnitudeBits >= 0x7FF0000000000000ull) {
        if (magnitudeBits > 0x7FF0000000000000ull) return "Nan";
        return negative ? "-Inf" : "+Inf";
    }
    double magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);

    DigitString digits(magnitude);
    char text[kMaxNumberText + 32];
    const int length = FixedLength(digits, negative, decimals) <= static_cast<int>(kMaxNumberText)
                           ? WriteFixed(text, negative, digits, decimals, format.DecimalSeparator)
                           : WriteExponential(text, negative, digits, format.DecimalSeparator);

    // A negative value that shows as zero carries no sign (-0 and -0.004 give 0,00).
    if (negative && ShowsZero(text + 1, length - 1, format)) return std::string(text + 1, text + length);
    return std::string(text, text + length);
}

}  // namespace wl
