#pragma once

// Texts between the program's UTF-8 and the UTF-16 of the Windows interface (Windows
// builds only).

#ifdef _WIN32

#include <string>
#include <string_view>

namespace wl::platform {

// Bytes that are no UTF-8 become U+FFFD; a NUL is kept as a character.
std::wstring Wide(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view text);

}  // namespace wl::platform

#endif
