#include "button.h"

#include <commctrl.h>

namespace winkit {

void TButton::Click() {
    if (OnClick) OnClick();
}

// The form has no default button of its own; as in the system's dialogs, the push
// button with the focus is drawn as the default one, Enter's button.
LRESULT CALLBACK TButton::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR) {
    switch (message) {
        case WM_SETFOCUS: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            SendMessageW(window, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            return result;
        }
        case WM_KILLFOCUS:
            SendMessageW(window, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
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
