// Whole clicks against a plain loop on this machine's x87 long double, whose
// starting values come from the C library's strtold, not from our conversions.

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "calc/water_level.h"
#include "oracle.h"

namespace wl {
namespace {

// What a run of hours gives. J is the first hour, counted from 1, whose level is above the
// threshold, with 0 for none, and completed counts the hours before a failure.
struct Oracle {
    double H = 0;
    int32_t J = 0;
    int32_t completed = 0;
    HourFailure failure = HourFailure::None;
};

// Reads a level as the C library does (C locale) and stores it to a double; false
// when the store overflows.
bool OracleLevel(const std::string& text, double& level) {
    const long double value = test::StrToLD(text.c_str(), nullptr, test::CLocaleObject());
    // Cleared after the parse, so that only the narrowing to double can raise the flag tested
    // below. The volatile store keeps that conversion between the two flag calls.
    test::ClearFpFlags();
    volatile double stored = static_cast<double>(value);
    // A text like "1e310" fits a long double and overflows only here, while "inf" converts without
    // the flag and passes. On false, level is left as it was.
    if (test::RaisedFpFlags(FE_OVERFLOW) != 0) return false;
    level = stored;
    return true;
}

Oracle OracleHours(double H, double K, int32_t P, int32_t N) {
    Oracle out;
    int32_t J = 0;
    // The counter is 64 bits wide because with N = 2147483647 a 32-bit one would overflow on its
    // last increment.
    for (int64_t I = 1; I <= N; ++I) {
        double next;
        const int raised = test::X87Hour(H, P, next);
        // A failed hour's next is dropped: H stays the level before it, and the hour is not
        // counted. Invalid wins when both flags are raised.
        if (raised != 0) {
            out.failure = (raised & FE_INVALID) != 0 ? HourFailure::Invalid : HourFailure::Overflow;
            out.H = H;
            out.J = J;
            out.completed = static_cast<int32_t>(I - 1);
            return out;
        }
        H = next;
        // A NaN may pass through the hour without a flag, so it is caught here. A NaN threshold
        // ends the run in hour 1 with completed 0, and H already holds that hour's level.
        if (std::isnan(H) || std::isnan(K)) {   // the ordered comparison fails
            out.failure = HourFailure::Invalid;
            out.H = H;
            out.J = J;
            out.completed = static_cast<int32_t>(I - 1);
            return out;
        }
        // Strictly above, and only the first time. From 1 at 10 % against 1.5 the levels are 1.1,
        // 1.21, 1.331, 1.4641, 1.61051, so J is 5.
        if (H > K && J == 0) J = static_cast<int32_t>(I);
    }
    out.H = H;
    out.J = J;
    // With N zero or negative the loop never runs, and a negative N must not be reported as a
    // count.
    out.completed = N < 1 ? 0 : N;
    return out;
}

// A level text spelled with ".": a mantissa of up to 17 digits and an exponent,
// mostly moderate, sometimes at the ends of the double range or beyond it.
std::string LevelText(std::mt19937_64& random) {
    switch (random() % 40) {
    case 0: return "0";
    case 1: return "-0";
    case 2: return "inf";
    case 3: return "-inf";
    case 4: return "nan";
    default: break;
    }
    std::string text = random() % 4 == 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 17);
    // A point at 0 or at digits writes no ".", so the text never starts or ends with one. For 3
    // digits, 1 gives "d.dd" and 2 gives "dd.d".
    const int point = static_cast<int>(random() % (digits + 1));
    for (int i = 0; i < digits; ++i) {
        if (i == point && i > 0) text += '.';
        text += static_cast<char>('0' + random() % 10);
    }
    int exponent;
    switch (random() % 8) {
    case 0: exponent = 300 + static_cast<int>(random() % 20); break;     // near the top, or beyond
    case 1: exponent = -330 + static_cast<int>(random() % 30); break;    // subnormal, or zero
    case 2: exponent = static_cast<int>(random() % 601) - 300; break;
    default: exponent = static_cast<int>(random() % 9) - 4; break;
    }
    if (exponent != 0) text += "e" + std::to_string(exponent);
    return text;
}

int32_t Rise(std::mt19937_64& random) {
    static const int32_t interesting[] = {0, 1, -1, 2, -2, 100, -100, -99, -101, -200, -199, -201, 10, -10,
                                          35, 2147483647, -2147483647 - 1};
    // A quarter of the draws are listed edge values, a quarter any 32-bit value, and half lie from
    // -300 to 300.
    switch (random() % 4) {
    case 0: return interesting[random() % std::size(interesting)];
    case 1: return static_cast<int32_t>(random());
    default: return static_cast<int32_t>(random() % 601) - 300;
    }
}

int32_t Hours(std::mt19937_64& random) {
    switch (random() % 10) {
    // From -1 to 2, so that runs without a single hour come up often enough.
    case 0: return static_cast<int32_t>(random() % 4) - 1;
    case 1: return static_cast<int32_t>(random() % 5000);
    default: return static_cast<int32_t>(random() % 200);
    }
}

std::string WithComma(std::string text) {
    for (char& c : text) {
        if (c == '.') c = ',';
    }
    return text;
}

// The shortest text that reads back to the same double, so a threshold computed by the loop
// reaches both sides unchanged.
std::string Shortest(double value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

struct Checker {
    NumberFormat format{',', '.'};
    int failures = 0;
    int kinds[6] = {};

    // Runs one click and holds it against the loop twice: from strtold's values for the texts
    // shown, and from the click's stored values for the bits of the hours.
    void Check(const std::string& levelText, int32_t P, int32_t N, const std::string& thresholdText) {
        const std::string what = levelText + "; " + std::to_string(P) + "; " + std::to_string(N) + "; " + thresholdText;
        const ClickInput input{WithComma(levelText), std::to_string(P), std::to_string(N), WithComma(thresholdText)};
        ClickHours stored;
        const ClickResult click = CalculateClick(input, format, {.hours = &stored});
        double H = 0;
        double K = 0;
        // Either number overflowing at the store fails the whole click before any hour, so neither
        // label may be set.
        if (!OracleLevel(levelText, H) || !OracleLevel(thresholdText, K)) {
            EXPECT_EQ(click.failure, std::optional<std::string>(kOverflowMessage)) << what;
            ++kinds[0];
            EXPECT_FALSE(click.levelText.has_value() || click.thresholdText.has_value()) << what;
            return;
        }
        const Oracle oracle = OracleHours(H, K, P, N);
        if (oracle.failure == HourFailure::Overflow) ++kinds[1];
        else if (oracle.failure == HourFailure::Invalid) ++kinds[2];
        else if (oracle.completed == 0) ++kinds[3];
        else ++kinds[oracle.J == 0 ? 4 : 5];

        // The hours of the click against the loop from the numbers the click stored:
        // those of strtold, but for a NaN, which the click reads as its one default NaN.
        ASSERT_TRUE(stored.read) << what;
        // Bits are compared, so 0 and -0 count as different. NaNs are left out, since their bits
        // may differ between the two readers.
        if (!std::isnan(H)) {
            EXPECT_EQ(std::bit_cast<uint64_t>(stored.H), std::bit_cast<uint64_t>(H)) << what;
        }
        if (!std::isnan(K)) {
            EXPECT_EQ(std::bit_cast<uint64_t>(stored.K), std::bit_cast<uint64_t>(K)) << what;
        }
        const Oracle fromStored = OracleHours(stored.H, stored.K, P, N);
        const HoursOutcome& hours = stored.hours;
        EXPECT_EQ(std::bit_cast<uint64_t>(hours.level), std::bit_cast<uint64_t>(fromStored.H)) << what;
        EXPECT_EQ(hours.firstAbove, fromStored.J) << what;
        EXPECT_EQ(hours.completed, fromStored.completed) << what;
        EXPECT_EQ(hours.failure, fromStored.failure) << what;

        std::optional<std::string> label12;
        // One completed hour is enough for this label, even if a later hour fails. It repeats the
        // threshold as typed, and says hour 0 when the level was never above.
        if (oracle.completed >= 1) label12 = std::to_string(oracle.J) + " ч уровень превысит " + input.threshold + " м";
        std::optional<std::string> label10;
        std::optional<std::string> failure;
        if (oracle.failure == HourFailure::None) {
            label10 = input.hours + " ч уровень составит " + LevelToText(oracle.H, 2, format) + " метров";
        } else {
            failure = oracle.failure == HourFailure::Overflow ? kOverflowMessage : kInvalidOperationMessage;
        }
        EXPECT_EQ(click.thresholdText, label12) << what;
        EXPECT_EQ(click.levelText, label10) << what;
        EXPECT_EQ(click.failure, failure) << what;
        if (::testing::Test::HasFailure() && ++failures > 20) FAIL() << "too many differences";
    }
};

TEST(X87Oracle, GeneratedClicks) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    std::mt19937_64 random(1221);
    Checker checker;
    // FAIL() only returns from Check, so the loop must look at the failure count itself to stop.
    for (int i = 0; i < 20000 && checker.failures <= 20; ++i) {
        const std::string level = LevelText(random);
        const int32_t P = Rise(random);
        const int32_t N = Hours(random);
        std::string threshold;
        double H = 0;
        // The order matters: OracleLevel fills H before isfinite reads it, and N > 0 keeps the
        // modulo below from dividing by zero.
        if (random() % 2 == 0 && OracleLevel(level, H) && N > 0 && std::isfinite(H)) {
            // A threshold at a level of the run or next to it.
            const int32_t hour = 1 + static_cast<int32_t>(random() % static_cast<uint64_t>(N));
            // No level exceeds an infinite threshold, and it is not a NaN, so it cannot disturb
            // the run. If an hour fails, at.H is the level before it.
            const Oracle at = OracleHours(H, INFINITY, P, hour);
            double K = at.H;
            // Two separate draws: K moves up one double in 2/9 of the cases, down in 2/9, and
            // stays in 5/9, including 1/9 where the steps cancel. An equal K tests that the
            // comparison is strict.
            if (random() % 3 == 1) K = std::nextafter(K, INFINITY);
            if (random() % 3 == 2) K = std::nextafter(K, -INFINITY);
            threshold = Shortest(K);
        } else {
            threshold = random() % 3 == 0 ? level : LevelText(random);
        }
        checker.Check(level, P, N, threshold);
    }
    // The generated clicks reach every kind of result.
    const char* const kinds[] = {"level or threshold overflowing at the store", "overflow in an hour",
                                 "invalid operation", "no hour", "never above", "above in some hour"};
    // Guards the generators: a change to their odds or to the seed that starves one kind of result
    // fails here.
    for (int kind = 0; kind < 6; ++kind) {
        EXPECT_GE(checker.kinds[kind], 20) << kinds[kind];
        std::printf("%-46s %d\n", kinds[kind], checker.kinds[kind]);
    }
}

// Runs that go on for more than 10^5 hours before they overflow or settle.
TEST(X87Oracle, LongRuns) {
    WL_SKIP_UNLESS_X87_LONG_DOUBLE();
    Checker checker;
    // At 1 % an hour, the way from the smallest normal double to overflow takes about 142,500
    // hours, well within the 300,000 asked for.
    checker.Check("2.2250738585072014e-308", 1, 300000, "1e308");
    checker.Check("1.7976931348623157e308", -1, 250001, "1e-320");
    checker.Check("1.7976931348623157e308", -1, 250000, "2.5e-322");
    // A rise of -199 % multiplies the level by -0.99, so it shrinks while changing sign every
    // hour. The -201 below multiplies by -1.01 and grows the same way.
    checker.Check("-1.7976931348623157e308", -199, 200001, "-1e-321");
    checker.Check("2.5e-322", -201, 300000, "1e300");
    checker.Check("1e-300", 2, 300000, "1");
    checker.Check("1.7976931348623157e308", -2, 220000, "1e-300");
    checker.Check("3", 1, 2147483647 / 10000, "5e307");
}

}  // namespace
}  // namespace wl
