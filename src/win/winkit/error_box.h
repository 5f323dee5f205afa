#pragma once

#include <windows.h>

#include <string>

namespace winkit {

// The box that reports one failure, modal over `owner`: the system's task dialog with
// `title`, the error icon, `text` (the box's text, wl::shell::BoxText) and the buttons
// "&OK" and "Cancel" in this order; OK is the default, Escape and the close box answer
// Cancel. True for OK.
bool ShowErrorBox(HWND owner, const std::wstring& title, const std::wstring& text);

}  // namespace winkit
