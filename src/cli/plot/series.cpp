#include "plot/series.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace wl::plot {

namespace {

// The largest power of ten not above `value` (> 0), as its exponent.
int Decade(double value) { return static_cast<int>(std::floor(std::log10(value))); }

// A tick step of 1, 2 or 5 times a power of ten that gives about `wanted` ticks over `span`.
double NiceStep(double span, int wanted) {
    const double raw = span / std::max(wanted, 1);
    const double unit = std::pow(10.0, Decade(raw));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * unit) return factor * unit;
    }
    return 10 * unit;
}

// An hour count with the thousands separator from five digits on, so that long runs read easily.
std::string HourText(int64_t hour, char thousandSeparator) {
    std::string digits = std::to_string(hour);
    if (digits.size() < 5) return digits;
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text += thousandSeparator;
        text += digits[i];
    }
    return text;
}

// "10" with the exponent in superscript digits.
std::string PowerOfTenText(int exponent) {
    static const char* const kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string text = "10";
    if (exponent < 0) text += "⁻";
    const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    for (const char digit : digits) text += kDigits[digit - '0'];
    return text;
}

// A level tick in the program's own level text, with as many decimals as the step needs.
std::string LevelTickText(double value, double step, const NumberFormat& format) {
    const int decimals = std::clamp(-Decade(step), 0, 18);
    return LevelToText(value, decimals, format);
}

}  // namespace

double Series::LevelAt(int64_t hour) const {
    const int64_t last = static_cast<int64_t>(stepped.size()) - 1;
    if (hour <= last) return stepped[static_cast<size_t>(hour)];
    if (settled == Settled::Alternating && (hour - last) % 2 != 0) return stepped[static_cast<size_t>(last - 1)];
    return stepped[static_cast<size_t>(last)];
}

Series BuildSeries(const ClickInput& input, const NumberFormat& format) {
    Series series;
    series.format = format;
    series.input = input;
    const ClickHours click = CalculateClickHours(input, format, [&series](int32_t, double level, bool) {
        series.stepped.push_back(level);
    });
    series.result = click.result;
    if (click.result.Failure) series.failure = *click.result.Failure;
    if (!click.read) {
        series.stepped.clear();
        return series;
    }
    series.read = true;
    series.threshold = click.K;
    series.stepped.insert(series.stepped.begin(), click.H);
    series.firstAbove = click.hours.firstAbove;
    const HoursOutcome& hours = click.hours;
    if (hours.failure != HourFailure::None) {
        series.failingHour = int64_t{hours.completed} + 1;
        series.lastHour = *series.failingHour;
        return series;
    }
    series.lastHour = std::max<int64_t>(click.N, 0);
    if (hours.settledAt != 0) {
        const size_t n = series.stepped.size();
        const bool fixed = n >= 2 && std::bit_cast<uint64_t>(series.stepped[n - 1]) ==
                                         std::bit_cast<uint64_t>(series.stepped[n - 2]);
        series.settled = fixed ? Settled::FixedPoint : Settled::Alternating;
    }
    return series;
}

std::vector<Column> Columns(const Series& series, int count) {
    std::vector<Column> columns;
    if (!series.read || count < 1) return columns;
    const int64_t hours = series.LastLevelHour() + 1;  // hours 0 .. LastLevelHour()
    const int64_t used = std::min<int64_t>(hours, count);
    const int64_t stepped = static_cast<int64_t>(series.stepped.size());
    columns.reserve(static_cast<size_t>(used));
    for (int64_t c = 0; c < used; ++c) {
        Column column;
        column.first = c * hours / used;
        column.last = (c + 1) * hours / used - 1;
        column.low = column.high = std::numeric_limits<double>::quiet_NaN();
        const auto take = [&column](double level) {
            if (std::isnan(level)) return;  // no place on the axis (only an initial level can be NaN)
            column.low = std::isnan(column.low) ? level : std::min(column.low, level);
            column.high = std::isnan(column.high) ? level : std::max(column.high, level);
        };
        // The stepped hours one by one; past them at most two levels repeat.
        const int64_t steppedEnd = std::min(column.last, stepped - 1);
        for (int64_t h = column.first; h <= steppedEnd; ++h) take(series.stepped[static_cast<size_t>(h)]);
        const int64_t restFirst = std::max(column.first, stepped);
        for (int64_t h = restFirst; h <= column.last && h < restFirst + 2; ++h) take(series.LevelAt(h));
        columns.push_back(column);
    }
    return columns;
}

double Axis::Fraction(double value) const {
    if (logarithmic) return (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low));
    const double span = high - low;
    if (std::isfinite(span)) return (value - low) / span;
    return (value / 2 - low / 2) / (high / 2 - low / 2);
}

Axis HourAxis(const Series& series, int wanted) {
    Axis axis;
    axis.low = 0;
    axis.high = static_cast<double>(std::max<int64_t>(series.lastHour, 1));
    const double step = std::max(1.0, NiceStep(axis.high, wanted));
    for (double hour = 0; hour <= axis.high; hour += step) {
        axis.ticks.push_back({hour, HourText(static_cast<int64_t>(hour), series.format.ThousandSeparator)});
    }
    return axis;
}

Axis LevelAxis(const Series& series, int wanted) {
    Axis axis;
    double low = 0;
    double high = 0;
    bool allPositive = series.read;  // no level at or below zero (nor NaN)
    bool any = false;
    if (series.read) {
        // Every level of the picture is a stepped one: the settled rest repeats them.
        // Infinite levels stand at the edge of the range of the finite ones.
        for (const double level : series.stepped) {
            if (!(level > 0)) allPositive = false;
            if (!std::isfinite(level)) continue;
            low = any ? std::min(low, level) : level;
            high = any ? std::max(high, level) : level;
            any = true;
        }
        if (std::isfinite(series.threshold)) {
            if (!(series.threshold > 0)) allPositive = false;
            low = any ? std::min(low, series.threshold) : series.threshold;
            high = any ? std::max(high, series.threshold) : series.threshold;
            any = true;
        }
    }
    constexpr double kLargest = std::numeric_limits<double>::max();
    if (any && allPositive && high / low > 1000) {
        axis.logarithmic = true;
        // Room beyond the extreme levels: a fortieth of the decades shown, a twentieth of one at least.
        const double margin = std::max(0.05, (std::log10(high) - std::log10(low)) / 40);
        axis.low = std::max(std::pow(10.0, std::log10(low) - margin), std::numeric_limits<double>::denorm_min());
        axis.high = std::min(std::pow(10.0, std::log10(high) + margin), kLargest);
        const int first = Decade(axis.low);
        const int last = Decade(axis.high);
        const int every = std::max(1, static_cast<int>(std::ceil(static_cast<double>(last - first + 1) / wanted)));
        const int start = static_cast<int>(std::floor(static_cast<double>(first) / every)) * every;
        for (int e = start; e <= last; e += every) {
            const double value = std::pow(10.0, e);
            if (value < axis.low || value > axis.high) continue;
            const std::string text = e >= -4 && e <= 6 ? LevelToText(value, std::max(0, -e), series.format)
                                                       : PowerOfTenText(e);
            axis.ticks.push_back({value, text});
        }
        return axis;
    }
    // Linear: a twentieth of the range on either side; a flat curve gets room around it.
    // Halves keep the sums finite when the levels reach both ends of the double range.
    if (!(high > low)) {
        double room = std::fabs(high) / 10;
        if (!(room > 0)) room = high != 0 ? std::fabs(high) : 1.0;
        low -= room;
        high += room;
    }
    const double halfSpan = high / 2 - low / 2;
    axis.low = std::max(low - halfSpan / 10, -kLargest);
    axis.high = std::min(high + halfSpan / 10, kLargest);
    const double step = NiceStep(axis.high / 2 - axis.low / 2, std::max(wanted / 2, 1));
    if (!(step > 0) || !std::isfinite(step)) return axis;
    for (double k = std::ceil(axis.low / step); k * step <= axis.high && axis.ticks.size() < 64; k += 1) {
        const double value = k * step;
        axis.ticks.push_back({value, LevelTickText(value, step, series.format)});
    }
    return axis;
}

}  // namespace wl::plot
