// A level as text in fixed notation: the exact decimal expansion of the double,
// rounded to 17 significant digits (halves to even), then to the decimals asked
// for, written with the user's decimal separator.
//
// std::to_chars gives the digits: it works from the exact value, rounds it
// correctly and ignores the C library's locale.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "numtext/numtext.h"

namespace wl {
namespace {

constexpr int kSignificant = 17;
constexpr int kMaxText = 255;

// Whether dropping the digits from index `keep` on (0-based) rounds the kept
// digits up: a first dropped digit of 5 or more, or a 4 followed by a run of 9s
// that ends in an 8 or 9 and one more digit (4999...98x counts as a half).
bool RoundsUp(const char* d, int n, int keep) {
    const char r = d[keep];
    if (r >= '5') return true;
    if (r != '4' || n < keep + 4) return false;
    if (d[n - 2] != '8' && d[n - 2] != '9') return false;
    for (int i = keep + 1; i <= n - 3; ++i)
        if (d[i] != '9') return false;
    return true;
}

// Keeps the first `keep` digits (0 <= keep < n), rounding up when RoundsUp says
// so; a carry out of the first digit, or rounding up with keep = 0, leaves "1"
// with the point one place further right.
void RoundTo(char* d, int& n, int& p, int keep, bool up) {
    n = keep;
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && d[i] == '9') {
        d[i] = '0';
        --i;
    }
    if (i >= 0) {
        ++d[i];
    } else {
        d[0] = '1';
        n = 1;
        ++p;
    }
}

// Whether the 17 digits in `r` (exponent e10) were rounded down from a longer
// exact expansion, as opposed to being the exact value or rounded up with a carry.
// Only asked in rare cases, so it may print all the digits.
bool TruncatedFromLonger(double magnitude, const char* r, int e10) {
    char all[800];
    const auto result = std::to_chars(all, all + sizeof all, magnitude, std::chars_format::scientific, 780);
    const char* end = result.ptr;
    const char* e = static_cast<const char*>(std::memchr(all, 'e', static_cast<size_t>(end - all)));
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    if (exponent != e10) return false;
    if (all[0] != r[0]) return false;
    for (int i = 1; i < kSignificant; ++i)
        if (all[i + 1] != r[i]) return false;
    for (const char* q = all + 1 + kSignificant; q < e; ++q)
        if (*q != '0') return true;
    return false;
}

}  // namespace

std::string LevelToText(double level, int decimals, const NumberFormat& format) {
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    const int f = decimals;

    uint64_t bits;
    std::memcpy(&bits, &level, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t magnitudeBits = bits & 0x7FFFFFFFFFFFFFFFull;
    if (magnitudeBits >= 0x7FF0000000000000ull) {
        if (magnitudeBits > 0x7FF0000000000000ull) return "Nan";
        return negative ? "-Inf" : "+Inf";
    }
    double magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);

    // The digit string as the 17-digit rounding leaves it, in place in `buffer`.
    char buffer[40];
    char* d = buffer + 1;
    int n = 0;
    int p = 0;
    bool ambiguous = false;   // trailing zeros whose origin is not yet known
    int e10 = 0;
    if (magnitudeBits != 0) {
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kSignificant - 1);
        // d.dddddddddddddddde[+-]xx: moving the first digit onto the point makes
        // the 17 digits contiguous.
        buffer[1] = buffer[0];
        const char* e = buffer + 1 + kSignificant;
        const bool negativeExponent = e[1] == '-';
        for (const char* q = e + 2; q < result.ptr; ++q) e10 = e10 * 10 + (*q - '0');
        if (negativeExponent) e10 = -e10;
        p = e10 + 1;
        n = kSignificant;
        // Trailing zeros are part of the digit string only when the exact value had
        // further digits that were rounded off downwards; an exact value has none,
        // and zeros a carry made are dropped. Assume they go until it matters.
        while (n > 1 && d[n - 1] == '0') --n;
        ambiguous = n < kSignificant;
    }

    // Whether rounding to `keep` digits goes up. Only where the trailing zeros
    // change the answer is it found out where they came from.
    auto roundsUp = [&](int keep) {
        if (ambiguous && d[keep] == '4') {
            const bool upShort = RoundsUp(d, n, keep);
            const bool upLong = RoundsUp(d, kSignificant, keep);
            if (upShort != upLong) {
                ambiguous = false;
                if (TruncatedFromLonger(magnitude, d, e10)) n = kSignificant;
                return n == kSignificant ? upLong : upShort;
            }
        }
        return RoundsUp(d, n, keep);
    };

    char out[kMaxText + 32];
    int len = 0;
    // Fixed layout: rounded to f decimals.
    int fn = n, fp = p;
    const int keep = p + f;
    if (keep < 0) fn = 0;
    else if (keep < n) RoundTo(d, fn, fp, keep, roundsUp(keep));
    const int integerDigits = (fn > 0 && fp > 0) ? fp : 1;
    const int total = (negative ? 1 : 0) + integerDigits + (f > 0 ? 1 + f : 0);
    if (total <= kMaxText) {
        if (negative) out[len++] = '-';
        if (fn == 0 || fp <= 0) {
            out[len++] = '0';
        } else {
            const int fromD = fn < fp ? fn : fp;
            std::memcpy(out + len, d, static_cast<size_t>(fromD));
            len += fromD;
            std::memset(out + len, '0', static_cast<size_t>(fp - fromD));
            len += fp - fromD;
        }
        if (f > 0) {
            out[len++] = format.DecimalSeparator;
            const int start = len;
            if (fn > 0) {
                if (fp < 0) {
                    const int lead = -fp < f ? -fp : f;
                    std::memset(out + len, '0', static_cast<size_t>(lead));
                    len += lead;
                }
                const int used = fp > 0 ? fp : 0;
                if (fn > used) {
                    std::memcpy(out + len, d + used, static_cast<size_t>(fn - used));
                    len += fn - used;
                }
            }
            std::memset(out + len, '0', static_cast<size_t>(start + f - len));
            len = start + f;
        }
    } else {
        // Exponential layout: two significant digits. A text this long has over
        // 200 integer digits, so the rounding above kept all 17 and `d` is still
        // the digit string of the 17-digit rounding.
        int en = n, ep = p;
        if (en > 2) RoundTo(d, en, ep, 2, roundsUp(2));
        if (negative) out[len++] = '-';
        out[len++] = d[0];
        out[len++] = format.DecimalSeparator;
        out[len++] = en >= 2 ? d[1] : '0';
        out[len++] = 'E';
        int exponent = ep - 1;
        out[len++] = exponent < 0 ? '-' : '+';
        if (exponent < 0) exponent = -exponent;
        char tmp[8];
        int t = 0;
        do {
            tmp[t++] = static_cast<char>('0' + exponent % 10);
            exponent /= 10;
        } while (exponent != 0);
        while (t < 3) tmp[t++] = '0';
        while (t > 0) out[len++] = tmp[--t];
    }

    // A negative value that shows as zero carries no sign.
    if (negative) {
        bool allZero = true;
        for (int i = 1; i < len && allZero; ++i) {
            const char c = out[i];
            allZero = c == '0' || c == '+' || c == 'E' || c == format.DecimalSeparator ||
                      c == format.ThousandSeparator;
        }
        if (allZero) return std::string(out + 1, out + len);
    }
    return std::string(out, out + len);
}

}  // namespace wl
