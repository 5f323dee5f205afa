#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace winkit {

// The box text for a failure's message (UTF-8): the message with a full stop appended
// unless it is empty or ends with one, then the two fixed lines; every line break CR LF.
std::wstring BoxText(std::string_view message);

// The box that reports one failure, modal over `owner`: the system's task dialog with
// `title`, the error icon, `text` and the buttons "&OK" and "Cancel" in this order; OK
// is the default, Escape and the close box answer Cancel. True for OK.
bool ShowErrorBox(HWND owner, const std::wstring& title, const std::wstring& text);

}  // namespace winkit
