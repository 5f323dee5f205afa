#include "calc/water_level.h"

#include <bit>

#include "failure.h"

namespace wl {

namespace {

constexpr uint64_t kSignBit = uint64_t{1} << 63;

const char* const kAboveText = " ч уровень превысит ";
const char* const kMetreText = " м";
const char* const kReachesText = " ч уровень составит ";
const char* const kMetresText = " метров";
const char* const kLevelLineStart = "За ";
const char* const kThresholdLineStart = "Через ";
const char* const kUnknownText = "неизвестно";   // a label's text at start

// Stores an extended value into a level variable: rounds it to a double, and
// fails where it lies beyond the double range.
double StoreLevel(const Extended& value) {
    FpFlags flags;
    const double level = ToDouble(value, flags);
    if (flags.invalid) throw Failure(kInvalidOperationMessage);
    if (flags.overflow) throw Failure(kOverflowMessage);
    return level;
}

struct NoObserver {
    void operator()(int32_t, double, bool) const {}
};

// The outcome of hours that ended in a failure after `completed` hours.
HoursOutcome Failed(HourFailure failure, double H, int32_t J, int32_t completed) {
    HoursOutcome out;
    out.level = H;
    out.firstAbove = J;
    out.completed = completed;
    out.failure = failure;
    return out;
}

// The loop of hours. With `Settle`, a level that comes back bit for bit after one
// hour (a fixed point) or after two hours as its own exact negative (the map of an
// hour is odd for a nonzero level) ends the stepping: every later hour repeats
// steps and threshold tests that have already been made without a failure, so J
// stays, and the last level follows from the parity of the hours left.
template <bool Settle, typename Observer>
HoursOutcome RunHours(double H, double K, int32_t P, int32_t N, const Observer& onHour) {
    HoursOutcome out;
    int32_t J = 0;
    // One hour's step: H + (P x H) / 100, each operation rounded to the 64-bit
    // significand, the sum stored as a double.
    const PercentStep step(P);
    for (int32_t I = 1; I <= N; ++I) {
        FpFlags flags;
        const double next = step(H, flags);
        if (flags.invalid || flags.overflow) {
            return Failed(flags.invalid ? HourFailure::Invalid : HourFailure::Overflow, H, J, I - 1);
        }
        const double previous = H;
        H = next;
        const bool above = GreaterThan(H, K, flags);
        if (flags.invalid) return Failed(HourFailure::Invalid, H, J, I - 1);
        if (above && J == 0) J = I;
        onHour(I, H, above);
        if constexpr (Settle) {
            const uint64_t now = std::bit_cast<uint64_t>(H);
            const uint64_t before = std::bit_cast<uint64_t>(previous);
            if (now == before) {  // every later hour gives this level again
                if (I < N) out.settledAt = I;
                break;
            }
            // A level and its exact negative, both already tested (so not the
            // initial level): the levels alternate for the rest of the hours.
            if (I >= 2 && now == (before ^ kSignBit) && (now & ~kSignBit) != 0) {
                if ((N - I) % 2 != 0) H = previous;
                if (I < N) out.settledAt = I;
                break;
            }
        }
        if (I == N) break;  // N may be the largest count
    }
    out.level = H;
    out.firstAbove = J;
    out.completed = N < 1 ? 0 : N;
    return out;
}

const char* FailureMessage(HourFailure failure) {
    return failure == HourFailure::Overflow ? kOverflowMessage : kInvalidOperationMessage;
}

// The hours, with the observer where there is one: without it, as in the window's
// click, the loop has nothing to call.
template <bool Settle>
HoursOutcome RunHoursFor(double H, double K, int32_t P, int32_t N, const HourObserver& onHour) {
    if (!onHour) return RunHours<Settle>(H, K, P, N, NoObserver{});
    return RunHours<Settle>(H, K, P, N, onHour);
}

}  // namespace

// The room of each text is made at once: in the batch mode, growing them was a
// tenth of the time of a quick click.
std::string ThresholdText(int32_t J, const std::string& thresholdText) {
    std::string text;
    text.reserve(11 + std::char_traits<char>::length(kAboveText) + thresholdText.size() +
                 std::char_traits<char>::length(kMetreText));
    text += CountToText(J);
    text += kAboveText;
    text += thresholdText;
    text += kMetreText;
    return text;
}

std::string LevelText(const std::string& hoursText, double H, const NumberFormat& format) {
    const std::string number = LevelToText(H, 2, format);
    std::string text;
    text.reserve(hoursText.size() + std::char_traits<char>::length(kReachesText) + number.size() +
                 std::char_traits<char>::length(kMetresText));
    text += hoursText;
    text += kReachesText;
    text += number;
    text += kMetresText;
    return text;
}

ClickResult CalculateClick(const ClickInput& input, const NumberFormat& format, const ClickOptions& options) {
    if (options.hours != nullptr) *options.hours = ClickHours{};
    ClickResult result;
    try {
        const double H = StoreLevel(TextToLevel(input.level, format));
        const double K = StoreLevel(TextToLevel(input.threshold, format));
        const int32_t N = TextToCount(input.hours);
        const int32_t P = TextToCount(input.rise);
        const HoursOutcome hours = options.everyHour ? RunHoursFor<false>(H, K, P, N, options.onHour)
                                                     : RunHoursFor<true>(H, K, P, N, options.onHour);
        if (options.hours != nullptr) *options.hours = ClickHours{true, H, K, P, N, hours};
        // Label12 belongs to the hours and Label10 comes after them, so a click that
        // fails in an hour still shows the threshold line of the hours before it and
        // leaves the level line as it was: kept so that results match the texts users
        // already have.
        if (hours.completed >= 1) result.thresholdText = ThresholdText(hours.firstAbove, input.threshold);
        if (hours.failure != HourFailure::None) {
            result.failure = FailureMessage(hours.failure);
            return result;
        }
        result.levelText = LevelText(input.hours, hours.level, format);
    } catch (const Failure& failure) {
        result.failure = failure.Message();
    }
    return result;
}

std::array<std::string, 2> ResultLines(const ClickResult& result) {
    return {kLevelLineStart + result.levelText.value_or(kUnknownText),
            kThresholdLineStart + result.thresholdText.value_or(kUnknownText)};
}

}  // namespace wl
