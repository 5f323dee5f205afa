// The settling shortcut against stepping every hour, on generated cases: clicks on
// texts that the click reads back as the generated numbers.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "calc/water_level.h"
#include "oracle.h"

namespace wl {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMaxCount = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinCount = std::numeric_limits<int32_t>::min();

using test::Bits;
double Subnormal(uint64_t units) { return std::bit_cast<double>(units); }   // units x 2^-1074

std::string Describe(double H, double K, int32_t P, int32_t N) {
    std::ostringstream out;
    out.precision(17);
    out << "H=" << H << " (" << std::hex << Bits(H) << std::dec << ") K=" << K << " (" << std::hex << Bits(K)
        << std::dec << ") P=" << P << " N=" << N;
    return out.str();
}

const NumberFormat kFormat{'.', ','};

// A level text that the click stores as exactly `x`: the shortest digits that give `x`
// back as a double where they give it through the extended format too, else 200 digits
// (as close to `x` as that, the nearest extended value is `x` itself). Any NaN is written
// "nan", which the click reads as its one NaN.
std::string LevelText(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buffer[256];
    const std::string shortest(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
    FpFlags flags;
    if (Bits(ToDouble(TextToLevel(shortest, kFormat), flags)) == Bits(x)) return shortest;
    std::snprintf(buffer, sizeof buffer, "%.200e", x);
    return buffer;
}

// The hours of the click on the numbers H, K, P and N: with the shortcut, or stepping
// every hour and showing each to `onHour`.
HoursOutcome ClickHoursOf(double H, double K, int32_t P, int32_t N, bool everyHour, const HourObserver& onHour) {
    const ClickInput input{LevelText(H), std::to_string(P), std::to_string(N), LevelText(K)};
    ClickHours stored;
    CalculateClick(input, kFormat, {.onHour = onHour, .everyHour = everyHour, .hours = &stored});
    EXPECT_TRUE(stored.read) << input.level << "; " << input.threshold;
    if (!std::isnan(H)) {
        EXPECT_EQ(Bits(stored.H), Bits(H)) << input.level;
    }
    if (!std::isnan(K)) {
        EXPECT_EQ(Bits(stored.K), Bits(K)) << input.threshold;
    }
    return stored.hours;
}

HoursOutcome Shortcut(double H, double K, int32_t P, int32_t N) { return ClickHoursOf(H, K, P, N, false, {}); }

HoursOutcome EveryHour(double H, double K, int32_t P, int32_t N, const HourObserver& onHour = {}) {
    return ClickHoursOf(H, K, P, N, true, onHour);
}

void ExpectSameOutcome(const HoursOutcome& a, const HoursOutcome& b, const std::string& what) {
    EXPECT_EQ(Bits(a.level), Bits(b.level)) << what;
    EXPECT_EQ(a.firstAbove, b.firstAbove) << what;
    EXPECT_EQ(a.completed, b.completed) << what;
    EXPECT_EQ(a.failure, b.failure) << what;
}

// The levels of hours 1 .. N, stepping every hour with an unreachable threshold.
std::vector<double> Levels(double H, int32_t P, int32_t N) {
    std::vector<double> levels;
    EveryHour(H, kInf, P, N, [&](int32_t, double level, bool) { levels.push_back(level); });
    return levels;
}

// Where the shortcut settled (a picture of the hours draws the rest from it), every
// later hour stepped gives the level of the settling hour or, in turn, the one before it.
void ExpectRestRepeats(double H, int32_t P, int32_t N, const HoursOutcome& settled, const std::string& what) {
    if (settled.settledAt == 0) return;
    ASSERT_GE(settled.settledAt, 1) << what;
    ASSERT_LT(settled.settledAt, N) << what;
    const std::vector<double> levels = Levels(H, P, N);   // levels[h - 1] is hour h
    ASSERT_EQ(levels.size(), static_cast<size_t>(N)) << what;
    const auto level = [&](int32_t hour) { return hour == 0 ? H : levels[static_cast<size_t>(hour - 1)]; };
    const int32_t s = settled.settledAt;
    const bool fixed = Bits(level(s)) == Bits(level(s - 1));
    for (int32_t hour = s + 1; hour <= N; ++hour) {
        const double expected = fixed || (hour - s) % 2 == 0 ? level(s) : level(s - 1);
        if (Bits(level(hour)) != Bits(expected)) {
            ADD_FAILURE() << what << ": settled in hour " << s << ", yet hour " << hour << " gives " << level(hour);
            return;
        }
    }
}

std::vector<double> StartLevels(std::mt19937_64& random) {
    std::vector<double> levels = {0.0, 1.0, -3.0, 5.0, 7.25, 1e300, 1e-300, 1e-320, 2.0, 1e-100,
                                  DBL_MIN, DBL_MAX, std::nextafter(DBL_MIN, 0.0), kInf, kNaN};
    for (uint64_t units : {1, 2, 3, 49, 50, 51, 99, 100, 101, 149, 150, 151, 199, 200, 201, 1000, 123456}) {
        levels.push_back(Subnormal(units));
    }
    for (int i = 0; i < 12; ++i) {   // random normal doubles of every size
        const uint64_t exponent = 1 + random() % 2046;
        levels.push_back(std::bit_cast<double>((exponent << 52) | (random() >> 12)));
    }
    for (int i = 0; i < 4; ++i) levels.push_back(Subnormal(random() >> 12));
    const size_t positive = levels.size();
    for (size_t i = 0; i < positive; ++i) levels.push_back(-levels[i]);   // -0 and -NaN included
    return levels;
}

std::vector<int32_t> Rises(std::mt19937_64& random) {
    std::vector<int32_t> rises;
    for (int32_t centre : {0, -100, -200, 100}) {
        for (int32_t delta : {-2, -1, 0, 1, 2}) rises.push_back(centre + delta);
    }
    for (int32_t p : {-7, -50, -150, -250, 3, 35, 1000, kMaxCount, kMinCount, kMinCount + 1, kMaxCount - 1}) {
        rises.push_back(p);
    }
    for (int i = 0; i < 4; ++i) rises.push_back(static_cast<int32_t>(random() % 2001) - 1000);
    for (int i = 0; i < 2; ++i) rises.push_back(static_cast<int32_t>(random()));
    return rises;
}

// Thresholds at and one unit around levels that the run reaches, and fixed ones.
std::vector<double> Thresholds(double H, int32_t P, int32_t N, std::mt19937_64& random) {
    std::vector<double> thresholds = {0.0, -0.0, kInf, -kInf, H};
    const std::vector<double> levels = Levels(H, P, N);
    for (int i = 0; i < 2 && !levels.empty(); ++i) {
        const double level = levels[random() % levels.size()];
        thresholds.push_back(level);
        thresholds.push_back(std::nextafter(level, kInf));
        thresholds.push_back(std::nextafter(level, -kInf));
    }
    return thresholds;
}

TEST(Shortcut, EqualsSteppingEveryHourOnGeneratedCases) {
    std::mt19937_64 random(20261221);
    const std::vector<double> starts = StartLevels(random);
    const std::vector<int32_t> rises = Rises(random);
    for (double H : starts) {
        for (int32_t P : rises) {
            const int32_t hours[] = {-1, 0, 1, 2, 3, static_cast<int32_t>(4 + random() % 40),
                                     static_cast<int32_t>(50 + random() % 3000)};
            const std::vector<double> thresholds = Thresholds(H, P, hours[6], random);
            for (int32_t N : hours) {
                for (double K : {thresholds[random() % thresholds.size()], thresholds[random() % thresholds.size()]}) {
                    const HoursOutcome fast = Shortcut(H, K, P, N);
                    ExpectSameOutcome(fast, EveryHour(H, K, P, N), Describe(H, K, P, N));
                    ExpectRestRepeats(H, P, N, fast, Describe(H, K, P, N));
                }
            }
            // A NaN threshold fails the first test, whatever the level.
            if (!std::isnan(H)) {
                const HoursOutcome nanThreshold = Shortcut(H, kNaN, P, 5);
                if (nanThreshold.failure != HourFailure::Overflow) {
                    EXPECT_EQ(nanThreshold.failure, HourFailure::Invalid) << Describe(H, kNaN, P, 5);
                    EXPECT_EQ(nanThreshold.completed, 0) << Describe(H, kNaN, P, 5);
                }
            }
        }
    }
}

// Runs that settle or overflow only after more than 10^5 hours.
TEST(Shortcut, EqualsSteppingOnLongRuns) {
    struct Run {
        double H;
        int32_t P;
        int32_t N;
        int32_t minimumHours;   // the run changes its level for at least this long
    } runs[] = {
        {DBL_MIN, 1, 300000, 140000},            // grows until it overflows
        {-DBL_MIN, 1, 300000, 140000},
        {DBL_MAX, -1, 300000, 140000},           // falls into the subnormals and stalls there
        {DBL_MAX, -1, 200001, 140000},
        {-DBL_MAX, -199, 250000, 140000},        // alternates, shrinking, into a two-hour cycle
        {DBL_MAX, -199, 250001, 140000},
        {Subnormal(51), -201, 300000, 140000},   // alternates, growing, until it overflows
        {Subnormal(51), 1, 300000, 140000},
    };
    std::mt19937_64 random(7);
    for (const Run& run : runs) {
        const std::vector<double> levels = Levels(run.H, run.P, run.N);
        ASSERT_GT(levels.size(), 100000u);
        size_t lastChange = 0;
        for (size_t i = 2; i < levels.size(); ++i) {
            if (Bits(levels[i]) != Bits(levels[i - 2])) lastChange = i;
        }
        EXPECT_GE(lastChange, static_cast<size_t>(run.minimumHours - 1)) << Describe(run.H, 0, run.P, run.N);
        std::vector<double> thresholds = {0.0, kInf, -kInf};
        for (size_t hour : {size_t{100000}, lastChange, levels.size() - 1, static_cast<size_t>(random() % levels.size())}) {
            const double level = levels[std::min(hour, levels.size() - 1)];
            thresholds.push_back(level);
            thresholds.push_back(std::nextafter(level, kInf));
            thresholds.push_back(std::nextafter(level, -kInf));
        }
        for (double K : thresholds) {
            ExpectSameOutcome(Shortcut(run.H, K, run.P, run.N), EveryHour(run.H, K, run.P, run.N),
                              Describe(run.H, K, run.P, run.N));
        }
    }
}

// With the largest count of hours the shortcut is checked against a stepped run of
// M hours that has settled: if the level of hour M equals that of hour M - 2, the
// levels alternate from then on, both were tested, and with M odd like the largest
// count, hour 2147483647 has the level and the J of hour M. A run that fails within
// M hours is the same run.
TEST(Shortcut, LargestCountMatchesASettledSteppedRun) {
    constexpr int32_t M = 300001;
    std::mt19937_64 random(11);
    struct Start {
        double H;
        int32_t P;
    } starts[] = {{1, 0},     {1, -1},         {1e300, -7},     {1e-300, -50},   {5, -100},  {-3, -150},
                  {1e-320, -199}, {7.25, -200}, {-3, -250},     {1e-300, 1},     {1e-320, 2}, {2, 3},
                  {1e-100, 1},    {DBL_MAX, -1}, {-DBL_MIN, 1}, {-0.0, -3},      {-0.0, 3},   {0.0, -200},
                  {Subnormal(50), 1}, {Subnormal(1), -200}, {kInf, 5}, {-kInf, 5}};
    for (const Start& s : starts) {
        std::vector<double> levels = Levels(s.H, s.P, M);
        if (levels.size() == static_cast<size_t>(M)) {
            ASSERT_EQ(Bits(levels[M - 1]), Bits(levels[M - 3])) << "not settled: " << Describe(s.H, 0, s.P, M);
        }
        std::vector<double> thresholds = {0.0, -kInf, 1.0};
        if (!levels.empty()) {
            const double level = levels[random() % levels.size()];
            thresholds.insert(thresholds.end(), {level, std::nextafter(level, kInf), std::nextafter(level, -kInf)});
        }
        for (double K : thresholds) {
            HoursOutcome shortcut = Shortcut(s.H, K, s.P, kMaxCount);
            const HoursOutcome stepped = EveryHour(s.H, K, s.P, M);
            if (stepped.failure == HourFailure::None) {
                ASSERT_EQ(shortcut.completed, kMaxCount);
                shortcut.completed = M;
            }
            ExpectSameOutcome(shortcut, stepped, Describe(s.H, K, s.P, kMaxCount));
        }
    }
}

TEST(Shortcut, SignedZerosSettle) {
    // -0 with a falling rise becomes +0 and stays; with a rise of 0 or more it stays -0.
    for (int32_t P : {-1, -100, -200, -201, kMinCount}) {
        const std::vector<double> levels = Levels(-0.0, P, 3);
        ASSERT_EQ(levels.size(), 3u);
        for (double level : levels) EXPECT_EQ(Bits(level), Bits(0.0)) << P;
        const HoursOutcome out = Shortcut(-0.0, -0.0, P, kMaxCount);
        EXPECT_EQ(Bits(out.level), Bits(0.0)) << P;
        EXPECT_EQ(out.firstAbove, 0) << P;
    }
    for (int32_t P : {0, 1, 200, kMaxCount}) {
        const HoursOutcome out = Shortcut(-0.0, -0.0, P, kMaxCount);
        EXPECT_EQ(Bits(out.level), Bits(-0.0)) << P;
        EXPECT_EQ(out.completed, kMaxCount);
    }
    // The two-hour cycle of -200 from a nonzero level, with either parity of hours.
    EXPECT_EQ(Shortcut(5.0, 0.0, -200, kMaxCount).level, -5.0);
    EXPECT_EQ(Shortcut(5.0, 0.0, -200, kMaxCount - 1).level, 5.0);
    EXPECT_EQ(Shortcut(5.0, 0.0, -200, kMaxCount).firstAbove, 2);
}

// The whole click: labels and failures alike, with the shortcut and stepping.
TEST(Shortcut, ClicksEqualSteppedClicks) {
    const char* levels[] = {"1", "-1", "0", "-0", "1e-320", "4,9e-324", "2,2250738585072014e-308",
                            "1,7976931348623157e308", "inf", "-inf", "nan", "7,25", "1e400", "x"};
    const char* rises[] = {"0", "1", "-1", "-100", "-200", "-199", "-201", "$7FFFFFFF", "-2147483648", "35", "1,5"};
    const char* hours[] = {"-1", "0", "1", "2", "3", "17", "1000", "0x7FFF"};
    const char* thresholds[] = {"0", "-0", "1", "-1", "inf", "-inf", "nan", "1e308", "4,9e-324"};
    const NumberFormat format{',', '.'};
    std::mt19937_64 random(3);
    for (const char* level : levels) {
        for (const char* rise : rises) {
            for (int i = 0; i < 6; ++i) {
                const ClickInput input{level, rise, hours[random() % std::size(hours)],
                                       thresholds[random() % std::size(thresholds)]};
                const ClickResult a = CalculateClick(input, format);
                const ClickResult b = CalculateClick(input, format, {.everyHour = true});
                const std::string what = input.level + "; " + input.rise + "; " + input.hours + "; " + input.threshold;
                EXPECT_EQ(a.levelText, b.levelText) << what;
                EXPECT_EQ(a.thresholdText, b.thresholdText) << what;
                EXPECT_EQ(a.failure, b.failure) << what;
            }
        }
    }
}

}  // namespace
}  // namespace wl
