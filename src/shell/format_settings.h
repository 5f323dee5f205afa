#pragma once

#include "numtext/numtext.h"

namespace wl::shell {

// The process-wide number separators, read from the user's locale at start-up and read
// again when the system's settings change (the window's locale change on Linux, the
// WM_SETTINGCHANGE broadcast on Windows), by the rule for a change unless told otherwise.
class FormatSettings {
public:
    // The separators in force; the first call reads them as at start-up.
    static const wl::NumberFormat& Current();
    static void Reload(wl::LocaleRead read = wl::LocaleRead::EightBit);

private:
    static wl::NumberFormat& Storage();
};

}  // namespace wl::shell
