#pragma once

// Texts between the program's UTF-8 and the UTF-16 of the Windows interface.

#include <windows.h>

#include <string>

#include "utf16.h"

namespace winkit {

// The program's UTF-8 and the system's UTF-16, converted once for every face.
using wl::platform::Utf8;
using wl::platform::Wide;

// The whole text of a window or control, as WM_GETTEXT gives it.
inline std::wstring WindowText(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got));
    return text;
}

}  // namespace winkit
