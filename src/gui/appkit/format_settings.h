#pragma once

#include "numtext/numtext.h"

namespace appkit {

// The process-wide number separators, read from the user's locale at start-up and read
// again when the system's settings change (the application's QEvent::LocaleChange,
// TForm::changeEvent).
class FormatSettings {
public:
    // The separators in force; the first call reads them as at start-up.
    static const wl::NumberFormat& Current();
    static void Reload(wl::LocaleRead read);

private:
    static wl::NumberFormat& Storage();
};

}  // namespace appkit
