// Level texts against a plain model: the separator checks, trimming and length
// limit written out directly, the grammar as a regular expression, and the value
// from glibc's strtold (C locale) on the text's digits rounded to 28 significant
// digits on the string. The texts are generated from the grammar and then often
// damaged by inserting, deleting or replacing a character, so that acceptance and
// refusal are both checked on texts close to the border between them.

#include <gtest/gtest.h>
#include <locale.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
// GCC 12 with the address sanitizer warns of a maybe-uninitialised std::function
// inside the regex automaton, a false alarm in the library's own code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <string>

#include "numtext/numtext.h"
#include "oracle.h"

namespace {

using wl::Extended;

using wl::test::CLocale;
using wl::test::Describe;
using wl::test::FromLongDouble;

struct ModelResult {
    bool refused = false;
    bool nan = false;
    Extended value;
};

ModelResult Model(std::string text, const wl::NumberFormat& f, wl::test::OracleLocale c) {
    ModelResult r;
    r.refused = true;
    if (f.ThousandSeparator != f.DecimalSeparator && text.find(f.ThousandSeparator) != std::string::npos)
        return r;
    if (f.DecimalSeparator != '.' && text.find('.') != std::string::npos) return r;
    const size_t first = text.find(f.DecimalSeparator);
    if (first != std::string::npos) text[first] = '.';
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    text = text.substr(b, e - b);
    if (text.size() > 255) return r;

    static const std::regex grammar(
        "([+-]?)(?:([0-9]*)(?:\\.([0-9]*))?(?:[eE](?:([+-])([0-9]*)|([0-9]+)))?|([iI][nN][fF])|([nN][aA][nN]))");
    std::smatch m;
    if (!std::regex_match(text, m, grammar)) return r;
    const bool negative = m[1].str() == "-";
    if (m[7].matched) {
        r.refused = false;
        r.value = FromLongDouble(negative ? -HUGE_VALL : HUGE_VALL);
        return r;
    }
    if (m[8].matched) {
        r.refused = false;
        r.nan = true;
        return r;
    }
    if (text.size() == static_cast<size_t>(m[1].length())) return r;   // a lone sign, or nothing
    r.refused = false;

    // All digits, the point after the integer digits.
    std::string digits = m[2].str() + m[3].str();
    long exponent = -static_cast<long>(m[3].length());
    const std::string written = m[5].matched ? m[5].str() : m[6].str();
    long w = 0;
    for (char ch : written)
        if (w < 100000) w = w * 10 + (ch - '0');
    if (m[4].str() == "-") w = -w;
    const size_t nz = digits.find_first_not_of('0');
    if (nz == std::string::npos) {
        r.value = FromLongDouble(negative ? -0.0L : 0.0L);
        return r;
    }
    digits.erase(0, nz);
    // 28 significant digits, halves to even.
    if (digits.size() > 28) {
        const char next = digits[28];
        const bool later = digits.find_first_not_of('0', 29) != std::string::npos;
        exponent += static_cast<long>(digits.size()) - 28;
        digits.resize(28);
        if (next > '5' || (next == '5' && (later || ((digits[27] - '0') & 1)))) {
            size_t i = 28;
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i == 0) {
                digits.insert(0, "1");
            } else {
                ++digits[i - 1];
            }
        }
    }
    long total = exponent + w;
    if (total >= 10000) {
        r.value = FromLongDouble(negative ? -HUGE_VALL : HUGE_VALL);
        return r;
    }
    if (total <= -10000) {
        r.value = FromLongDouble(negative ? -0.0L : 0.0L);
        return r;
    }
    const std::string oracle = (negative ? "-" : "") + digits + "e" + std::to_string(total);
    r.value = FromLongDouble(wl::test::StrToLD(oracle.c_str(), nullptr, c));
    return r;
}

std::string Generate(std::mt19937_64& rng, const wl::NumberFormat& f) {
    auto digits = [&](size_t maxCount) {
        std::string s(rng() % (maxCount + 1), '0');
        for (char& ch : s) ch = static_cast<char>('0' + (rng() % 3 == 0 ? 0 : rng() % 10));
        return s;
    };
    std::string t;
    if (rng() % 6 == 0) t += std::string(1 + rng() % 3, " \t\n\r"[rng() % 4]);
    if (rng() % 3 == 0) t += rng() % 2 ? '-' : '+';
    switch (rng() % 12) {
        case 0: t += "iInN"[rng() % 4]; t += "nNaA"[rng() % 4]; t += "fFnN"[rng() % 4]; break;
        case 1: t += digits(300); break;   // long runs, near the length limit
        default:
            t += digits(rng() % 4 == 0 ? 40 : 6);
            if (rng() % 2) t += f.DecimalSeparator;
            t += digits(rng() % 4 == 0 ? 40 : 6);
            if (rng() % 2) {
                t += rng() % 2 ? 'e' : 'E';
                if (rng() % 2) t += rng() % 2 ? '-' : '+';
                t += rng() % 5 == 0 ? digits(8) : std::to_string(rng() % 5200);
            }
    }
    if (rng() % 6 == 0) t += std::string(1 + rng() % 3, " \t\0\x1F"[rng() % 4]);
    // Damage.
    static const char kAlphabet[] = "0123456789.,eE+- \tinfaINFAN\xA0'\0x";
    const size_t alphabetSize = sizeof kAlphabet - 1;
    const int damage = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 2) : 0;
    for (int d = 0; d < damage; ++d) {
        const size_t at = rng() % (t.size() + 1);
        const char ch = kAlphabet[rng() % alphabetSize];
        switch (rng() % 3) {
            case 0: t.insert(t.begin() + static_cast<long>(at), ch); break;
            case 1: if (at < t.size()) t.erase(at, 1); break;
            default: if (at < t.size()) t[at] = ch; break;
        }
    }
    return t;
}

TEST(TextToLevelModel, GeneratedAndDamagedTexts) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    const CLocale c;
    const wl::NumberFormat formats[] = {{'.', ','}, {',', '.'}, {',', ','}, {',', '\xA0'}, {'.', '.'},
                                        {'.', '\''}};
    std::mt19937_64 rng(77);
    int failures = 0;
    for (int i = 0; i < 100000; ++i) {
        const wl::NumberFormat& f = formats[rng() % (sizeof formats / sizeof formats[0])];
        const std::string text = Generate(rng, f);
        const ModelResult expected = Model(text, f, c.get());
        bool refused = false;
        Extended got;
        try {
            got = wl::TextToLevel(text, f);
        } catch (const wl::Failure&) {
            refused = true;
        }
        if (refused != expected.refused) {
            if (++failures <= 20)
                ADD_FAILURE() << "\"" << text << "\" with '" << f.DecimalSeparator << "' '" << f.ThousandSeparator
                          << "': " << (refused ? "refused" : "accepted") << ", the model "
                          << (expected.refused ? "refuses" : "accepts");
            continue;
        }
        if (refused) continue;
        const bool match = expected.nan ? got.IsNaN() : got == expected.value;
        if (!match && ++failures <= 20) {
            ADD_FAILURE() << "\"" << text << "\": got " << Describe(got) << ", the model gives "
                          << (expected.nan ? std::string("NaN") : Describe(expected.value));
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
