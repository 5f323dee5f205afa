// The separators of the user's numeric locale, read through POSIX locale objects:
// the process's global locale is never consulted or changed.

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "numtext/numtext.h"
#include "numtext/separator_rule.h"

namespace wl {
namespace {

bool IsAsciiCompatibleCodeset(const char* codeset) {
    // For these every byte below 0x80 is that ASCII character and no byte at or
    // above 0x80 begins one; other codesets are decoded through iconv.
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
           std::strncmp(codeset, "ISO-8859-", 9) == 0;
}

// The first character of `setting`, decoded from `codeset`, by the start-up rule.
// Returns false for an empty setting, a non-ASCII first character or bytes that
// do not decode.
bool FirstAsciiCharacter(const char* setting, const char* codeset, char& out) {
    if (setting == nullptr || setting[0] == '\0') return false;
    const auto first = static_cast<unsigned char>(setting[0]);
    if (codeset == nullptr || codeset[0] == '\0' || IsAsciiCompatibleCodeset(codeset))
        return StartUpSeparator(first, out);

    iconv_t cd = iconv_open("UTF-32LE", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // The codeset cannot be decoded here; a byte below 0x80 is ASCII in every
        // codeset a locale may use.
        return StartUpSeparator(first, out);
    }
    char input[64];
    const size_t length = std::strlen(setting);
    const size_t take = length < sizeof input ? length : sizeof input;
    std::memcpy(input, setting, take);
    char* in = input;
    size_t inLeft = take;
    unsigned char unit[4] = {0, 0, 0, 0};
    char* outPtr = reinterpret_cast<char*>(unit);
    size_t outLeft = sizeof unit;
    // Room for one character only: the conversion stops after the first (E2BIG).
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = result == static_cast<size_t>(-1) ? errno : 0;
    iconv_close(cd);
    if (outLeft != 0) return false;   // nothing decoded
    if (error != 0 && error != E2BIG) return false;
    const uint32_t code = static_cast<uint32_t>(unit[0]) | static_cast<uint32_t>(unit[1]) << 8 |
                          static_cast<uint32_t>(unit[2]) << 16 | static_cast<uint32_t>(unit[3]) << 24;
    return StartUpSeparator(code, out);
}

}  // namespace

NumberFormat LoadNumberFormatFrom(const char* localeName, LocaleRead read) {
    NumberFormat format;
    locale_t locale = newlocale(LC_NUMERIC_MASK, localeName != nullptr ? localeName : "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return format;

    const char* decimal = nl_langinfo_l(RADIXCHAR, locale);
    const char* thousand = nl_langinfo_l(THOUSEP, locale);
    char c = 0;
    if (read == LocaleRead::EightBit) {
        if (decimal != nullptr && EightBitSeparator(decimal, c)) format.DecimalSeparator = c;
        if (thousand != nullptr && EightBitSeparator(thousand, c)) format.ThousandSeparator = c;
    } else {
        // The strings of the numeric category are spelled in its own codeset.
        const char* codeset = nl_langinfo_l(_NL_NUMERIC_CODESET, locale);
        if (FirstAsciiCharacter(decimal, codeset, c)) format.DecimalSeparator = c;
        if (FirstAsciiCharacter(thousand, codeset, c)) format.ThousandSeparator = c;
    }
    freelocale(locale);
    return format;
}

NumberFormat LoadNumberFormat(LocaleRead read) { return LoadNumberFormatFrom("", read); }

}  // namespace wl
