// Level texts against the C library: every generated text is read by TextToLevel
// and, spelled with "." and rounded to 28 significant digits on the string
// (halves to even), by glibc's correctly rounded strtold in the C locale on this
// machine's 80-bit long double. All 80 bits must agree.
//
// The texts cover the whole extended range (subnormals and overflow included),
// random digits, and a large share aimed at the halfway points of the extended
// and double formats: exact ties, and near-ties a few units of the last written
// digit away, found by printing neighbouring values with printf.

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numtext/decimal_to_binary.h"
#include "numtext/numtext.h"
#include "oracle.h"

namespace {

using wl::Extended;
using wl::u128;
using wl::test::CLocale;
using wl::test::Describe;
using wl::test::FromLongDouble;
using wl::test::ToLongDouble;

// ---------------------------------------------------------------------------
// Plain decimal arithmetic on digit strings, for aiming at halfway points.

// value = digits (no leading zeros, may be "0") * 10^exponent
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal Normalised(Decimal d) {
    size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) return Decimal{"0", 0};
    d.digits.erase(0, first);
    return d;
}

// Every digit printf gives for the long double, rounded to `significant` digits.
Decimal Printed(long double v, int significant) {
    std::vector<char> buffer(static_cast<size_t>(significant) + 32);
    std::snprintf(buffer.data(), buffer.size(), "%.*Le", significant - 1, v);
    const std::string s(buffer.data());
    Decimal d;
    const size_t e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.exponent = std::atoi(s.c_str() + e + 1) - (significant - 1);
    return Normalised(d);
}

std::string Aligned(const Decimal& d, int exponent) {
    return d.digits + std::string(static_cast<size_t>(d.exponent - exponent), '0');
}

// a + b, or a - b (a >= b), as plain digit strings of the same exponent.
Decimal Combine(const Decimal& a, const Decimal& b, bool subtract) {
    const int exponent = std::min(a.exponent, b.exponent);
    std::string x = Aligned(a, exponent);
    std::string y = Aligned(b, exponent);
    const size_t n = std::max(x.size(), y.size()) + 1;
    x.insert(0, n - x.size(), '0');
    y.insert(0, n - y.size(), '0');
    int carry = 0;
    for (size_t i = n; i-- > 0;) {
        int v = (x[i] - '0') + (subtract ? -(y[i] - '0') : (y[i] - '0')) + carry;
        carry = 0;
        if (v < 0) {
            v += 10;
            carry = -1;
        } else if (v >= 10) {
            v -= 10;
            carry = 1;
        }
        x[i] = static_cast<char>('0' + v);
    }
    return Normalised(Decimal{x, exponent});
}

Decimal Half(const Decimal& a) {
    std::string x = a.digits + "0";   // times 10, so halving is exact
    int remainder = 0;
    for (char& c : x) {
        const int v = remainder * 10 + (c - '0');
        c = static_cast<char>('0' + v / 2);
        remainder = v % 2;
    }
    return Normalised(Decimal{x, a.exponent - 1});
}

Decimal Times(const Decimal& a, int factor) {
    Decimal r = a;
    for (int i = 1; i < factor; ++i) r = Combine(r, a, false);
    return r;
}

// Keeps the first n digits (truncating), then adds `delta` (-1, 0, 1) in the last.
Decimal Truncated(const Decimal& d, size_t n, int delta) {
    Decimal r = d;
    if (r.digits.size() > n) {
        r.exponent += static_cast<int>(r.digits.size() - n);
        r.digits.resize(n);
    }
    if (delta != 0) r = Combine(r, Decimal{"1", r.exponent}, delta < 0);
    return Normalised(r);
}

std::string U128ToString(u128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v != 0) {
        s += static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    std::reverse(s.begin(), s.end());
    return s;
}

// ---------------------------------------------------------------------------
// The oracle: 28 significant digits, halves to even, then strtold.

std::string RoundedTo28(const Decimal& d, int& exponent) {
    exponent = d.exponent;
    if (d.digits.size() <= 28) return d.digits;
    std::string head = d.digits.substr(0, 28);
    const char next = d.digits[28];
    const bool laterNonzero = d.digits.find_first_not_of('0', 29) != std::string::npos;
    const bool odd = ((head[27] - '0') & 1) != 0;
    exponent += static_cast<int>(d.digits.size() - 28);
    if (next > '5' || (next == '5' && (laterNonzero || odd))) {
        size_t i = 28;
        while (i > 0 && head[i - 1] == '9') head[--i] = '0';
        if (i == 0) {
            head.insert(0, "1");
        } else {
            ++head[i - 1];
        }
    }
    return head;
}

Extended Oracle(bool negative, const Decimal& d, wl::test::OracleLocale c) {
    int exponent = 0;
    const std::string digits = RoundedTo28(d, exponent);
    const std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    return FromLongDouble(wl::test::StrToLD(text.c_str(), nullptr, c));
}

// ---------------------------------------------------------------------------
// Spelling a value as a level text in many ways.

struct Spelling {
    wl::NumberFormat format;
    std::string text;
};

Spelling Spell(bool negative, const Decimal& d, std::mt19937_64& rng) {
    static const wl::NumberFormat kFormats[] = {
        {'.', ','}, {',', '.'}, {',', ','}, {',', '\xA0'}, {'.', '.'}, {'.', '\''}};
    Spelling s;
    s.format = kFormats[rng() % (sizeof kFormats / sizeof kFormats[0])];
    for (int attempt = 0;; ++attempt) {
        const bool plain = attempt > 3;   // fall back to the shortest form
        const size_t leading = plain ? 0 : (rng() % 4 == 0 ? rng() % 30 : 0);
        const size_t trailing = plain ? 0 : (rng() % 4 == 0 ? rng() % 30 : 0);
        const std::string body = std::string(leading, '0') + d.digits + std::string(trailing, '0');
        // The point goes before body[point]; no point when point == body.size() and
        // `withPoint` is false.
        const size_t point = plain ? body.size() : rng() % (body.size() + 1);
        const bool withPoint = point < body.size() || rng() % 3 == 0;
        const long written = static_cast<long>(d.exponent) - static_cast<long>(trailing) +
                             static_cast<long>(body.size() - point);
        std::string text;
        if (!plain && rng() % 8 == 0) text += std::string(rng() % 3 + 1, rng() % 2 ? ' ' : '\t');
        if (negative) {
            text += '-';
        } else if (rng() % 8 == 0) {
            text += '+';
        }
        text += body.substr(0, point);
        if (withPoint) text += s.format.DecimalSeparator;
        text += body.substr(point);
        if (written != 0 || rng() % 4 == 0) {
            text += rng() % 2 ? 'e' : 'E';
            if (written < 0) {
                text += '-';
            } else if (rng() % 3 == 0) {
                text += '+';
            }
            if (rng() % 6 == 0) text += std::string(rng() % 4, '0');
            text += std::to_string(written < 0 ? -written : written);
        }
        if (!plain && rng() % 8 == 0) text += std::string(rng() % 3 + 1, rng() % 2 ? ' ' : '\n');
        size_t trimmedLength = text.size();
        for (char ch : text)
            if (ch == ' ' || ch == '\t' || ch == '\n') --trimmedLength;
        if (trimmedLength <= 255) {
            s.text = text;
            return s;
        }
    }
}

// ---------------------------------------------------------------------------
// Generators of values (digits * 10^exponent, digits without leading zeros).

Decimal RandomDigits(std::mt19937_64& rng, size_t n, int leadExponent) {
    Decimal d;
    d.digits.resize(n);
    for (size_t i = 0; i < n; ++i) d.digits[i] = static_cast<char>('0' + rng() % 10);
    d.digits[0] = static_cast<char>('1' + rng() % 9);
    if (rng() % 4 == 0 && n > 2) {
        // Long runs of zeros or nines after the first digits.
        const char fill = rng() % 2 ? '0' : '9';
        for (size_t i = 1 + rng() % (n - 1); i < n; ++i) d.digits[i] = fill;
        if (rng() % 2) d.digits[n - 1] = static_cast<char>('0' + rng() % 10);
    }
    d.exponent = leadExponent - static_cast<int>(n) + 1;
    return d;
}

int RandomLeadExponent(std::mt19937_64& rng) {
    switch (rng() % 6) {
        case 0: return -4955 + static_cast<int>(rng() % 30);   // subnormal extended and below
        case 1: return 4925 + static_cast<int>(rng() % 12);    // near overflow
        case 2: return -30 + static_cast<int>(rng() % 60);     // everyday sizes
        case 3: return -330 + static_cast<int>(rng() % 30);    // double subnormals
        default: return -4960 + static_cast<int>(rng() % 9900);
    }
}

// A random finite positive long double: any exponent, subnormals included.
long double RandomExtended(std::mt19937_64& rng) {
    Extended e;
    switch (rng() % 5) {
        case 0: e.exponent = 0; break;
        case 1: e.exponent = static_cast<uint16_t>(1 + rng() % 40); break;
        case 2: e.exponent = static_cast<uint16_t>(0x7FFE - rng() % 40); break;
        case 3: e.exponent = static_cast<uint16_t>(0x3FFF - 80 + rng() % 160); break;
        default: e.exponent = static_cast<uint16_t>(rng() % 0x7FFF); break;
    }
    e.significand = rng();
    if (e.exponent == 0) {
        e.significand &= ~(uint64_t{1} << 63);
        if (e.significand == 0) e.significand = 1;
    } else {
        e.significand |= uint64_t{1} << 63;
    }
    return ToLongDouble(e);
}

// Halfway between v and the next larger long double (above the largest finite
// value: the point from which values round to infinity).
Decimal MidpointAbove(long double v) {
    constexpr int kDigits = 90;
    const long double next = std::nextafterl(v, INFINITY);
    const Decimal a = Printed(v, kDigits);
    if (std::isinf(next)) {
        const Decimal previous = Printed(std::nextafterl(v, 0.0L), kDigits);
        // v + (v - previous) / 2 = (3 v - previous) / 2
        return Half(Combine(Times(a, 3), previous, true));
    }
    return Half(Combine(a, Printed(next, kDigits), false));
}

// An exact tie of the extended format with at most 28 digits: an odd 65-bit
// number times 2^k, k from -11 to 26.
Decimal ExactExtendedTie(std::mt19937_64& rng) {
    const u128 odd = (static_cast<u128>(1) << 64) | (rng() | 1);
    const int k = -11 + static_cast<int>(rng() % 38);
    if (k >= 0) return Decimal{U128ToString(odd << k), 0};
    u128 scaled = odd;
    for (int i = 0; i < -k; ++i) scaled *= 5;
    return Decimal{U128ToString(scaled), k};
}

// A double midpoint: an odd 54-bit number times 2^k (exact in the extended format).
Decimal DoubleMidpoint(std::mt19937_64& rng, int k) {
    const u128 odd = (static_cast<u128>(1) << 53) | (rng() & ((uint64_t{1} << 53) - 1)) | 1;
    if (k >= 0) {
        if (k > 70) k = 70;
        return Decimal{U128ToString(odd << k), 0};
    }
    if (k < -30) k = -30;
    u128 scaled = odd;
    for (int i = 0; i < -k; ++i) scaled *= 5;
    return Decimal{U128ToString(scaled), k};
}

// ---------------------------------------------------------------------------

struct Mismatch {
    int count = 0;
    void Report(const std::string& text, const wl::NumberFormat& f, const Extended& got,
                const Extended& expected) {
        if (++count <= 20) {
            ADD_FAILURE() << "text \"" << text << "\" (separators '" << f.DecimalSeparator << "' '"
                          << f.ThousandSeparator << "'): got " << Describe(got) << ", strtold gives "
                          << Describe(expected);
        }
    }
};

void Check(bool negative, const Decimal& value, std::mt19937_64& rng, wl::test::OracleLocale c, Mismatch& m) {
    const Spelling s = Spell(negative, value, rng);
    const Extended expected = Oracle(negative, value, c);
    Extended got;
    try {
        got = wl::TextToLevel(s.text, s.format);
    } catch (const wl::Failure& failure) {
        if (++m.count <= 20) ADD_FAILURE() << "refused: " << failure.what();
        return;
    }
    if (!(got == expected)) m.Report(s.text, s.format, got, expected);
}

TEST(TextToLevelDifferential, RandomDigitsAcrossTheRange) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    CLocale c;
    std::mt19937_64 rng(1);
    Mismatch m;
    for (int i = 0; i < 60000; ++i) {
        const size_t n = i % 2 == 0 ? 1 + rng() % 28 : 29 + rng() % 32;
        Check(rng() % 2 == 0, RandomDigits(rng, n, RandomLeadExponent(rng)), rng, c.get(), m);
    }
    EXPECT_EQ(m.count, 0);
}

TEST(TextToLevelDifferential, NearExtendedHalfwayPoints) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    CLocale c;
    std::mt19937_64 rng(2);
    Mismatch m;
    for (int i = 0; i < 25000; ++i) {
        const Decimal mid = MidpointAbove(RandomExtended(rng));
        const size_t n = i % 2 == 0 ? 20 + rng() % 9 : 29 + rng() % 32;
        const int delta = static_cast<int>(rng() % 3) - 1;
        Check(rng() % 2 == 0, Truncated(mid, n, delta), rng, c.get(), m);
    }
    EXPECT_EQ(m.count, 0);
}

TEST(TextToLevelDifferential, NearDoubleHalfwayPoints) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    CLocale c;
    std::mt19937_64 rng(3);
    Mismatch m;
    for (int i = 0; i < 15000; ++i) {
        // A random double (normal or subnormal) and the midpoint to the next one,
        // which the extended format holds exactly.
        uint64_t bits = rng() & 0x7FEFFFFFFFFFFFFFull;
        if (i % 5 == 0) bits &= 0x000FFFFFFFFFFFFFull;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        const long double mid =
            (static_cast<long double>(d) + static_cast<long double>(std::nextafter(d, INFINITY))) / 2;
        const Decimal exact = Printed(mid, 80);
        const size_t n = i % 2 == 0 ? 17 + rng() % 12 : 29 + rng() % 32;
        const int delta = static_cast<int>(rng() % 3) - 1;
        Check(rng() % 2 == 0, Truncated(exact, n, delta), rng, c.get(), m);
    }
    EXPECT_EQ(m.count, 0);
}

TEST(TextToLevelDifferential, ExactTies) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    CLocale c;
    std::mt19937_64 rng(4);
    Mismatch m;
    // 2^64 + 1, halfway between 2^64 and 2^64 + 2, and its neighbours.
    for (const char* digits : {"18446744073709551617", "18446744073709551616", "18446744073709551618",
                               "18446744073709551619", "184467440737095516170000000001",
                               "1844674407370955161700000000049", "18446744073709551617000000000500001"}) {
        for (int i = 0; i < 8; ++i) Check(i % 2 == 0, Decimal{digits, 0}, rng, c.get(), m);
    }
    for (int i = 0; i < 20000; ++i) {
        Decimal tie = i % 2 == 0 ? ExactExtendedTie(rng)
                                 : DoubleMidpoint(rng, -30 + static_cast<int>(rng() % 100));
        tie = Normalised(tie);
        switch (rng() % 4) {
            case 0: break;   // the tie itself
            case 1: tie = Truncated(tie, tie.digits.size(), static_cast<int>(rng() % 2) * 2 - 1); break;
            case 2: {
                // Digits beyond the 28th that the 28-digit rounding must weigh.
                const size_t extra = 1 + rng() % 20;
                std::string tail(extra, '0');
                if (rng() % 2) tail[rng() % extra] = static_cast<char>('1' + rng() % 9);
                tie.digits += tail;
                tie.exponent -= static_cast<int>(extra);
                break;
            }
            default: tie = Truncated(tie, 28, static_cast<int>(rng() % 3) - 1); break;
        }
        Check(rng() % 2 == 0, tie, rng, c.get(), m);
    }
    EXPECT_EQ(m.count, 0);
}

// The exact path on its own, from deliberately wrong starting points, against
// strtold on texts of up to 28 digits.
TEST(TextToLevelDifferential, ExactPathFromAnyStart) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    CLocale c;
    std::mt19937_64 rng(5);
    int mismatches = 0;
    for (int i = 0; i < 4000; ++i) {
        Decimal d;
        if (i % 3 == 0) {
            d = Normalised(ExactExtendedTie(rng));
        } else if (i % 3 == 1) {
            d = Truncated(MidpointAbove(RandomExtended(rng)), 1 + rng() % 28, 0);
        } else {
            d = RandomDigits(rng, 1 + rng() % 28, RandomLeadExponent(rng));
        }
        const Extended expected = Oracle(false, d, c.get());
        u128 m = 0;
        for (char ch : d.digits) m = m * 10 + static_cast<unsigned>(ch - '0');
        // Start up to three steps away, on either side.
        long double start = ToLongDouble(expected);
        const int steps = static_cast<int>(rng() % 7) - 3;
        for (int k = 0; k < std::abs(steps); ++k)
            start = std::nextafterl(start, steps < 0 ? 0.0L : INFINITY);
        const Extended got = wl::numtext_detail::DecimalToExtendedExact(false, m, d.exponent,
                                                                        FromLongDouble(start));
        if (!(got == expected) && ++mismatches <= 20) {
            ADD_FAILURE() << d.digits << "e" << d.exponent << ": got " << Describe(got)
                          << ", strtold gives " << Describe(expected);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
