#pragma once

#include "numtext/numtext.h"

namespace winkit {

// The process-wide number separators, read from the user's locale at start-up and read
// again when the system broadcasts a change of its settings (WM_SETTINGCHANGE).
class FormatSettings {
public:
    // The separators in force; the first call reads them as at start-up.
    static const wl::NumberFormat& Current();
    static void Reload();

private:
    static wl::NumberFormat& Storage();
};

}  // namespace winkit
