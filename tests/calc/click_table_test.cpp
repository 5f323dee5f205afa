// The example clicks, through the library, with the shortcut and stepping every hour.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/water_level.h"
#include "click_table.h"
#include "oracle.h"

namespace wl {
namespace {

using test::Above;
using test::ClickTable;
using test::Reaches;

// Right after start-up in a locale with "," and a no-break space for digit groups
// both separators are ","; a locale with "," and "." gives those.
const NumberFormat kFormats[] = {{',', ','}, {',', '.'}};

void ExpectResult(const ClickResult& result, const test::ClickCase& c, const char* how) {
    SCOPED_TRACE(std::string(how) + ": " + c.edit1 + "; " + c.edit2 + "; " + c.edit3 + "; " + c.edit4 +
                 " (" + c.why + ")");
    EXPECT_EQ(result.thresholdText, c.label12);
    EXPECT_EQ(result.levelText, c.label10);
    EXPECT_EQ(result.failure, c.failure);
}

TEST(ClickTable, EveryExampleWithBothSeparatorSettings) {
    for (const NumberFormat& format : kFormats) {
        for (const test::ClickCase& c : ClickTable()) {
            const ClickInput input{c.edit1, c.edit2, c.edit3, c.edit4};
            ExpectResult(CalculateClick(input, format), c, "shortcut");
            ExpectResult(CalculateClick(input, format, {.everyHour = true}), c, "stepped");
        }
    }
}

struct Hour {
    int32_t hour;
    double level;
    bool above;
};

std::vector<Hour> Trace(const ClickInput& input, ClickResult* result = nullptr) {
    std::vector<Hour> hours;
    const auto onHour = [&](int32_t hour, double level, bool above) { hours.push_back({hour, level, above}); };
    const ClickResult r = CalculateClick(input, NumberFormat{',', ','}, {.onHour = onHour, .everyHour = true});
    if (result != nullptr) *result = r;
    return hours;
}

using test::Bits;

TEST(ClickTable, LevelsOfTheHoursToTheLastBit) {
    // 10; -10; 3: 9, then the doubles nearest to 8.1 and to 7.29.
    std::vector<Hour> hours = Trace({"10", "-10", "3", "5"});
    ASSERT_EQ(hours.size(), 3u);
    EXPECT_EQ(hours[0].level, 9.0);
    EXPECT_EQ(Bits(hours[1].level), Bits(0x1.0333333333333p+3));   // 8.0999999999999996447...
    EXPECT_EQ(Bits(hours[2].level), Bits(0x1.d28f5c28f5c29p+2));   // 7.2900000000000000355...
    EXPECT_TRUE(hours[0].above && hours[1].above && hours[2].above);

    // 1; 10; 1; 1,1: the level is the very double of the threshold, not above it.
    hours = Trace({"1", "10", "1", "1,1"});
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(Bits(hours[0].level), Bits(1.1));
    EXPECT_FALSE(hours[0].above);

    // 1; 14; 1: 1.1399999999999999023..., where double arithmetic gives the next double.
    hours = Trace({"1", "14", "1", "1,14"});
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(Bits(hours[0].level), Bits(1.14));
    EXPECT_FALSE(hours[0].above);

    // 0,5; 32; 2: one unit in the last place above the threshold 0.8712.
    hours = Trace({"0,5", "32", "2", "0,8712"});
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(Bits(hours[1].level), Bits(std::nextafter(0.8712, 1.0)));
    EXPECT_FALSE(hours[0].above);
    EXPECT_TRUE(hours[1].above);

    // 1e307; 100; 1: twice the stored 1e307, no overflow.
    hours = Trace({"1e307", "100", "1", "1"});
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(Bits(hours[0].level), Bits(2 * 1e307));

    // 1; -100; 1: exactly +0.
    hours = Trace({"1", "-100", "1", "0"});
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(Bits(hours[0].level), Bits(0.0));

    // 1e-320; 10; 3: subnormal and growing, above zero from hour 1.
    hours = Trace({"1e-320", "10", "3", "0"});
    ASSERT_EQ(hours.size(), 3u);
    EXPECT_GT(hours[0].level, 1e-320);
    EXPECT_LT(hours[2].level, 0x1p-1022);
    EXPECT_TRUE(hours[0].above);
}

TEST(ClickTable, OverflowInHour31KeepsTheTextOfHour30) {
    ClickResult result;
    const std::vector<Hour> hours = Trace({"1,89e304", "35", "38", "1"}, &result);
    ASSERT_EQ(hours.size(), 30u);   // hour 31 fails before its threshold test
    EXPECT_EQ(hours.back().hour, 30);
    EXPECT_EQ(Bits(hours.back().level), Bits(1.5362958557611118e308));
    EXPECT_EQ(result.failure, std::optional<std::string>("Floating point overflow"));
    EXPECT_EQ(result.thresholdText, std::optional<std::string>(Above("1", "1")));
    EXPECT_EQ(result.levelText, std::nullopt);
}

TEST(ClickTable, FailureInHourOneLeavesBothLabels) {
    for (const ClickInput& input : {ClickInput{"Inf", "0", "1", "1"}, ClickInput{"-Inf", "-10", "5", "1"},
                                    ClickInput{"NaN", "10", "2147483647", "1"},
                                    ClickInput{"1", "10", "2147483647", "nan"},
                                    ClickInput{"1,7976931348623157e308", "1", "9", "1"}}) {
        ClickResult result;
        EXPECT_TRUE(Trace(input, &result).empty()) << input.level;
        EXPECT_EQ(result.thresholdText, std::nullopt) << input.level;
        EXPECT_EQ(result.levelText, std::nullopt) << input.level;
        EXPECT_TRUE(result.failure.has_value()) << input.level;
        const ClickResult fast = CalculateClick(input, NumberFormat{',', ','});
        EXPECT_EQ(fast.thresholdText, result.thresholdText);
        EXPECT_EQ(fast.levelText, result.levelText);
        EXPECT_EQ(fast.failure, result.failure);
    }
}

// A refused text goes into the message whole, whatever bytes it holds.
TEST(ClickTable, FailureMessageKeepsEveryByteOfTheText) {
    const std::string level("1\0x", 3);
    const std::string hours("5\0", 2);
    const NumberFormat format{',', ','};
    EXPECT_EQ(CalculateClick(ClickInput{level, "10", "5", "1"}, format).failure,
              "\"" + level + "\" is an invalid float");
    EXPECT_EQ(CalculateClick(ClickInput{"1", "10", hours, "1"}, format).failure,
              "\"" + hours + "\" is an invalid integer");
}

// The text 8,56855791 is stored as 8.5685579099999991115..., one unit below the
// double nearest to it (8.5685579100000008879...), which decides these thresholds.
TEST(ClickTable, StoredValueOfTheText856855791DecidesTheThreshold) {
    const double below = 0x1.1231a05baaa0ap+3;   // 8.5685579099999991115...
    const double above = 0x1.1231a05baaa0bp+3;   // 8.5685579100000008879...
    const NumberFormat format{',', ','};

    // As the threshold: a level that stays at the upper double is above it.
    ClickResult result = CalculateClick({"8,5685579100000008879", "0", "1", "8,56855791"}, format);
    EXPECT_EQ(result.thresholdText, std::optional<std::string>(Above("1", "8,56855791")));
    std::vector<Hour> hours = Trace({"8,5685579100000008879", "0", "1", "8,56855791"});
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(Bits(hours[0].level), Bits(above));

    // As the level: it stays at the lower double, which is not above a threshold there.
    result = CalculateClick({"8,56855791", "0", "3", "8,56855790999999911"}, format);
    EXPECT_EQ(result.thresholdText, std::optional<std::string>(Above("0", "8,56855790999999911")));
    EXPECT_EQ(result.levelText, std::optional<std::string>(Reaches("3", "8,57")));
    hours = Trace({"8,56855791", "0", "1", "8,56855790999999911"});
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(Bits(hours[0].level), Bits(below));

    // The level and the threshold from the same text are equal, never above.
    result = CalculateClick({"8,56855791", "0", "2147483647", "8,56855791"}, format);
    EXPECT_EQ(result.thresholdText, std::optional<std::string>(Above("0", "8,56855791")));
}

TEST(ClickTable, LargestCountOfHoursAnswersAtOnce) {
    const NumberFormat format{',', ','};
    struct Case {
        ClickInput input;
        std::optional<std::string> label12, label10, failure;
    } cases[] = {
        {{"1", "0", "2147483647", "0"}, Above("1", "0"), Reaches("2147483647", "1,00"), {}},
        {{"1", "-200", "2147483647", "0"}, Above("2", "0"), Reaches("2147483647", "-1,00"), {}},
        {{"1", "-200", "2147483646", "0"}, Above("2", "0"), Reaches("2147483646", "1,00"), {}},
        {{"1", "-100", "2147483647", "-1"}, Above("1", "-1"), Reaches("2147483647", "0,00"), {}},
        {{"-0", "-5", "2147483647", "-0"}, Above("0", "-0"), Reaches("2147483647", "0,00"), {}},
        {{"Inf", "1", "2147483647", "1e308"}, Above("1", "1e308"), Reaches("2147483647", "+Inf"), {}},
        // The hour counts of this one are those of a plain x87 long double loop.
        {{"1", "1", "2147483647", "1e308"}, Above("71274", "1e308"), {}, "Floating point overflow"},
    };
    for (const Case& c : cases) {
        const ClickResult result = CalculateClick(c.input, format);
        EXPECT_EQ(result.thresholdText, c.label12) << c.input.level << "; " << c.input.rise;
        EXPECT_EQ(result.levelText, c.label10) << c.input.level << "; " << c.input.rise;
        EXPECT_EQ(result.failure, c.failure) << c.input.level << "; " << c.input.rise;
    }
}

}  // namespace
}  // namespace wl
