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
struct Step {
    double value = 1;
    int factor = 1;   // 1, 2 or 5
    int decade = 0;   // the power of ten
};

Step NiceStep(double span, int wanted) {
    const double raw = span / std::max(wanted, 1);
    int decade = Decade(raw);
    // log10 rounds: the power of ten itself may lie a little above raw.
    if (std::pow(10.0, decade) > raw * (1 + 1e-12)) --decade;
    const double unit = std::pow(10.0, decade);
    for (const int factor : {1, 2, 5}) {
        if (raw <= factor * unit * (1 + 1e-12)) return {factor * unit, factor, decade};
    }
    return {std::pow(10.0, decade + 1), 1, decade + 1};
}

// An hour count in plain digits: the hour axis groups no digits, as the level axis
// groups none, so that no separator can be read as the other one.
std::string HourText(int64_t hour) { return std::to_string(hour); }

// "10" with the exponent in superscript digits.
std::string PowerOfTenText(int exponent) {
    static const char* const kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string text = "10";
    if (exponent < 0) text += "⁻";
    const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    for (const char digit : digits) text += kDigits[digit - '0'];
    return text;
}

// A linear level tick, k times a step of f times 10^d (f 1, 2 or 5), written with the
// digits that the step tells apart. The digits come from the integers k and f, never
// from the double's own expansion, so that no noise digits of the binary value appear
// ("79999999999999997..." for 8e99).
struct TickDigits {
    bool negative = false;
    std::string digits;  // without trailing zeros: the value is digits × 10^exponent
    int exponent = 0;
};

TickDigits DigitsOf(int64_t k, int factor, int decade) {
    TickDigits tick{k < 0, std::to_string((k < 0 ? -k : k) * factor), decade};
    while (tick.digits.size() > 1 && tick.digits.back() == '0') {
        tick.digits.pop_back();
        ++tick.exponent;
    }
    return tick;
}

// Fixed notation takes at most this many characters; beyond it the axis writes m·10ⁿ.
constexpr size_t kFixedLength = 8;

// In fixed notation, or empty when that would be longer than kFixedLength.
std::string FixedTickText(const TickDigits& tick, char decimalSeparator) {
    if (tick.digits == "0") return "0";
    const int length = static_cast<int>(tick.digits.size());
    std::string text = tick.negative ? "-" : "";
    if (tick.exponent >= 0) {
        if (length + tick.exponent > static_cast<int>(kFixedLength)) return {};
        text += tick.digits + std::string(static_cast<size_t>(tick.exponent), '0');
    } else if (-tick.exponent < length) {
        text += tick.digits.substr(0, static_cast<size_t>(length + tick.exponent)) + decimalSeparator +
                tick.digits.substr(static_cast<size_t>(length + tick.exponent));
    } else {
        if (2 - tick.exponent > static_cast<int>(kFixedLength)) return {};
        text += "0" + std::string(1, decimalSeparator) +
                std::string(static_cast<size_t>(-tick.exponent - length), '0') + tick.digits;
    }
    return text.size() <= kFixedLength ? text : std::string();
}

// As m·10ⁿ: the first digit, then the others after the decimal separator.
std::string ScientificTickText(const TickDigits& tick, char decimalSeparator) {
    if (tick.digits == "0") return "0";
    const int length = static_cast<int>(tick.digits.size());
    std::string text = tick.negative ? "-" : "";
    text += tick.digits.substr(0, 1);
    if (length > 1) text += decimalSeparator + tick.digits.substr(1);
    return text + "·" + PowerOfTenText(tick.exponent + length - 1);
}

}  // namespace

namespace {

// The stepped hour whose level `hour` has: itself, or in a settled rest the last stepped
// hour or, every other hour of an alternating one, the hour before it.
size_t SteppedHour(const Series& series, int64_t hour) {
    const int64_t last = static_cast<int64_t>(series.stepped.size()) - 1;
    if (hour <= last) return static_cast<size_t>(hour);
    if (series.settled == Settled::Alternating && (hour - last) % 2 != 0) return static_cast<size_t>(last - 1);
    return static_cast<size_t>(last);
}

}  // namespace

double Series::LevelAt(int64_t hour) const { return stepped[SteppedHour(*this, hour)]; }

bool Series::AboveAt(int64_t hour) const { return steppedAbove[SteppedHour(*this, hour)]; }

Series BuildSeries(const ClickInput& input, const NumberFormat& format) {
    Series series;
    series.format = format;
    series.input = input;
    ClickHours click;
    const auto stepped = [&series](int32_t, double level, bool above) {
        series.stepped.push_back(level);
        series.steppedAbove.push_back(above);
    };
    series.result = CalculateClick(input, format, {.onHour = stepped, .hours = &click});
    if (series.result.failure) series.failure = *series.result.failure;
    if (!click.read) {
        series.stepped.clear();
        series.steppedAbove.clear();
        return series;
    }
    series.read = true;
    series.threshold = click.K;
    series.stepped.insert(series.stepped.begin(), click.H);
    series.steppedAbove.insert(series.steppedAbove.begin(), false);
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

std::vector<Column> Columns(const Series& series, int count, int64_t through) {
    std::vector<Column> columns;
    if (!series.read || count < 1) return columns;
    const int64_t last = through < 0 ? series.LastLevelHour() : std::min(through, series.LastLevelHour());
    const int64_t hours = last + 1;  // hours 0 .. last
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
    if (broken && value > breakAt) {
        return kRestFrom + (1 - kRestFrom) * (value - breakAt) / (high - breakAt);
    }
    const double top = broken ? breakAt : high;
    const double scale = broken ? kBreakAt : 1.0;
    const double span = top - low;
    if (std::isfinite(span)) return scale * (value - low) / span;
    return scale * (value / 2 - low / 2) / (top / 2 - low / 2);
}

int64_t SettledFrom(const Series& series) {
    if (series.settled == Settled::No) return -1;
    const size_t last = series.stepped.size() - 1;
    const auto same = [&series](size_t a, size_t b) {
        return std::bit_cast<uint64_t>(series.stepped[a]) == std::bit_cast<uint64_t>(series.stepped[b]);
    };
    size_t from = last - 1;
    if (series.settled == Settled::Alternating && from >= 1 && same(from - 1, last)) --from;
    return static_cast<int64_t>(from);
}

Axis HourAxis(const Series& series, int wanted) {
    Axis axis;
    axis.low = 0;
    axis.high = static_cast<double>(std::max<int64_t>(series.lastHour, 1));
    // A run that settles long before its end: the hours up to a little past the
    // settling at nearly full width, the repeating rest squeezed beyond a break.
    const int64_t from = SettledFrom(series);
    double shown = axis.high;
    if (from >= 0 && !series.failingHour) {
        const double wantedEnd = std::max(1.1 * static_cast<double>(from), 10.0);
        // Rounded up in its second digit, so that it stays near 1.1 times the settling hour.
        const double unit = std::pow(10.0, Decade(wantedEnd) - 1);
        const double end = std::ceil(wantedEnd / unit) * unit;
        if (end * kShortestRest < axis.high) {
            axis.broken = true;
            axis.breakAt = shown = end;
        }
    }
    const double step = std::max(1.0, NiceStep(shown, wanted).value);
    for (double hour = 0; hour <= shown; hour += step) {
        axis.ticks.push_back({hour, HourText(static_cast<int64_t>(hour))});
    }
    // The last hour stands at the end, after the break, with what it is.
    if (axis.broken) axis.ticks.push_back({axis.high, "… до " + HourText(series.lastHour) + " ч"});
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
    const Step step = NiceStep(axis.high / 2 - axis.low / 2, std::max(wanted / 2, 1));
    if (!(step.value > 0) || !std::isfinite(step.value)) return axis;
    // Every tick in fixed notation, or every one as m·10ⁿ when one of them would be long.
    std::vector<TickDigits> digits;
    for (double k = std::ceil(axis.low / step.value); k * step.value <= axis.high && digits.size() < 64; k += 1) {
        if (std::fabs(k) > 1e17) break;  // (no range of doubles is that many steps from zero)
        axis.ticks.push_back({k * step.value, {}});
        digits.push_back(DigitsOf(static_cast<int64_t>(k), step.factor, step.decade));
    }
    const bool scientific = std::any_of(digits.begin(), digits.end(), [&series](const TickDigits& tick) {
        return FixedTickText(tick, series.format.DecimalSeparator).empty();
    });
    for (size_t i = 0; i < digits.size(); ++i) {
        axis.ticks[i].text = scientific ? ScientificTickText(digits[i], series.format.DecimalSeparator)
                                        : FixedTickText(digits[i], series.format.DecimalSeparator);
    }
    return axis;
}

}  // namespace wl::plot
