#pragma once

// The system's push button, drawn as the default one while it has the focus.

#include <windows.h>

#include <functional>

#include "control.h"

namespace winkit {

class TButton : public TControl {
public:
    std::function<void()> OnClick;
    // Calls OnClick, if it is set: a click of the mouse, Space or Enter (FormKeyboard).
    void Click();

private:
    friend class TForm;
    static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
};

}  // namespace winkit
