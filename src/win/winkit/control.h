#pragma once

// What every control of a form has: its window, and the name that the stored layout
// gives it.

#include <windows.h>

#include <string>

namespace winkit {

class TForm;

class TControl {
public:
    virtual ~TControl() = default;
    HWND Handle() const { return handle_; }

protected:
    friend class TForm;
    HWND handle_ = nullptr;
    std::string name_;
};

}  // namespace winkit
