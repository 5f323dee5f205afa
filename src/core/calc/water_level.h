#pragma once

// The water-level calculation of one click of "Выполнить расчеты": a pure
// function of the four input texts and the separators.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "numtext/numtext.h"

namespace wl {

struct ClickInput {
    std::string Edit1;  // initial level, metres
    std::string Edit2;  // rise per hour, percent
    std::string Edit3;  // hours
    std::string Edit4;  // threshold, metres
};

struct ClickResult {
    std::optional<std::string> Label10;  // new text, or none: unchanged
    std::optional<std::string> Label12;  // new text, or none: unchanged
    std::optional<std::string> Failure;  // the failure's message, or none
};

// The whole click, answered without stepping hours that cannot change the result.
ClickResult CalculateClick(const ClickInput& input, const NumberFormat& format);

// The same click stepping every hour; `onHour` (if set) sees each completed hour:
// its number, the level stored after it and whether that level is above the threshold.
using HourObserver = std::function<void(int32_t hour, double level, bool above)>;
ClickResult CalculateClickStepped(const ClickInput& input, const NumberFormat& format,
                                  const HourObserver& onHour = {});

// The hours of a click on the stored numbers, below the texts.

enum class HourFailure : uint8_t {
    None,
    Overflow,  // the hour's level is beyond the double range
    Invalid,   // an invalid operation in the hour's step or its threshold test
};

// How the hours of a click ended, in descriptive names; inside the hours the
// calculation's own variables keep their one-letter names (H, K, P, N, I, J).
struct HoursOutcome {
    double level = 0;    // H when the hours end: after the last hour (the initial
                         // level when no hour ran); after a failure, what the failing
                         // hour left in it (the previous level, or the NaN that failed
                         // the threshold test)
    int32_t firstAbove = 0;  // J: the first hour whose level is above the threshold, or 0
    int32_t completed = 0;  // hours run to their end, threshold test included
    HourFailure failure = HourFailure::None;  // in hour `completed` + 1
    int32_t settledAt = 0;  // the hour whose level showed that the rest repeats (a fixed
                            // point, or a level that is the exact negative of the one
                            // before it); 0 when no hour was left to settle
};

// One hour's step: H + (P x H) / 100 in extended precision, stored as a double.
// Sets `flags` on an invalid operation or when the level leaves the double range.
double StepHour(double H, int32_t P, FpFlags& flags);

// Hours 1 .. N from the level H against the threshold K with the rise P, settling
// the rest of the hours at once when the level reaches a fixed point or a two-hour
// cycle of a level and its exact negative.
HoursOutcome SimulateHours(double H, double K, int32_t P, int32_t N);
// The same, stepping every hour and showing each completed one to `onHour`.
HoursOutcome SimulateHoursStepped(double H, double K, int32_t P, int32_t N,
                                  const HourObserver& onHour = {});

// The click as CalculateClick answers it, with what a picture of its hours needs:
// the stored numbers and the outcome of the hours; `onHour` (if set) sees every hour
// that is stepped, that is hours 1 .. `settledAt` of a settled run.
struct ClickHours {
    ClickResult result;
    bool read = false;  // the four texts were read into the numbers below
    double H = 0;       // the initial level
    double K = 0;
    int32_t P = 0;
    int32_t N = 0;
    HoursOutcome hours;
};
ClickHours CalculateClickHours(const ClickInput& input, const NumberFormat& format,
                               const HourObserver& onHour = {});

// The two result texts.
std::string ThresholdText(int32_t J, const std::string& thresholdText);   // Label12
std::string LevelText(const std::string& hoursText, double H, const NumberFormat& format);  // Label10

}  // namespace wl
