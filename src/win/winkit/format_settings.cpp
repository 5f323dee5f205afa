#include "format_settings.h"

namespace winkit {

wl::NumberFormat& FormatSettings::Storage() {
    static wl::NumberFormat format = wl::LoadNumberFormat(wl::LocaleRead::StartUp);
    return format;
}

const wl::NumberFormat& FormatSettings::Current() { return Storage(); }

void FormatSettings::Reload() { Storage() = wl::LoadNumberFormat(wl::LocaleRead::EightBit); }

}  // namespace winkit
