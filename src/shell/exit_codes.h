#pragma once

// The exit statuses of the window, on every system: 0 when the window is closed or an
// error box is answered Cancel; kExitCannotRun when the program could not start (no
// window system, a failure before the error box can be shown), or when a failure that
// no handler caught is answered OK. Users' scripts test for these.

#include <array>

namespace wl::shell {

inline constexpr int kExitCannotRun = 217;
inline constexpr std::array<int, 2> kExitStatuses = {0, kExitCannotRun};

}  // namespace wl::shell
