// The separators of the user's locale on Windows, read through the Windows locale
// interface: at start-up the user's default locale becomes the thread's locale and
// the separators are read as UTF-16 text; after a settings change they are read
// again from that thread locale through the 8-bit interface, byte by byte as the
// system's ANSI code page spells them.

#include <windows.h>

#include <cstring>
#include <string>

#include "numtext/numtext.h"
#include "numtext/separator_rule.h"

namespace wl {
namespace {

// The first character of the setting as UTF-16 text, when it is ASCII. The setting
// may have any length; an empty one, a failed lookup and a non-ASCII first
// character (a surrogate included) do not count.
bool FirstAsciiCharacter(LCID locale, LCTYPE item, char& out) {
    const int needed = GetLocaleInfoW(locale, item, nullptr, 0);
    if (needed <= 1) return false;
    std::wstring text(static_cast<size_t>(needed), L'\0');
    if (GetLocaleInfoW(locale, item, text.data(), needed) <= 1) return false;
    return StartUpSeparator(static_cast<uint32_t>(text[0]), out);
}

// Room for three bytes and the terminating NUL: a setting that the ANSI code page
// spells in more than three bytes does not fit, the lookup fails, and the default
// stays.
constexpr int kEightBitBuffer = 4;

// The first byte of the setting in the system's ANSI code page. An empty setting
// does not count either: the byte there is the terminating NUL, no separator.
bool FirstByte(LCID locale, LCTYPE item, char& out) {
    char buffer[kEightBitBuffer] = {};
    if (GetLocaleInfoA(locale, item | LOCALE_USE_CP_ACP, buffer, kEightBitBuffer) <= 1) return false;
    return EightBitSeparator(std::string_view(buffer, std::strlen(buffer)), out);
}

NumberFormat Read(LCID locale, LocaleRead read) {
    NumberFormat format;
    char c = 0;
    if (read == LocaleRead::EightBit) {
        if (FirstByte(locale, LOCALE_SDECIMAL, c)) format.DecimalSeparator = c;
        if (FirstByte(locale, LOCALE_STHOUSAND, c)) format.ThousandSeparator = c;
    } else {
        if (FirstAsciiCharacter(locale, LOCALE_SDECIMAL, c)) format.DecimalSeparator = c;
        if (FirstAsciiCharacter(locale, LOCALE_STHOUSAND, c)) format.ThousandSeparator = c;
    }
    return format;
}

}  // namespace

// `localeName` is a locale name such as "ru-RU"; "" or none means the user's
// locale, read through the thread locale as above. A name that Windows does not
// know gives the defaults.
NumberFormat LoadNumberFormatFrom(const char* localeName, LocaleRead read) {
    if (localeName == nullptr || localeName[0] == '\0') return LoadNumberFormat(read);
    const std::string name = localeName;
    const std::wstring wide(name.begin(), name.end());
    for (const char ch : name) {
        if (static_cast<unsigned char>(ch) >= 0x80) return NumberFormat{};
    }
    const LCID locale = LocaleNameToLCID(wide.c_str(), 0);
    if (locale == 0) return NumberFormat{};
    return Read(locale, read);
}

NumberFormat LoadNumberFormat(LocaleRead read) {
    // The start-up read makes the user's default locale the thread's locale; every
    // later read, the one after a settings change included, uses the thread locale.
    if (read == LocaleRead::StartUp) SetThreadLocale(GetUserDefaultLCID());
    return Read(GetThreadLocale(), read);
}

}  // namespace wl
