/*
 * Keeps one number format for the process, loaded on first use; Reload overwrites it in place, so
 * references from Current stay valid.
 */
#include "format_settings.h"

namespace wl::shell {

wl::NumberFormat& FormatSettings::Storage() {
    static wl::NumberFormat format = wl::LoadNumberFormat(wl::LocaleRead::StartUp);
    return format;
}

const wl::NumberFormat& FormatSettings::Current() { return Storage(); }

void FormatSettings::Reload(wl::LocaleRead read) { Storage() = wl::LoadNumberFormat(read); }

}  // namespace wl::shell
