#pragma once

// The program's top-level windows: the class they are made of and the icon they show.

#include <windows.h>

namespace winkit {

// The application icon MAINICON, in the system's size for icons or for small ones.
HICON ApplicationIcon(bool small);
// A class of the program's top-level windows, which have no icon of their own but the
// application's; true when it is registered (also when it already was).
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background = nullptr);

}  // namespace winkit
