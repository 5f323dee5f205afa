#pragma once

// The conversions between texts and numbers: levels (doubles, read through the
// extended format) under the user's separators, and counts (32-bit integers).
// Every text is UTF-8. Refused texts raise wl::Failure with the message the user
// sees: the text in straight double quotes, then " is an invalid float" or
// " is an invalid integer".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arith/extended.h"
#include "failure.h"

namespace wl {

struct NumberFormat {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};

// How the separators are read from the user's numeric locale.
enum class LocaleRead {
    StartUp,    // decoded into characters; only an ASCII first character counts
    EightBit,   // the first byte as the locale spells it (after a settings change)
};

// Reads the separators of the user's numeric locale: on POSIX systems the locale of
// LC_ALL, else LC_NUMERIC, else LANG; on Windows the user's default locale, which
// the start-up read makes the thread's locale and the re-read after a settings
// change reads again (number_format_win.cpp). Where the locale cannot be loaded or
// a setting does not qualify, the defaults "." and "," stay.
NumberFormat LoadNumberFormat(LocaleRead read = LocaleRead::StartUp);
// The same for a named locale ("" = the user's, as above): a POSIX locale name, or
// on Windows a locale name such as "ru-RU".
NumberFormat LoadNumberFormatFrom(const char* localeName, LocaleRead read);

// The longest number text, in bytes: a longer level text (after trimming) or count
// text is refused, and a level whose fixed layout would be longer is written in the
// exponential layout instead. Kept at 255 so that the program accepts and writes
// exactly the texts its users already have.
inline constexpr size_t kMaxNumberText = 255;

Extended TextToLevel(std::string_view text, const NumberFormat& format);
int32_t TextToCount(std::string_view text);
std::string CountToText(int32_t count);
// Fixed notation with `decimals` (0 .. 18) digits after the decimal separator.
std::string LevelToText(double level, int decimals, const NumberFormat& format);

}  // namespace wl
