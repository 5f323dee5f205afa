#pragma once

// Which separator a setting of the user's locale gives, by the rule of each read
// (LocaleRead): the one rule of every locale reader, the page's included.

#include <cstdint>
#include <string_view>

#include "numtext/numtext.h"

namespace wl {

// At start-up: the setting's first character, decoded, when it is ASCII (not NUL).
inline bool StartUpSeparator(uint32_t firstCharacter, char& out) {
    if (firstCharacter == 0 || firstCharacter >= 0x80) return false;
    out = static_cast<char>(firstCharacter);
    return true;
}

// After a settings change: the first byte of the setting as the locale spells it, when
// the setting has one to three bytes. A setting is read into room for three bytes after
// a change, and a longer one leaves the default: kept so that the separators after a
// change stay the ones users of the program already get.
inline bool EightBitSeparator(std::string_view setting, char& out) {
    if (setting.empty() || setting.size() > 3) return false;
    out = setting[0];
    return true;
}

// A setting spelled in UTF-8, by the rule of `read`: a first byte below 0x80 is an ASCII
// character, any other begins one that is not.
inline bool SeparatorFromUtf8(std::string_view setting, LocaleRead read, char& out) {
    if (read == LocaleRead::EightBit) return EightBitSeparator(setting, out);
    return !setting.empty() && StartUpSeparator(static_cast<unsigned char>(setting[0]), out);
}

}  // namespace wl
