/*
 * Each conversion calls the system twice: once without a buffer to learn the length, then again to
 * fill a string of exactly that length.
 */
#include "utf16.h"

#ifdef _WIN32

#include <windows.h>

namespace wl::platform {

std::wstring Wide(std::string_view text) {
    // The system call fails on a length of zero, so empty text is answered here.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), needed);
    return wide;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The length is passed explicitly, so no terminator is needed or counted: the single unit of
    // "é" gives 2.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string utf8(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

}  // namespace wl::platform

#endif
