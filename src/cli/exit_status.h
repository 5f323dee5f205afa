#pragma once

// The exit statuses of waterlevel-calc.

#include <array>

namespace wl::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;        // the click failed
inline constexpr int kExitInvalidInput = 2;   // --batch: some lines were not clicks
inline constexpr int kExitUsage = 64;         // the command line is wrong
inline constexpr int kExitUnavailable = 69;   // --plot: the plot module cannot be loaded
inline constexpr int kExitCantCreate = 73;    // --plot: the picture cannot be written
inline constexpr int kExitIoError = 74;       // the output could not be written, or the input not read
// Every exit status of the program, in the order --help and the manual page list them.
inline constexpr std::array<int, 7> kExitStatuses = {kExitOk,          kExitFailure,    kExitInvalidInput, kExitUsage,
                                                     kExitUnavailable, kExitCantCreate, kExitIoError};

}  // namespace wl::cli
