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

}  // namespace wl
