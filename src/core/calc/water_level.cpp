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

template <typename Simulate>
ClickResult RunClick(const ClickInput& input, const NumberFormat& format, const Simulate& simulate) {
    ClickResult result;
    try {
        const double H = StoreLevel(TextToLevel(input.Edit1, format));
        const double K = StoreLevel(TextToLevel(input.Edit4, format));
        const int32_t N = TextToCount(input.Edit3);
        const int32_t P = TextToCount(input.Edit2);
        const HoursOutcome hours = simulate(H, K, P, N);
        // Label12 belongs to the hours and Label10 comes after them, so a click that
        // fails in an hour still shows the threshold line of the hours before it and
        // leaves the level line as it was: kept so that results match the texts users
        // already have.
        if (hours.completed >= 1) result.Label12 = ThresholdText(hours.firstAbove, input.Edit4);
        if (hours.failure != HourFailure::None) {
            result.Failure = FailureMessage(hours.failure);
            return result;
        }
        result.Label10 = LevelText(input.Edit3, hours.level, format);
    } catch (const Failure& failure) {
        result.Failure = failure.Message();
    }
    return result;
}

}  // namespace

double StepHour(double H, int32_t P, FpFlags& flags) { return PercentStep(P)(H, flags); }

HoursOutcome SimulateHours(double H, double K, int32_t P, int32_t N) {
    return RunHours<true>(H, K, P, N, NoObserver{});
}

HoursOutcome SimulateHoursStepped(double H, double K, int32_t P, int32_t N, const HourObserver& onHour) {
    if (!onHour) return RunHours<false>(H, K, P, N, NoObserver{});
    return RunHours<false>(H, K, P, N, onHour);
}

std::string ThresholdText(int32_t J, const std::string& thresholdText) {
    std::string text = CountToText(J);
    text += kAboveText;
    text += thresholdText;
    text += kMetreText;
    return text;
}

std::string LevelText(const std::string& hoursText, double H, const NumberFormat& format) {
    std::string text = hoursText;
    text += kReachesText;
    text += LevelToText(H, 2, format);
    text += kMetresText;
    return text;
}

ClickResult CalculateClick(const ClickInput& input, const NumberFormat& format) {
    return RunClick(input, format, [](double H, double K, int32_t P, int32_t N) {
        return SimulateHours(H, K, P, N);
    });
}

ClickHours CalculateClickHours(const ClickInput& input, const NumberFormat& format,
                               const HourObserver& onHour) {
    ClickHours click;
    click.result = RunClick(input, format, [&](double H, double K, int32_t P, int32_t N) {
        click.read = true;
        click.H = H;
        click.K = K;
        click.P = P;
        click.N = N;
        click.hours = onHour ? RunHours<true>(H, K, P, N, onHour) : RunHours<true>(H, K, P, N, NoObserver{});
        return click.hours;
    });
    return click;
}

ClickResult CalculateClickStepped(const ClickInput& input, const NumberFormat& format,
                                  const HourObserver& onHour) {
    return RunClick(input, format, [&onHour](double H, double K, int32_t P, int32_t N) {
        return SimulateHoursStepped(H, K, P, N, onHour);
    });
}

}  // namespace wl
