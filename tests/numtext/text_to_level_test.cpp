// Level texts: the known cases bit for bit, every refusal with its message, the
// texts where the 28-digit rounding decides the stored double, and hostile input
// (random bytes, NUL bytes, huge texts, the 255-character boundary).

#include <gtest/gtest.h>
#include <locale.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "case_count.h"
#include "numtext/numtext.h"
#include "oracle.h"

namespace {

using wl::Extended;
using wl::NumberFormat;

Extended Bits(bool sign, uint16_t exponent, uint64_t significand) {
    Extended e;
    e.sign = sign;
    e.exponent = exponent;
    e.significand = significand;
    return e;
}

std::string Describe(const Extended& e) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{sign %d, exponent 0x%04X, significand 0x%016llX}",
                  e.sign ? 1 : 0, static_cast<unsigned>(e.exponent),
                  static_cast<unsigned long long>(e.significand));
    return buffer;
}

const Extended kPlusZero = Bits(false, 0, 0);
const Extended kMinusZero = Bits(true, 0, 0);
const Extended kPlusInf = Bits(false, 0x7FFF, 0x8000000000000000ull);
const Extended kMinusInf = Bits(true, 0x7FFF, 0x8000000000000000ull);
const Extended kOne = Bits(false, 0x3FFF, 0x8000000000000000ull);
const Extended kOneAndHalf = Bits(false, 0x3FFF, 0xC000000000000000ull);

NumberFormat Format(char decimal, char thousand) {
    NumberFormat f;
    f.DecimalSeparator = decimal;
    f.ThousandSeparator = thousand;
    return f;
}

// The message as what() shows it: a C string, so it ends at a NUL byte of the text.
std::string InvalidMessage(const std::string& text) {
    const std::string message = "\"" + text + "\" is an invalid float";
    return message.substr(0, message.find('\0'));
}

// The message of the refusal, or "" when the text is accepted.
std::string Refusal(const std::string& text, const NumberFormat& format) {
    try {
        (void)wl::TextToLevel(text, format);
    } catch (const wl::Failure& failure) {
        return failure.what();
    }
    return "";
}

void ExpectLevel(const std::string& text, const NumberFormat& format, const Extended& expected) {
    try {
        const Extended got = wl::TextToLevel(text, format);
        EXPECT_EQ(got, expected) << "text \"" << text << "\": got " << Describe(got) << ", expected "
                                 << Describe(expected);
    } catch (const wl::Failure& failure) {
        ADD_FAILURE() << "text \"" << text << "\" refused: " << failure.what();
    }
}

void ExpectQuietNaN(const std::string& text, const NumberFormat& format) {
    const Extended got = wl::TextToLevel(text, format);
    EXPECT_EQ(got.exponent, 0x7FFF) << text;
    EXPECT_EQ(got.significand & 0xC000000000000000ull, 0xC000000000000000ull) << text;
}

void ExpectRefused(const std::string& text, const NumberFormat& format) {
    EXPECT_EQ(Refusal(text, format), InvalidMessage(text)) << "text \"" << text << "\"";
}

// ---------------------------------------------------------------------------

TEST(TextToLevelTable, CommaForBothSeparators) {
    const NumberFormat f = Format(',', ',');
    struct Case {
        const char* text;
        Extended expected;
    };
    const Case cases[] = {
        {"1,5", kOneAndHalf},
        {",5", Bits(false, 0x3FFE, 0x8000000000000000ull)},
        {"5,", Bits(false, 0x4001, 0xA000000000000000ull)},
        {"-,5", Bits(true, 0x3FFE, 0x8000000000000000ull)},
        {"+1,5", kOneAndHalf},
        {"00012,50", Bits(false, 0x4002, 0xC800000000000000ull)},
        {" 1,5", kOneAndHalf},
        {"1,5 ", kOneAndHalf},
        {"\t1,5", kOneAndHalf},
        {",", kPlusZero},
        {"e5", kPlusZero},
        {"-0", kMinusZero},
        {"1e3", Bits(false, 0x4008, 0xFA00000000000000ull)},
        {"1E3", Bits(false, 0x4008, 0xFA00000000000000ull)},
        {"1,5e2", Bits(false, 0x4006, 0x9600000000000000ull)},
        {"1e+", kOne},
        {"1e-", kOne},
        {"inf", kPlusInf},
        {"-INF", kMinusInf},
        // The extended value nearest to 0.1:
        // 0.1000000000000000000013552527156068805425093160010874271392822265625.
        {"0,1", Bits(false, 0x3FFB, 0xCCCCCCCCCCCCCCCDull)},
        // 2^53 + 1 exactly: the extra fraction is below half a unit of the significand.
        {"9007199254740993,0000000001", Bits(false, 0x4034, 0x8000000000000400ull)},
        {"1e4933", kPlusInf},
        {"1e-5000", kPlusZero},
    };
    for (const Case& c : cases) ExpectLevel(c.text, f, c.expected);

    ExpectQuietNaN("NaN", f);
    ExpectQuietNaN("+nan", f);

    // 1e400: finite, beyond the double range.
    const Extended big = wl::TextToLevel("1e400", f);
    EXPECT_FALSE(big.sign);
    EXPECT_LT(big.exponent, 0x7FFF);
    EXPECT_GT(big.exponent, 0x3FFF + 1023);
    wl::FpFlags flags;
    const double d = wl::ToDouble(big, flags);
    EXPECT_TRUE(flags.overflow);
    EXPECT_TRUE(d > 1.7976931348623157e308);

    // The store into a double rounds the tie 2^53 + 1 to the even 2^53.
    wl::FpFlags noFlags;
    EXPECT_EQ(wl::ToDouble(wl::TextToLevel("9007199254740993,0000000001", f), noFlags),
              9007199254740992.0);
    EXPECT_FALSE(noFlags.Any());

    for (const char* text : {"1.5", "1,5,3", "1 000", "- 1,5", "", "1e", "1,5e", "$10",
                             "\xD0\xB0\xD0\xB1\xD0\xB2", "Infinity"})
        ExpectRefused(text, f);
}

TEST(TextToLevelTable, OtherSeparators) {
    const NumberFormat pointComma = Format('.', ',');
    ExpectLevel("1.5", pointComma, kOneAndHalf);
    ExpectRefused("1,5", pointComma);
    ExpectRefused("1,000.5", pointComma);

    const NumberFormat commaPoint = Format(',', '.');
    ExpectLevel("1,5", commaPoint, kOneAndHalf);
    ExpectLevel(" 1,5", commaPoint, kOneAndHalf);
    ExpectRefused("1.5", commaPoint);
    ExpectRefused("1.000,5", commaPoint);

    const NumberFormat commaNbsp = Format(',', '\xA0');
    ExpectLevel("1,5", commaNbsp, kOneAndHalf);
    ExpectLevel(" 1,5", commaNbsp, kOneAndHalf);
    for (const char* text : {"1\xA0" "000,5", "\xA0" "1,5", "1,5\xA0", "\xC2\xA0" "1,5"})
        ExpectRefused(text, commaNbsp);
}

TEST(TextToLevelTable, GrammarEdges) {
    const NumberFormat f = Format('.', ',');
    struct Case {
        const char* text;
        Extended expected;
    };
    const Case accepted[] = {
        {".", kPlusZero},
        {"-.", kMinusZero},
        {"+.", kPlusZero},
        {"e+", kPlusZero},
        {"-e-", kMinusZero},
        {".e7", kPlusZero},
        {"-E12", kMinusZero},
        {"1.", kOne},
        {"1.e0", kOne},
        {".1e1", kOne},
        {"0000.00010e4", kOne},
        {"1e+0000000000000000000000000000000000", kOne},
        {"10e-1", kOne},
        {"1e-0", kOne},
        {"+Inf", kPlusInf},
        {"iNf", kPlusInf},
        {"-inf", kMinusInf},
        {"\r\n\v\f inf \x01\x1F", kPlusInf},
        {"0e99999", kPlusZero},
        {"-0e99999999999999999999", kMinusZero},
        {"-0.000e-99999", kMinusZero},
        // The exponent is held within +-10000: far beyond gives infinity or zero.
        {"1e9999", kPlusInf},
        {"1e10000", kPlusInf},
        {"-1e99999999999999999999999999999999999999", kMinusInf},
        {"1e-9999", kPlusZero},
        {"-1e-10000", kMinusZero},
        {"1e-99999999999999999999999999999999999999", kPlusZero},
        // Near the ends of the range.
        {"1.18973149535723176502e4932", Bits(false, 0x7FFE, 0xFFFFFFFFFFFFFFFFull)},
        {"1.18973149535723176509e4932", kPlusInf},
        {"3.64519953188247460253e-4951", Bits(false, 0, 1)},
        {"1.8225997659412373012643e-4951", Bits(false, 0, 1)},   // just above half the smallest
        {"1.8225997659412373012642e-4951", kPlusZero},          // just below it
        {"-3.3621031431120935063e-4932", Bits(true, 1, 0x8000000000000000ull)},
        // 2^64 + 1 lies halfway between 2^64 and 2^64 + 2: the even one wins.
        {"18446744073709551617", Bits(false, 0x403F, 0x8000000000000000ull)},
        {"18446744073709551619", Bits(false, 0x403F, 0x8000000000000002ull)},
        {"18446744073709551617.00000001", Bits(false, 0x403F, 0x8000000000000001ull)},
    };
    for (const Case& c : accepted) ExpectLevel(c.text, f, c.expected);
    ExpectQuietNaN("-nan", f);
    ExpectQuietNaN("  NAN\t", f);

    for (const char* text : {"+", "-", "e", "E", "+e", ".e", "1e+-1", "1e--", "1e+1.", "1.2.3", "..",
                             "--1", "+-1", "1 e5", "1e 5", "1-", "1+", "0x10", "1e5x", "in", "nanx",
                             "infinity", "+ inf", "i nf", "1d5", "1f", "\xE2\x88\x9E", "1\xC2\xA0", "inf0",
                             "+nan+", "1e1e1", "1,5"})
        ExpectRefused(text, f);

    // Characters above 32 are not trimmed; DEL and bytes above 127 stay and refuse.
    ExpectRefused("1\x7F", f);
    ExpectRefused("\x80" "1", f);
}

TEST(TextToLevelTable, MessageRepeatsTextAsPassed) {
    const NumberFormat f = Format(',', '.');
    for (const std::string& text :
         {std::string("1.5"), std::string(" 1,5,3 "), std::string("\t\"quoted\"\n"),
          std::string("a\0b", 3), std::string(" "), std::string("%s%n"), std::string("<b>x</b>")}) {
        EXPECT_EQ(Refusal(text, f), InvalidMessage(text));
    }
    EXPECT_EQ(Refusal("", f), "\"\" is an invalid float");
    EXPECT_EQ(Refusal("1.5", Format(',', ',')), "\"1.5\" is an invalid float");
}

TEST(TextToLevelTable, UnusualSeparators) {
    // Separators that are themselves blanks, letters or signs are taken literally.
    // A blank decimal separator: the first blank reads as the point, later blanks are
    // trimmed at the ends or refuse inside.
    const NumberFormat blank = Format(' ', ',');
    ExpectRefused("1.5", blank);
    ExpectLevel("1 5", blank, kOneAndHalf);
    ExpectLevel("1 5  ", blank, kOneAndHalf);
    ExpectRefused("1 5 5", blank);
    ExpectLevel(" 5", blank, Bits(false, 0x3FFE, 0x8000000000000000ull));   // " 5" is ".5"
    // An "e" as the decimal separator: the first "e" is the point, a second one is the
    // exponent.
    const NumberFormat letter = Format('e', ',');
    ExpectLevel("1e5", letter, kOneAndHalf);
    ExpectLevel("1e5e1", letter, Bits(false, 0x4002, 0xF000000000000000ull));
    // The same character for both: it is the decimal separator.
    const NumberFormat same = Format('.', '.');
    ExpectLevel("1.5", same, kOneAndHalf);
    ExpectRefused("1.5.", same);
    // A NUL thousands separator refuses texts that contain a NUL byte.
    const NumberFormat nul = Format(',', '\0');
    ExpectLevel("1,5", nul, kOneAndHalf);
    ExpectRefused(std::string("1,5\0", 4), nul);
}

// ---------------------------------------------------------------------------
// Texts that a parser rounding the whole text at once (instead of first rounding
// to 28 significant digits) would store as a different double.
//
// Each text lies a hair (below 10^-44 relative) beside a point x that sits half a
// unit of the extended format (2^-64 relative) away from the midpoint m between
// two doubles d and d+, and the 28-digit rounding moves it across x:
// - "above" cases: x = m + half an extended unit, d even; the text is above x, its
//   29th digit is 0 to 4, so M lies below x. Whole, the text rounds to the extended
//   value above m and then to d+; M rounds to m itself, and the store takes the
//   even double d.
// - "below" cases: x = m - half an extended unit, d odd; the text is below x, its
//   29th digit is 6 to 9, so M lies above x. Whole, the text rounds below m and then
//   to d; M rounds to m, and the store takes the even double d+.
TEST(TextToLevelTable, TwentyEightDigitRoundingDecides) {
    const NumberFormat f = Format('.', ',');
    struct Case {
        const char* text;
        double stored;   // what the store of the level into a double gives
        double whole;    // what rounding the whole text at once would store
    };
    const Case cases[] = {
        // above: x = 1 + 2^-53 + 2^-64 = 1.00000000000000011107651257113992926406353944...
        {"1.000000000000000111076512571139929264064", 1.0, 1.0000000000000002},
        {"1.00000000000000011107651257113992926406353945e0", 1.0, 1.0000000000000002},
        {"1.00000000000000012493397158822028281122129557e-1", 0.10000000000000001, 0.10000000000000002},
        {"3.00000000000000058430505870506936703240308262e-5", 3.0000000000000004e-05, 3.0000000000000008e-05},
        {"1.00000000000000042429529149839231932377668645e300", 1.0000000000000003e+300, 1.0000000000000005e+300},
        // below:
        {"1.00000000000000077710190712898530307484179502e0", 1.0000000000000009, 1.0000000000000007},
        {"1.23456780000000135255611155571386916562914848e4", 12345.678000000014, 12345.678000000013},
        {"1.00000000000000057292437409868635885246974961e300", 1.0000000000000006e+300, 1.0000000000000005e+300},
    };
    const wl::test::CLocale c;
    for (const Case& k : cases) {
        ASSERT_NE(k.stored, k.whole);
        const Extended level = wl::TextToLevel(k.text, f);
        wl::FpFlags flags;
        EXPECT_EQ(wl::ToDouble(level, flags), k.stored) << k.text;
        EXPECT_FALSE(flags.Any());
        // The whole text, correctly rounded to the 80-bit format by the C library and
        // then to double, gives the other double.
        if (wl::test::kX87LongDouble) {
            EXPECT_EQ(static_cast<double>(wl::test::StrToLD(k.text, nullptr, c.get())), k.whole) << k.text;
        }
    }
    // The first one stores exactly the double midpoint 1 + 2^-53.
    EXPECT_EQ(wl::TextToLevel(cases[0].text, f), Bits(false, 0x3FFF, 0x8000000000000400ull));
}

// ---------------------------------------------------------------------------
// Hostile input.

TEST(TextToLevelBadInput, LengthBoundaryAfterTrimming) {
    const NumberFormat f = Format(',', '.');
    const std::string digits255 = "1" + std::string(254, '0');
    ASSERT_EQ(digits255.size(), 255u);
    const std::string padding(1000, ' ');
    const std::string tabs(700, '\t');
    // 255 characters remain: accepted (10^254), with or without much trimming.
    const Extended e254 = wl::TextToLevel(digits255, f);
    EXPECT_FALSE(e254.IsInfinity());
    EXPECT_EQ(wl::TextToLevel(padding + digits255 + tabs, f), e254);
    EXPECT_EQ(wl::TextToLevel("1e254", f), e254);
    // 256 characters remain: refused.
    ExpectRefused(digits255 + "0", f);
    ExpectRefused(padding + digits255 + "0" + tabs, f);
    ExpectRefused("-" + digits255, f);
    // 255 with a sign and a point.
    const std::string pointed = "-," + std::string(252, '0') + "1";
    ASSERT_EQ(pointed.size(), 255u);
    EXPECT_EQ(wl::TextToLevel(pointed, f), wl::TextToLevel("-1e-253", f));
    ExpectRefused(pointed + "0", f);
    // The worst case of the benchmark: 255 characters.
    const std::string worst = "1234567890123456789012345678," + std::string(220, '0') + "e-4950";
    ASSERT_EQ(worst.size(), 255u);
    EXPECT_EQ(wl::TextToLevel(worst, f), wl::TextToLevel("1,234567890123456789012345678e-4923", f));
    // Exponent digit runs up to the limit.
    EXPECT_EQ(wl::TextToLevel("1e" + std::string(253, '9'), f), kPlusInf);
    EXPECT_EQ(wl::TextToLevel("1e-" + std::string(252, '9'), f), kPlusZero);
    EXPECT_EQ(wl::TextToLevel("5e-" + std::string(248, '0') + "0004", f),
              wl::TextToLevel("0,0005", f));
}

TEST(TextToLevelBadInput, VeryLongTexts) {
    const NumberFormat f = Format(',', '.');
    const std::string million(1000000, '1');
    ExpectRefused(million, f);
    ExpectRefused(std::string(1000000, ' ') + "1" + std::string(1000000, '\n') + "x", f);
    EXPECT_EQ(wl::TextToLevel(std::string(1000000, ' ') + "1,5" + std::string(1000000, '\0'), f),
              kOneAndHalf);
    ExpectRefused(std::string(1000000, '.'), f);
    ExpectRefused(std::string(1000000, ','), f);
    ExpectRefused(std::string(1000000, '\0'), f);
    ExpectRefused(std::string(500000, '0') + "1", f);
}

TEST(TextToLevelBadInput, NulBytes) {
    const NumberFormat f = Format(',', '.');
    // NUL is a control character: trimmed at the ends, refused inside.
    EXPECT_EQ(wl::TextToLevel(std::string("\0\0" "1,5\0", 6), f), kOneAndHalf);
    ExpectRefused(std::string("1\0" ",5", 4), f);
    ExpectRefused(std::string("\0", 1), f);
    ExpectRefused(std::string("-\0" "1", 3), f);
    ExpectRefused(std::string("inf\0x", 5), f);
}

TEST(TextToLevelBadInput, RandomBytesNeverCrash) {
    // Random texts from an alphabet rich in the characters that matter, and plain
    // random bytes: each gives a value or the refusal with the text quoted.
    std::mt19937_64 rng(20261221);
    const char kAlphabet[] = "0123456789.,eE+-  \t\0\x01\xA0\xC2infaINFAN$x9";
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    const NumberFormat formats[] = {Format(',', '.'), Format('.', ','), Format(',', ','),
                                    Format(',', '\xA0')};
    const int count = static_cast<int>(wl::test::CaseCount(100000, "random texts"));
    for (int i = 0; i < count; ++i) {
        const size_t length = rng() % (i % 100 == 0 ? 600 : 24);
        std::string text(length, '\0');
        const bool plain = (i % 3) == 0;
        for (char& c : text)
            c = plain ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
        const NumberFormat& format = formats[i % 4];
        try {
            const Extended e = wl::TextToLevel(text, format);
            ASSERT_TRUE(e.exponent <= 0x7FFF);
        } catch (const wl::Failure& failure) {
            ASSERT_EQ(failure.what(), InvalidMessage(text));
        }
    }
}

}  // namespace
