// Levels as text: the table of known cases, and the whole text for 0 to 18
// decimals against a slow model that takes every digit of the double from the C
// library's printf (which prints the exact expansion) and applies the rounding
// and layout rules on plain strings.

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "case_count.h"
#include "numtext/numtext.h"
#include "oracle.h"

namespace {

// ---------------------------------------------------------------------------
using wl::test::CLocale;

double Parse(const std::string& text, wl::test::OracleLocale c) { return wl::test::StrToD(text.c_str(), nullptr, c); }

// ---------------------------------------------------------------------------
// The model.

struct ModelDigits {
    std::string d;    // |v| = 0.d * 10^p; empty for zero
    int p = 0;
    bool keptZeros = false;   // the 17-digit string ends in zeros that were kept
    bool zerosMatter = false; // ... and keeping or dropping them changes a rounding
};

// Every digit of |v|: "%.800e" has more significant digits than any double.
std::string ExactDigits(double magnitude, int& p) {
    static char buffer[1000];
    std::snprintf(buffer, sizeof buffer, "%.800e", magnitude);
    std::string digits(1, buffer[0]);
    const char* e = std::strchr(buffer, 'e');
    digits.append(buffer + 2, static_cast<size_t>(e - (buffer + 2)));
    p = std::atoi(e + 1) + 1;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

// Adds one in the last place of a digit string; true when it carries out of the
// first digit (the string is then all zeros).
bool Increment(std::string& s) {
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] != '9') {
            ++s[i];
            return false;
        }
        s[i] = '0';
    }
    return true;
}

// How often the model met the rules' edges.
struct EdgeCounts {
    size_t ties = 0;          // exactly halfway at the 17th digit
    size_t fourRuleUps = 0;   // rounded up by the rule for a dropped 4
    size_t carriesOut = 0;    // rounding up carried out of the first digit
};
EdgeCounts g_edges;

// The rounding to k digits (1-based positions as the rule is stated).
void ModelRound(std::string& d, int& p, int k) {
    const int n = static_cast<int>(d.size());
    auto D = [&](int i) { return d[static_cast<size_t>(i - 1)]; };
    if (k < 0) {
        d.clear();
        return;
    }
    if (k >= n) return;
    const char r = D(k + 1);
    bool up = r >= '5';
    if (r == '4' && n >= k + 4 && (D(n - 1) == '8' || D(n - 1) == '9')) {
        up = true;
        for (int i = k + 2; i <= n - 2; ++i)
            if (D(i) != '9') up = false;
    }
    d.resize(static_cast<size_t>(k));
    if (!up) return;
    if (r == '4') ++g_edges.fourRuleUps;
    if (k == 0 || Increment(d)) {
        ++g_edges.carriesOut;
        d = "1";
        ++p;
    }
}

ModelDigits ModelDigitString(double magnitude) {
    ModelDigits m;
    if (magnitude == 0) return m;
    std::string e = ExactDigits(magnitude, m.p);
    if (e.size() <= 17) {
        m.d = e;
        return m;
    }
    std::string d = e.substr(0, 17);
    const char r = e[17];
    bool restNonzero = e.find_first_not_of('0', 18) != std::string::npos;
    if (r == '5' && !restNonzero) ++g_edges.ties;
    bool up = r > '5' || (r == '5' && (restNonzero || ((d[16] - '0') % 2 == 1)));
    if (up) {
        if (Increment(d)) {
            d = "1";
            ++m.p;
        }
        while (d.back() == '0') d.pop_back();   // zeros made by the carry
    } else {
        m.keptZeros = d.back() == '0';
    }
    m.d = d;
    return m;
}

// `digits` is ModelDigitString(|v|) for finite v.
std::string ModelText(double v, const ModelDigits& digits, int f, char decimal, char thousand,
                      bool* zerosMattered = nullptr) {
    if (std::isnan(v)) return "Nan";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    const bool negative = std::signbit(v);

    // Whether the kept zeros changed the result of a rounding.
    auto noteZeros = [&](int k) {
        if (!digits.keptZeros || zerosMattered == nullptr) return;
        std::string a = digits.d, b = digits.d;
        int pa = digits.p, pb = digits.p;
        while (!b.empty() && b.back() == '0') b.pop_back();
        ModelRound(a, pa, k);
        ModelRound(b, pb, k);
        while (!a.empty() && a.back() == '0') a.pop_back();
        while (!b.empty() && b.back() == '0') b.pop_back();
        if (a != b || pa != pb) *zerosMattered = true;
    };

    std::string d = digits.d;
    int p = digits.p;
    noteZeros(p + f);
    ModelRound(d, p, p + f);

    std::string text = negative ? "-" : "";
    if (d.empty() || p <= 0) {
        text += "0";
    } else {
        std::string intPart = d.substr(0, std::min<size_t>(d.size(), static_cast<size_t>(p)));
        intPart.resize(static_cast<size_t>(p), '0');
        text += intPart;
    }
    if (f > 0) {
        std::string frac;
        if (!d.empty()) {
            if (p < 0) frac.append(static_cast<size_t>(std::min(-p, f)), '0');
            const size_t used = p > 0 ? static_cast<size_t>(p) : 0;
            if (d.size() > used) frac += d.substr(used);
        }
        frac.resize(static_cast<size_t>(f), '0');
        text += "." + frac;
    }
    if (text.size() > 255) {
        std::string e = digits.d;
        int pe = digits.p;
        noteZeros(2);
        ModelRound(e, pe, 2);
        text = negative ? "-" : "";
        text += e[0];
        text += '.';
        text += e.size() >= 2 ? e[1] : '0';
        text += 'E';
        const int x = pe - 1;
        text += x < 0 ? '-' : '+';
        std::string xs = std::to_string(std::abs(x));
        while (xs.size() < 3) xs = "0" + xs;
        text += xs;
    }
    std::replace(text.begin(), text.end(), '.', decimal);
    if (text[0] == '-') {
        bool onlyZero = true;
        for (size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            if (!(c == '0' || c == '+' || c == 'E' || c == decimal || c == thousand)) onlyZero = false;
        }
        if (onlyZero) text.erase(0, 1);
    }
    return text;
}

std::string ModelText(double v, int f, char decimal, char thousand) {
    const ModelDigits digits = std::isfinite(v) ? ModelDigitString(std::fabs(v)) : ModelDigits{};
    return ModelText(v, digits, f, decimal, thousand);
}

// ---------------------------------------------------------------------------

wl::NumberFormat Format(char decimal, char thousand) {
    wl::NumberFormat f;
    f.DecimalSeparator = decimal;
    f.ThousandSeparator = thousand;
    return f;
}

TEST(LevelToText, TableWithTwoDecimalsAndComma) {
    CLocale c;
    const wl::NumberFormat comma = Format(',', ',');
    struct Case {
        double value;
        std::string text;
    };
    const std::string e251 = "1" + std::string(251, '0') + ",00";
    const Case cases[] = {
        {0.0, "0,00"},
        {-0.0, "0,00"},
        {-0.004, "0,00"},
        {-0.005, "-0,01"},
        {0.005, "0,01"},
        {Parse("1.005", c.get()), "1,01"},
        {Parse("2.675", c.get()), "2,68"},
        {Parse("0.285", c.get()), "0,29"},
        {Parse("0.015", c.get()), "0,02"},
        {Parse("1.045", c.get()), "1,05"},
        {0.125, "0,13"},
        {9.995, "10,00"},
        {1.61051, "1,61"},
        {100, "100,00"},
        {1e-300, "0,00"},
        {1e10, "10000000000,00"},
        {12345678901.5, "12345678901,50"},
        {1000000000000000.25, "1000000000000000,20"},
        {1234567890123456789.0, "1234567890123456800,00"},
        {1e251, e251},
        {1e252, "1,0E+252"},
        {1.5e300, "1,5E+300"},
        {-1.5e300, "-1,5E+300"},
        {-1e251, "-1,0E+251"},
        {DBL_MAX, "1,8E+308"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "Nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "Nan"},
        {std::numeric_limits<double>::signaling_NaN(), "Nan"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(wl::LevelToText(k.value, 2, comma), k.text) << "value " << k.value;
    }
    EXPECT_EQ(e251.size(), 255u);
}

TEST(LevelToText, OtherDecimalsAndSeparators) {
    struct Case {
        double value;
        int decimals;
        char decimal, thousand;
        std::string text;
    };
    const Case cases[] = {
        {1.5, 0, '.', ',', "2"},
        {2.5, 0, '.', ',', "3"},          // halves away from zero
        {-2.5, 0, '.', ',', "-3"},
        {0.5, 0, '.', ',', "1"},          // K' = 0 rounding up gives "1"
        {0.49, 0, '.', ',', "0"},
        {-0.49, 0, '.', ',', "0"},
        {-0.0, 0, '.', ',', "0"},
        {-0.0, 3, '.', ',', "0.000"},
        {0.87, 2, '.', ',', "0.87"},
        {12345.678, 2, '.', ',', "12345.68"},
        {12345.678, 0, ',', '.', "12346"},
        {1e-5, 2, '.', ',', "0.00"},
        {1e-5, 5, '.', ',', "0.00001"},
        {1e-5, 18, '.', ',', "0.000010000000000000"},
        {0.1, 18, '.', ',', "0.100000000000000010"},
        {1.0 / 3, 18, ',', ' ', "0,333333333333333310"},
        {123.456, 1, '\'', ',', "123'5"},
        {-0.004, 2, '.', '.', "0.00"},
        {-0.004, 2, '\xA0', ',', "0\xA0" "00"},
        {-1e-30, 18, ',', ',', "0,000000000000000000"},
        {5e-324, 18, '.', ',', "0.000000000000000000"},
        {-5e-324, 0, '.', ',', "0"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(wl::LevelToText(k.value, k.decimals, Format(k.decimal, k.thousand)), k.text)
            << "value " << k.value << " decimals " << k.decimals;
    }
}

TEST(LevelToText, SwitchToTheExponentialLayoutAt255Characters) {
    CLocale c;
    const wl::NumberFormat dot = Format('.', ',');
    for (int f = 0; f <= 18; ++f) {
        const int room = 255 - (f > 0 ? f + 1 : 0);   // integer digits of a positive value
        for (int sign = 0; sign < 2; ++sign) {
            const int digits = room - sign;
            const double fits = Parse("1.5e" + std::to_string(digits - 1), c.get());
            const double over = Parse("1.5e" + std::to_string(digits), c.get());
            const double v1 = sign ? -fits : fits, v2 = sign ? -over : over;
            const std::string t1 = wl::LevelToText(v1, f, dot);
            const std::string t2 = wl::LevelToText(v2, f, dot);
            EXPECT_EQ(t1.size(), 255u) << t1;
            EXPECT_EQ(t1, ModelText(v1, f, '.', ','));
            EXPECT_EQ(t2, std::string(sign ? "-" : "") + "1.5E+" + std::to_string(digits)) << "decimals " << f;
        }
    }
}

// ---------------------------------------------------------------------------
// Generated values.

struct Generated {
    std::vector<double> values;
};

std::string RandomDigits(std::mt19937_64& rng, int count, bool nonzeroFirst) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        int d = static_cast<int>(rng() % 10);
        if (i == 0 && nonzeroFirst && d == 0) d = 1 + static_cast<int>(rng() % 9);
        s += static_cast<char>('0' + d);
    }
    return s;
}

// A decimal text 0.<digits> * 10^p.
std::string Scientific(const std::string& digits, int p) {
    return digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(p - 1);
}

std::vector<double> GenerateValues(wl::test::OracleLocale c) {
    std::mt19937_64 rng(0x1e7e1);
    std::vector<double> v;
    auto add = [&](double x) {
        v.push_back(x);
        if (rng() % 4 == 0) v.push_back(-x);
    };
    auto addNear = [&](double x) {
        add(x);
        add(std::nextafter(x, 0.0));
        add(std::nextafter(x, HUGE_VAL));
    };

    // Special and extreme values.
    for (double x : {0.0, DBL_MIN, DBL_MAX, DBL_TRUE_MIN, DBL_EPSILON, 1.0, 0.5, 0.25, 0.125,
                     std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        addNear(x);
        add(-x);
    }
    // Arbitrary bit patterns: every exponent, subnormals included.
    for (int i = 0; i < 15000; ++i) {
        uint64_t bits = rng();
        if (i % 5 == 0) bits &= 0x800FFFFFFFFFFFFFull;   // subnormal
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x) && i % 50 != 0) continue;
        add(x);
    }
    // Typical levels: a few decimals, and the halves at each position (x.xx5).
    for (int i = 0; i < 20000; ++i) {
        const int len = 1 + static_cast<int>(rng() % 16);
        const int p = static_cast<int>(rng() % 24) - 8;
        std::string digits = RandomDigits(rng, len, true);
        if (i % 2 == 0) digits.back() = '5';
        add(Parse(Scientific(digits, p), c));
    }
    // Ties at the 17th digit: k * 2^-j whose expansion k * 5^j has exactly 18
    // digits, the last a 5.
    {
        uint64_t pow5 = 1;
        for (int j = 1; j <= 26; ++j) {
            pow5 *= 5;
            const uint64_t lo = (100000000000000000ull + pow5 - 1) / pow5;
            const uint64_t hi = std::min<uint64_t>(999999999999999999ull / pow5, (1ull << 53) - 1);
            if (lo > hi) continue;
            for (int i = 0; i < 250; ++i) {
                uint64_t k = lo + rng() % (hi - lo + 1);
                k |= 1;
                if (k > hi) k -= 2;
                if (k < lo) continue;
                const double x = std::ldexp(static_cast<double>(k), -j);
                addNear(x);
            }
        }
        for (int i = 0; i < 2000; ++i) {
            const double x = 1e15 + static_cast<double>(rng() % 1250000000000000ull) + 0.25 + 0.5 * (rng() % 2);
            addNear(x);
        }
    }
    // Runs of a 4 and 9s ending in an 8 or 9, at every rounding position, and the
    // doubles next to decimal halves.
    for (int i = 0; i < 15000; ++i) {
        const int keep = static_cast<int>(rng() % 16);
        std::string digits = RandomDigits(rng, keep, true);
        digits += '4';
        const int nines = static_cast<int>(rng() % 14);
        digits.append(static_cast<size_t>(nines), '9');
        digits += (rng() % 2) ? '8' : '9';
        digits += RandomDigits(rng, static_cast<int>(rng() % 4), false);
        if (digits[0] == '4' && keep == 0) digits[0] = '4';
        const int p = static_cast<int>(rng() % 40) - 20;
        addNear(Parse(Scientific(digits, p), c));
    }
    for (int i = 0; i < 8000; ++i) {
        // a + 0.5 * 10^-f for a few-digit a: the double is often just below.
        const int f = static_cast<int>(rng() % 19);
        const int len = 1 + static_cast<int>(rng() % 6);
        const std::string a = RandomDigits(rng, len, false);
        const std::string text = a + "." + std::string(static_cast<size_t>(f), '0') + "5";
        std::string shifted = text;
        if (f > 0) {
            // Put the 5 in place (f decimals then the half): a.ddd...d5
            shifted = a + "." + RandomDigits(rng, f, false) + "5";
        }
        addNear(Parse(shifted, c));
    }
    // Carries out of the first digit.
    for (int i = 0; i < 6000; ++i) {
        const int nines = 1 + static_cast<int>(rng() % 18);
        std::string digits(static_cast<size_t>(nines), '9');
        digits += "45678"[rng() % 5];
        digits += RandomDigits(rng, static_cast<int>(rng() % 3), false);
        const int p = static_cast<int>(rng() % 44) - 22;
        addNear(Parse(Scientific(digits, p), c));
    }
    for (double x : {9.995, 99.995, 0.9999999999999999, 0.99999999999999999, 9.9999999999999999, 0.095,
                     0.0095, 999999999999999.9, 99999999999999.99, 0.5, 0.05, 0.005, 5e-19, 4.9999e-19,
                     9.5e-19, 9.4e-19})
        addNear(x);
    // Tiny values (K' < 0) and values around the largest powers of ten.
    for (int i = 0; i < 6000; ++i) {
        const int p = -static_cast<int>(rng() % 330);
        add(Parse(Scientific(RandomDigits(rng, 1 + static_cast<int>(rng() % 17), true), p), c));
    }
    for (int e = 228; e <= 260; ++e) {
        const double x = Parse("1e" + std::to_string(e), c);
        addNear(x);
        addNear(-x);
        addNear(Parse("9.99999999999999999e" + std::to_string(e), c));
        addNear(Parse("9.5e" + std::to_string(e), c));
        addNear(Parse("9.49999999999999999e" + std::to_string(e), c));
        for (int i = 0; i < 60; ++i) {
            addNear(Parse(Scientific(RandomDigits(rng, 1 + static_cast<int>(rng() % 17), true), e + 1), c));
        }
    }
    // Trailing zeros of the 17 digits whose origin decides a rounding: a 17-digit
    // pattern with a 4 and 9s before them, hit by scanning neighbouring doubles.
    for (int i = 0; i < 3000; ++i) {
        const int n = 5 + static_cast<int>(rng() % 12);   // digits before the zeros
        const int keep = static_cast<int>(rng() % std::max(1, n - 3));
        std::string digits = RandomDigits(rng, keep, true);
        digits += '4';
        while (static_cast<int>(digits.size()) < n - 2) digits += '9';
        digits += (rng() % 2) ? '8' : '9';
        digits += static_cast<char>('1' + rng() % 9);
        digits.resize(17, '0');
        digits += RandomDigits(rng, 3, false);
        int p;
        if (keep == 2 && rng() % 2) {
            p = 230 + static_cast<int>(rng() % 80);
        } else {
            p = keep - static_cast<int>(rng() % 19);
        }
        double x = Parse(Scientific(digits.substr(0, 1) == "0" ? "1" + digits.substr(1) : digits, p), c);
        for (int s = 0; s < 12; ++s) x = std::nextafter(x, 0.0);
        for (int s = 0; s < 24; ++s) {
            add(x);
            x = std::nextafter(x, HUGE_VAL);
        }
    }
    return v;
}

TEST(LevelToText, MatchesTheModelOnGeneratedValues) {
    CLocale c;
    const std::vector<double> values = GenerateValues(c.get());
    ASSERT_GE(values.size(), 100000u);
    const wl::NumberFormat formats[] = {Format(',', ','), Format('.', ','), Format(',', '.'),
                                        Format(',', '\xA0'), Format('.', '.'), Format('\'', ' ')};
    size_t mismatches = 0, zerosMattered = 0, exponential = 0, signDropped = 0;
    // With a case divisor N: the special values at the front, then every N-th one, and
    // the counts of the edges reached below are met by one N-th as well.
    const size_t divisor = wl::test::CaseDivisor();
    wl::test::CaseCount(values.size(), "generated values");
    size_t index = 0;
    for (size_t at = 0; at < values.size(); at += at < 64 ? 1 : divisor) {
        const double v = values[at];
        const wl::NumberFormat& fmt = formats[index++ % (sizeof formats / sizeof formats[0])];
        const ModelDigits digits = std::isfinite(v) ? ModelDigitString(std::fabs(v)) : ModelDigits{};
        for (int f = 0; f <= 18; ++f) {
            bool mattered = false;
            const std::string expected =
                ModelText(v, digits, f, fmt.DecimalSeparator, fmt.ThousandSeparator, &mattered);
            const std::string got = wl::LevelToText(v, f, fmt);
            if (mattered) ++zerosMattered;
            if (expected.find('E') != std::string::npos && expected.find("Inf") == std::string::npos) ++exponential;
            if (std::signbit(v) && !std::isnan(v) && expected[0] != '-') ++signDropped;
            if (got != expected) {
                if (++mismatches <= 20) {
                    char b[64];
                    std::snprintf(b, sizeof b, "%.17g", v);
                    ADD_FAILURE() << "value " << b << " decimals " << f << ": got " << got << ", expected " << expected;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // The generated values reach the edges they are meant for.
    EXPECT_GT(zerosMattered, 50u / divisor);
    EXPECT_GT(exponential, 1000u / divisor);
    EXPECT_GT(signDropped, 1000u / divisor);
    EXPECT_GT(g_edges.ties, 1000u / divisor);
    EXPECT_GT(g_edges.fourRuleUps, 10000u / divisor);
    EXPECT_GT(g_edges.carriesOut, 10000u / divisor);
    std::printf("values %zu, roundings where kept zeros mattered %zu, exponential %zu, sign dropped %zu, "
                "ties %zu, rounded up by a 4 %zu, carries out %zu\n",
                values.size(), zerosMattered, exponential, signDropped, g_edges.ties, g_edges.fourRuleUps,
                g_edges.carriesOut);
}

}  // namespace
