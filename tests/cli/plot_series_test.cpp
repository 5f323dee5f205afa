// The levels of a picture against the hours stepped one by one: every hour's level,
// and each column's lowest and highest, as the stepping without a shortcut gives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "plot/series.h"

namespace {

using wl::ClickInput;
using wl::NumberFormat;
using wl::plot::Settled;

struct Stepped {
    std::vector<double> levels;  // hours 0 .. the last one with a level
    wl::ClickResult result;
};

// The oracle: every hour stepped, without the shortcut that settles repeating levels.
Stepped StepEveryHour(const ClickInput& input, const NumberFormat& format, double initial) {
    Stepped run;
    run.levels.push_back(initial);
    const auto onHour = [&run](int32_t, double level, bool) { run.levels.push_back(level); };
    run.result = wl::CalculateClick(input, format, {.onHour = onHour, .everyHour = true});
    return run;
}

bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

TEST(PlotSeries, LevelsAndColumnsAgreeWithEveryHourStepped) {
    const NumberFormat dot{'.', ','};
    struct Case {
        ClickInput input;
        double initial;
        Settled settled;
    } cases[] = {
        {{"1", "10", "50", "20"}, 1, Settled::No},
        {{"5", "0", "1000", "2"}, 5, Settled::FixedPoint},
        {{"1", "-200", "1001", "0.5"}, 1, Settled::Alternating},
        {{"1", "-200", "1000", "0.5"}, 1, Settled::Alternating},
        {{"-3", "-200", "7", "0"}, -3, Settled::Alternating},
        {{"1", "-100", "40", "0"}, 1, Settled::FixedPoint},          // zero from hour 1 on
        {{"1", "-1", "90000", "0.5"}, 1, Settled::FixedPoint},       // settles in the subnormals
        {{"1e-320", "-50", "5000", "0"}, 1e-320, Settled::FixedPoint},
        {{"1", "50", "5000", "1e100"}, 1, Settled::No},             // overflows in hour 1751
        {{"3", "-250", "3000", "0"}, 3, Settled::No},               // alternates into overflow
        {{"-inf", "3", "20", "-inf"}, -INFINITY, Settled::FixedPoint},
        {{"1", "10", "0", "2"}, 1, Settled::No},
        {{"1", "10", "-7", "2"}, 1, Settled::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.level + " " + c.input.rise + " " + c.input.hours);
        const wl::plot::Series series = wl::plot::BuildSeries(c.input, dot);
        const Stepped oracle = StepEveryHour(c.input, dot, c.initial);
        ASSERT_TRUE(series.read);
        EXPECT_EQ(series.settled, c.settled);
        EXPECT_EQ(series.result.levelText, oracle.result.levelText);
        EXPECT_EQ(series.result.thresholdText, oracle.result.thresholdText);
        EXPECT_EQ(series.result.failure, oracle.result.failure);
        ASSERT_EQ(series.LastLevelHour() + 1, static_cast<int64_t>(oracle.levels.size()));
        EXPECT_EQ(series.failingHour.has_value(), oracle.result.failure.has_value());
        for (size_t h = 0; h < oracle.levels.size(); ++h) {
            if (!Same(series.LevelAt(static_cast<int64_t>(h)), oracle.levels[h])) {
                ADD_FAILURE() << "hour " << h << ": " << series.LevelAt(static_cast<int64_t>(h)) << " instead of "
                              << oracle.levels[h];
                break;
            }
        }
        for (const int count : {1, 7, 1125, 100000}) {
            const std::vector<wl::plot::Column> columns = wl::plot::Columns(series, count);
            ASSERT_EQ(columns.size(), std::min<size_t>(oracle.levels.size(), static_cast<size_t>(count)));
            int64_t next = 0;  // each hour in exactly one column, in order
            for (const wl::plot::Column& column : columns) {
                ASSERT_EQ(column.first, next);
                ASSERT_GE(column.last, column.first);
                next = column.last + 1;
                const auto begin = oracle.levels.begin() + column.first;
                const auto end = oracle.levels.begin() + column.last + 1;
                const auto [low, high] = std::minmax_element(begin, end);
                EXPECT_TRUE(Same(column.low, *low) && Same(column.high, *high))
                    << "hours " << column.first << ".." << column.last << " of " << count << " columns";
            }
            EXPECT_EQ(next, static_cast<int64_t>(oracle.levels.size()));
        }
    }
}

// The largest hour count: the same levels at the hours that can be checked, the
// parity of an alternation at the very end included.
TEST(PlotSeries, LargestHourCountSettles) {
    const NumberFormat dot{'.', ','};
    const wl::plot::Series alternating = wl::plot::BuildSeries({"1", "-200", "2147483647", "0"}, dot);
    EXPECT_EQ(alternating.settled, Settled::Alternating);
    EXPECT_LE(alternating.stepped.size(), 3u);
    EXPECT_EQ(alternating.LevelAt(2147483647), -1.0);   // odd hours: -1
    EXPECT_EQ(alternating.LevelAt(2147483646), 1.0);
    EXPECT_EQ(alternating.result.levelText, "2147483647 ч уровень составит -1.00 метров");
    const std::vector<wl::plot::Column> columns = wl::plot::Columns(alternating, 1125);
    ASSERT_EQ(columns.size(), 1125u);
    EXPECT_EQ(columns.back().last, 2147483647);
    for (const wl::plot::Column& column : columns) EXPECT_TRUE(column.low == -1.0 && column.high == 1.0);

    const wl::plot::Series flat = wl::plot::BuildSeries({"2.5", "0", "2147483647", "3"}, dot);
    EXPECT_EQ(flat.settled, Settled::FixedPoint);
    EXPECT_EQ(flat.LevelAt(2147483647), 2.5);
}

TEST(PlotSeries, AxesChooseTheirScale) {
    const NumberFormat comma{',', '.'};
    struct Case {
        ClickInput input;
        bool logarithmic;
    } cases[] = {
        {{"1", "10", "50", "20"}, false},          // 1 .. 117: two decades
        {{"1", "10", "80", "20"}, true},           // 1 .. 2000: past three
        {{"1", "10", "80", "-1"}, false},          // a threshold below zero
        {{"1", "-250", "20", "3"}, false},         // levels of both signs
        {{"1", "-1", "90000", "0,5"}, true},       // positive down to the subnormals
        {{"1", "-100", "5", "0,5"}, false},        // zero
        {{"1", "50", "5000", "1e100"}, true},      // up to an overflow
        {{"inf", "3", "5", "1"}, false},           // a single finite value: the threshold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.level + " " + c.input.rise + " " + c.input.hours + " " + c.input.threshold);
        const wl::plot::Series series = wl::plot::BuildSeries(c.input, comma);
        const wl::plot::Axis axis = wl::plot::LevelAxis(series, 10);
        EXPECT_EQ(axis.logarithmic, c.logarithmic);
        EXPECT_LT(axis.low, axis.high);
        EXPECT_TRUE(std::isfinite(axis.low) && std::isfinite(axis.high));
        EXPECT_GE(axis.ticks.size(), 2u);
        EXPECT_LE(axis.ticks.size(), 20u);
        for (const double level : series.stepped) {
            if (std::isfinite(level)) {
                EXPECT_GE(axis.Fraction(level), 0.0) << level;
                EXPECT_LE(axis.Fraction(level), 1.0) << level;
            }
        }
        for (const wl::plot::Tick& tick : axis.ticks) {
            EXPECT_GE(axis.Fraction(tick.value), -1e-9) << tick.text;
            EXPECT_LE(axis.Fraction(tick.value), 1 + 1e-9) << tick.text;
            EXPECT_EQ(tick.text.find('.'), std::string::npos) << tick.text << ": the decimal separator is ','";
        }
    }
}

// Linear level ticks at round values, each text the tick's value in the fewest digits
// that tell the ticks apart: fixed notation up to eight characters, m·10ⁿ beyond.
TEST(PlotSeries, LevelTicksAreRoundAndShort) {
    const NumberFormat comma{',', ','};
    struct Case {
        ClickInput input;
        std::vector<std::string> texts;
    } cases[] = {
        {{"1e100", "1", "5", "-1"}, {"0", "2·10⁹⁹", "4·10⁹⁹", "6·10⁹⁹", "8·10⁹⁹", "1·10¹⁰⁰"}},
        {{"1e-320", "10", "3", "0"},
         {"0", "2·10⁻³²¹", "4·10⁻³²¹", "6·10⁻³²¹", "8·10⁻³²¹", "1·10⁻³²⁰", "1,2·10⁻³²⁰", "1,4·10⁻³²⁰"}},
        {{"1e15", "1", "5", "-1"}, {"0", "2·10¹⁴", "4·10¹⁴", "6·10¹⁴", "8·10¹⁴", "1·10¹⁵"}},
        {{"1", "10", "50", "20"}, {"0", "20", "40", "60", "80", "100", "120"}},
        {{"0,001", "10", "5", "0,0015"}, {"0,001", "0,0011", "0,0012", "0,0013", "0,0014", "0,0015", "0,0016"}},
        {{"10000000", "10", "5", "15000000"},   // eight characters: fixed notation
         {"10000000", "11000000", "12000000", "13000000", "14000000", "15000000", "16000000"}},
        {{"100000000", "10", "5", "150000000"},  // nine: one form for every tick
         {"1·10⁸", "1,1·10⁸", "1,2·10⁸", "1,3·10⁸", "1,4·10⁸", "1,5·10⁸", "1,6·10⁸"}},
        {{"-1e200", "-1", "3", "0"}, {"-1·10²⁰⁰", "-8·10¹⁹⁹", "-6·10¹⁹⁹", "-4·10¹⁹⁹", "-2·10¹⁹⁹", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.level + " " + c.input.rise + " " + c.input.hours + " " + c.input.threshold);
        const wl::plot::Axis axis = wl::plot::LevelAxis(wl::plot::BuildSeries(c.input, comma), 10);
        std::vector<std::string> texts;
        for (const wl::plot::Tick& tick : axis.ticks) texts.push_back(tick.text);
        EXPECT_EQ(texts, c.texts);
    }
}

// The hour axis groups no digits; a run that settles long before its end is drawn up
// to a little past its settling, the rest beyond a break.
TEST(PlotSeries, HourAxisBreaksAfterAnEarlySettling) {
    const NumberFormat dot{'.', ','};
    struct Case {
        ClickInput input;
        bool broken;
        double breakAt;
        std::string last;  // the last tick's text
    } cases[] = {
        {{"1", "-1", "2147483647", "0.5"}, true, 82000, "… до 2147483647 ч"},  // settles at hour 73670
        {{"1", "-200", "2147483647", "0.5"}, true, 10, "… до 2147483647 ч"},   // alternates from hour 0
        {{"1", "-1", "80000", "0.5"}, false, 0, "80000"},                     // settles, but too late for a break
        {{"1", "1", "2147483647", "2"}, false, 0, "70000"},                   // overflows at hour 71333
        {{"1", "10", "5000", "2"}, false, 0, "5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.level + " " + c.input.rise + " " + c.input.hours);
        const wl::plot::Series series = wl::plot::BuildSeries(c.input, dot);
        const wl::plot::Axis axis = wl::plot::HourAxis(series, 8);
        EXPECT_EQ(axis.broken, c.broken);
        ASSERT_FALSE(axis.ticks.empty());
        EXPECT_EQ(axis.ticks.back().text, c.last);
        for (const wl::plot::Tick& tick : axis.ticks) EXPECT_EQ(tick.text.find(','), std::string::npos) << tick.text;
        if (!c.broken) continue;
        EXPECT_EQ(axis.breakAt, c.breakAt);
        EXPECT_LE(axis.Fraction(static_cast<double>(wl::plot::SettledFrom(series))), wl::plot::kBreakAt);
        EXPECT_DOUBLE_EQ(axis.Fraction(axis.breakAt), wl::plot::kBreakAt);
        EXPECT_DOUBLE_EQ(axis.Fraction(axis.breakAt + 1e-9), wl::plot::kRestFrom);
        EXPECT_DOUBLE_EQ(axis.Fraction(2147483647), 1.0);
    }
}

}  // namespace
