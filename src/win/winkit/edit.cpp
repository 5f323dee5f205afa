#include "edit.h"

#include <commctrl.h>

#include "keys.h"
#include "text.h"

namespace winkit {

std::string TEdit::Text() const { return Utf8(WindowText(handle_)); }

void TEdit::SelectAll() {
    SendMessageW(handle_, EM_SETSEL, 0, -1);
    entered_ = true;
}

// The whole-text selection on entry: on receiving the focus other than by a press of
// the left mouse button, on the first release of that button in the box, and on Enter
// (FormKeyboard); losing the focus clears the entry flag.
LRESULT CALLBACK TEdit::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
    auto* edit = reinterpret_cast<TEdit*>(data);
    switch (message) {
        case WM_SETFOCUS: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            if (!Held(VK_LBUTTON)) edit->SelectAll();
            return result;
        }
        case WM_LBUTTONUP: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            if (!edit->entered_ && GetFocus() == window) edit->SelectAll();
            return result;
        }
        case WM_KILLFOCUS:
            edit->entered_ = false;
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, Procedure, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace winkit
