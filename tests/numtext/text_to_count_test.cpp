// Counts from text and back.

#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <string>

#include "case_count.h"
#include "numtext/numtext.h"
#include "oracle.h"

namespace {

using namespace std::string_literals;

// The message as what() hands it over (up to an embedded NUL byte, if any).
std::string Message(const std::string& text) { return ("\"" + text + "\" is an invalid integer").c_str(); }

std::string RefusalOf(const std::string& text) {
    try {
        const int32_t v = wl::TextToCount(text);
        return "accepted as " + std::to_string(v);
    } catch (const wl::Failure& f) {
        return f.what();
    }
}

TEST(TextToCount, AcceptedTexts) {
    struct Case {
        std::string text;
        int32_t value;
    };
    const Case cases[] = {
        {"10", 10}, {" 10", 10}, {"\t10", 10}, {" \t  10", 10}, {"+10", 10}, {"0010", 10},
        {"0", 0}, {"-0", 0}, {"+0", 0}, {"000", 0}, {"5", 5}, {"-5", -5}, {" -5", -5},
        {"$10", 16}, {"0x1F", 31}, {"0X1f", 31}, {"x1F", 31}, {"X1f", 31}, {"$abcdef", 0xABCDEF},
        {"%101", 5}, {"%0", 0}, {"&17", 15}, {"&0", 0}, {"$0", 0}, {"0x0", 0}, {"0x000000001", 1},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"+2147483647", 2147483647},
        {"0000000000002147483647", 2147483647}, {"-0000000002147483648", INT32_MIN},
        {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN}, {"$7FFFFFFF", INT32_MAX},
        {"-$1", -1}, {"-$FFFFFFFF", 1}, {"-0x80000000", INT32_MIN}, {"+x10", 16},
        {"%11111111111111111111111111111111", -1}, {"&37777777777", -1}, {"-&1", -1},
        {"$000000000000FFFFFFFF", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefusalOf(c.text), "accepted as " + std::to_string(c.value)) << "text [" << c.text << "]";
    }
    // Exactly 255 characters is still a text that may be read.
    std::string longText(254, '0');
    longText += '7';
    EXPECT_EQ(wl::TextToCount(longText), 7);
}

TEST(TextToCount, RefusedTextsRepeatTheTextInTheMessage) {
    const std::string refused[] = {
        "10 ", "", " ", "\t", "+-5", "-+5", "1,5", "1.5", "1e3", "&8", "%2", "0x", "$", "x", "%", "&",
        "-", "+", "- 5", "2147483648", "-2147483649", "$100000000", "4294967296", "0x1G", "$-1",
        "10\n", "\n10", "\r10", "\v10", "1 0", "0b101", "1_000", "１", "абв", "12a", "0xx1", "$x1",
        "00x1", "99999999999999999999", "$1FFFFFFFF", "%100000000000000000000000000000000",
        "&40000000000", "+$", "-0x", "10\0"s, "\0"s "10", "Inf", "NaN",
    };
    for (const auto& text : refused) {
        EXPECT_EQ(RefusalOf(text), Message(text)) << "text [" << text << "]";
    }
    // Longer than 255 characters: refused even when it is all zeros.
    const std::string tooLong(256, '0');
    EXPECT_EQ(RefusalOf(tooLong), Message(tooLong));
    const std::string tooLongBlanks = std::string(250, ' ') + "123456";
    EXPECT_EQ(RefusalOf(tooLongBlanks), Message(tooLongBlanks));
}

TEST(TextToCount, RefusesEveryNonDigitByte) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool digit = c >= '0' && c <= '9';
        const std::string text = "1"s + c;
        if (digit) {
            EXPECT_EQ(wl::TextToCount(text), 10 + (b - '0'));
        } else {
            EXPECT_EQ(RefusalOf(text), Message(text)) << "byte " << b;
        }
    }
}

TEST(CountToText, Table) {
    EXPECT_EQ(wl::CountToText(0), "0");
    EXPECT_EQ(wl::CountToText(5), "5");
    EXPECT_EQ(wl::CountToText(-5), "-5");
    EXPECT_EQ(wl::CountToText(10), "10");
    EXPECT_EQ(wl::CountToText(INT32_MAX), "2147483647");
    EXPECT_EQ(wl::CountToText(INT32_MIN), "-2147483648");
}

// Against the C library (C locale) on generated counts, in every base.
TEST(TextToCount, AgreesWithTheCLibraryOnGeneratedCounts) {
    const wl::test::CLocale c;
    ASSERT_TRUE(c.valid());
    std::mt19937_64 rng(20261221);
    const int count = static_cast<int>(wl::test::CaseCount(200000, "generated counts"));
    for (int i = 0; i < count; ++i) {
        int32_t v;
        switch (i % 4) {
            case 0: v = static_cast<int32_t>(static_cast<uint32_t>(rng())); break;
            case 1: v = static_cast<int32_t>(rng() % 2001) - 1000; break;
            case 2: v = static_cast<int32_t>(static_cast<uint32_t>(rng()) >> (rng() % 32)); break;
            default: v = (rng() & 1) ? INT32_MAX - static_cast<int32_t>(rng() % 100)
                                     : INT32_MIN + static_cast<int32_t>(rng() % 100);
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d", v);
        ASSERT_EQ(wl::CountToText(v), buf);
        ASSERT_EQ(wl::TextToCount(buf), v) << buf;
        const auto bits = static_cast<uint32_t>(v);
        std::snprintf(buf, sizeof buf, "$%X", bits);
        ASSERT_EQ(wl::TextToCount(buf), v) << buf;
        std::snprintf(buf, sizeof buf, "0x%08x", bits);
        ASSERT_EQ(wl::TextToCount(buf), v) << buf;
        std::snprintf(buf, sizeof buf, "&%o", bits);
        ASSERT_EQ(wl::TextToCount(buf), v) << buf;
        std::string binary = "%";
        for (int k = 31; k >= 0; --k) binary += ((bits >> k) & 1) ? '1' : '0';
        ASSERT_EQ(wl::TextToCount(binary), v) << binary;
        // One more digit in base 10 goes out of range, or not, as strtoll says.
        std::snprintf(buf, sizeof buf, "%d%d", v, static_cast<int>(rng() % 10));
        const long long wide = std::strtoll(buf, nullptr, 10);
        if (wide >= INT32_MIN && wide <= INT32_MAX) {
            ASSERT_EQ(wl::TextToCount(buf), static_cast<int32_t>(wide)) << buf;
        } else {
            ASSERT_EQ(RefusalOf(buf), Message(buf));
        }
    }
}

// Random texts from an alphabet rich in the characters that matter, against a
// model that leaves the digits to strtoull (C locale).
TEST(TextToCount, RandomTextsAgainstAModel) {
    const wl::test::CLocale locale;
    ASSERT_TRUE(locale.valid());
    const wl::test::OracleLocale c = locale.get();
    const std::string alphabet = "0000000111123456789aAfFgG$xX%&+-  \t.,e\n\xA0\xC2";
    std::mt19937_64 rng(77);
    auto model = [&](const std::string& t, int64_t& value) {
        if (t.size() > 255) return false;
        size_t i = t.find_first_not_of(" \t");
        if (i == std::string::npos) return false;
        bool negative = false;
        if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
        int base = 10;
        if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) base = 16, i += 2;
        else if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) base = 16, ++i;
        else if (i < t.size() && t[i] == '%') base = 2, ++i;
        else if (i < t.size() && t[i] == '&') base = 8, ++i;
        const std::string digits = t.substr(std::min(i, t.size()));
        const std::string allowed = base == 16 ? "0123456789abcdefABCDEF" : base == 8 ? "01234567"
                                    : base == 2 ? "01" : "0123456789";
        if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return false;
        const size_t significant = digits.find_first_not_of('0');
        if (significant != std::string::npos && digits.size() - significant > 40) return false;
        errno = 0;
        const unsigned long long v = wl::test::StrToULL(digits.c_str(), nullptr, base, c);
        if (errno == ERANGE) return false;
        const unsigned long long limit = base != 10 ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
        if (v > limit) return false;
        const uint32_t bits = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        value = static_cast<int32_t>(bits);
        return true;
    };
    size_t accepted = 0;
    const int count = static_cast<int>(wl::test::CaseCount(200000, "random texts"));
    for (int i = 0; i < count; ++i) {
        std::string t;
        const size_t len = i % 1000 == 0 ? 250 + rng() % 10 : rng() % 12;
        for (size_t k = 0; k < len; ++k) t += alphabet[rng() % alphabet.size()];
        int64_t expected = 0;
        if (model(t, expected)) {
            ++accepted;
            ASSERT_EQ(RefusalOf(t), "accepted as " + std::to_string(expected)) << "text [" << t << "]";
        } else {
            ASSERT_EQ(RefusalOf(t), Message(t)) << "text [" << t << "]";
        }
    }
    EXPECT_GT(accepted, 1000u);
}

}  // namespace
