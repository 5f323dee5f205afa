#pragma once

// The water-level calculation of one click of "Выполнить расчеты": a pure
// function of the four input texts and the separators, behind one door,
// CalculateClick, which every front end goes through.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "numtext/numtext.h"

namespace wl {

// The four texts as typed; the window binds them to Edit1 .. Edit4.
struct ClickInput {
    std::string level;      // Edit1: the initial level, metres
    std::string rise;       // Edit2: the rise per hour, percent
    std::string hours;      // Edit3: the count of hours
    std::string threshold;  // Edit4: the threshold, metres
};

// What the click writes; the window binds the two texts to Label10 and Label12.
struct ClickResult {
    std::optional<std::string> levelText;      // Label10's new text, or none: unchanged
    std::optional<std::string> thresholdText;  // Label12's new text, or none: unchanged
    std::optional<std::string> failure;        // the failure's message, or none
};

// Sees each completed hour: its number, the level stored after it and whether that
// level is above the threshold.
using HourObserver = std::function<void(int32_t hour, double level, bool above)>;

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

// The stored numbers of a click and how its hours ended: what a picture of them needs.
struct ClickHours {
    bool read = false;  // the four texts were read into the numbers below
    double H = 0;       // the initial level
    double K = 0;
    int32_t P = 0;
    int32_t N = 0;
    HoursOutcome hours;
};

// What a front end may ask of a click beyond its result. Without any of them the
// click is answered as the window answers it, and as fast.
struct ClickOptions {
    // Sees every hour that is stepped: with the shortcut, hours 1 .. `settledAt` of a
    // settled run; with `everyHour`, all of them.
    HourObserver onHour = {};
    // Steps every hour instead of settling the rest of the hours at once when the level
    // reaches a fixed point or a two-hour cycle of a level and its exact negative.
    bool everyHour = false;
    // Where to put the stored numbers and the outcome of the hours, if set.
    ClickHours* hours = nullptr;
};

// The whole click: the texts read into H, K, N and P (in this order, the first
// refused one failing the click), hours 1 .. N, and the two result texts.
ClickResult CalculateClick(const ClickInput& input, const NumberFormat& format, const ClickOptions& options = {});

// The two result texts.
std::string ThresholdText(int32_t J, const std::string& thresholdText);   // Label12
std::string LevelText(const std::string& hoursText, double H, const NumberFormat& format);  // Label10

// The result as two lines, as the window shows it read across: "За " and Label10's
// text, "Через " and Label12's, each "неизвестно" (the label's text at start) where
// the click left its label unchanged.
std::array<std::string, 2> ResultLines(const ClickResult& result);

}  // namespace wl
