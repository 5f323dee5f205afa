#pragma once

// The system's single-line edit control, which selects its whole text when it is entered.

#include <windows.h>

#include <string>

#include "control.h"

namespace winkit {

class TEdit : public TControl {
public:
    std::string Text() const;
    // Selects the whole text and records that it has been selected since the box got
    // the focus (the entry flag).
    void SelectAll();

private:
    friend class TForm;
    static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    bool entered_ = false;
};

}  // namespace winkit
