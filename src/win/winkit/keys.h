#pragma once

// The keys and mouse buttons held down now, as the system's input state has them.

#include <windows.h>

namespace winkit {

inline bool Held(int key) { return GetKeyState(key) < 0; }
// Whether Shift, Ctrl or Alt is held down.
inline bool Modifiers() { return Held(VK_SHIFT) || Held(VK_CONTROL) || Held(VK_MENU); }

}  // namespace winkit
