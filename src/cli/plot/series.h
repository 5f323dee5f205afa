#pragma once

// What the picture of a click shows, without any drawing: the level of every hour
// (the hours stepped as --trace steps them, the settled rest as what it is), the
// columns of a long curve, the axes and their tick labels. No Qt here: the
// drawing lives in the plot module, which only --plot loads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calc/water_level.h"

namespace wl::plot {

// How the levels after the last stepped hour go on.
enum class Settled : uint8_t {
    No,           // every hour of the picture was stepped
    FixedPoint,   // each later hour gives the last stepped level again
    Alternating,  // the later hours alternate between the last two stepped levels
};

struct Series {
    ClickResult result;        // the two result lines
    NumberFormat format;       // the separators of the texts
    ClickInput input;          // the four texts as typed
    bool read = false;         // the texts were read: there are levels to draw
    double threshold = 0;
    std::vector<double> stepped;  // the levels of hours 0 (the initial level), 1, 2, ...
    std::vector<bool> steppedAbove;  // whether each of them is above the threshold (hour 0: false)
    Settled settled = Settled::No;
    int64_t lastHour = 0;         // the last hour drawn (the failing one included)
    int32_t firstAbove = 0;       // the first hour above the threshold, or 0
    std::optional<int64_t> failingHour;  // the hour that failed, drawn without a level
    std::string failure;                 // the click's failure message, if any

    // The level after `hour` (0 .. the last hour with a level), and whether it is above
    // the threshold (1 .. the last hour with a level), as stepping every hour gives them.
    double LevelAt(int64_t hour) const;
    bool AboveAt(int64_t hour) const;
    // The last hour that has a level: before the failing one, if any.
    int64_t LastLevelHour() const { return failingHour ? *failingHour - 1 : lastHour; }
};

Series BuildSeries(const ClickInput& input, const NumberFormat& format);

// The hours first .. last (those with a level) and the smallest and largest level among
// them; both NaN when the only level there is NaN.
struct Column {
    int64_t first = 0;
    int64_t last = 0;
    double low = 0;
    double high = 0;
};

// The hours 0 .. LastLevelHour() (or 0 .. `through`, where that is given and smaller) in
// at most `count` columns of as equal a number of hours as may be, each hour in one
// column: one column per hour where they fit. A settled rest costs no stepping, so any
// hour count is fast.
std::vector<Column> Columns(const Series& series, int count, int64_t through = -1);

// The first hour from which a settled run repeats (a level, or two in turn), or -1.
int64_t SettledFrom(const Series& series);

struct Tick {
    double value = 0;
    std::string text;
};

// Where a broken hour axis puts its break (the hours up to breakAt before it, the rest
// after kRestFrom), as fractions of the axis; and how many times longer than the hours
// before the break a run must be to have one.
inline constexpr double kBreakAt = 0.8;
inline constexpr double kRestFrom = 0.82;
inline constexpr double kShortestRest = 10;

struct Axis {
    double low = 0;   // the range shown
    double high = 1;
    bool logarithmic = false;
    bool broken = false;   // hours: low .. breakAt, a break, then breakAt .. high squeezed
    double breakAt = 0;
    std::vector<Tick> ticks;
    // Where `value` stands between low (0) and high (1); on a logarithmic axis by its logarithm.
    double Fraction(double value) const;
};

// The hour axis, from 0 to the last hour, with about `wanted` ticks. A run that settles
// long before its end (kShortestRest) has a broken axis: the hours up to about 1.1 times
// the settling hour (ten at least, rounded to a tick), a break, and the settled rest,
// with a last tick at the last hour.
Axis HourAxis(const Series& series, int wanted);
// The level axis over every finite level and a finite threshold: logarithmic when every
// level and the threshold are positive (none NaN) and span more than three decades,
// linear otherwise.
Axis LevelAxis(const Series& series, int wanted);

}  // namespace wl::plot
