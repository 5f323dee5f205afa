#pragma once

// Forms on the Windows user interface, built from their stored layout: a top-level
// window with the system's message font and its controls, labels that take the size of
// their text (label.h), the system's single-line edit control (edit.h) and push button
// (button.h), with the keyboard handling of a form (keyboard.h: tab order, Enter, arrow
// keys on the button) and its labels painted by the form (painting.h).

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "button.h"
#include "control.h"
#include "edit.h"
#include "failure_guard.h"
#include "keyboard.h"
#include "label.h"
#include "layout.h"

namespace winkit {

class TForm;

// What a form is handed by the program it belongs to: the guard its bound handlers are
// called under, the owner of its window, and what minimising it (true: taken care of)
// and its end mean to the program.
struct FormHost {
    wl::shell::FailureGuard* guard = nullptr;
    HWND owner = nullptr;
    std::function<bool(TForm* form)> minimizing;
    std::function<void(TForm* form)> destroyed;
};

// While it is true, a form whose class has no stored layout cannot be created.
extern bool RequireDerivedFormResource;

class TForm {
public:
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // Builds the form, hidden, from the stored layout of `className`, for `host` (whose
    // guard is set).
    void Build(const std::string& className, const FormHost& host);
    // Shows the window at its designed place and gives the first tab stop the focus.
    void Show();
    HWND Handle() const { return handle_; }
    // The keyboard handling of the form for a message of the event loop, before it is
    // translated; true when the form took the message.
    bool PreTranslate(const MSG& message);

protected:
    // Open to binding by name from the stored layout.
    template <class Control>
    void Publish(const std::string& name, Control*& field) {
        fields_[name] = [&field](TControl* control) {
            field = dynamic_cast<Control*>(control);
            return field != nullptr;
        };
    }
    template <class Form>
    void Publish(const std::string& name, void (Form::*handler)(TControl* Sender)) {
        handlers_[name] = [this, handler](TControl* sender) { (static_cast<Form*>(this)->*handler)(sender); };
    }

private:
    static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    TControl* ControlOf(HWND handle) const;
    TControl* ControlOf(const std::string& name) const;

    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    FormHost host_;
    FormLayout layout_;
    std::vector<std::unique_ptr<TControl>> controls_;
    HWND focus_ = nullptr;          // the control that had the focus when the window was left
    FormKeyboard keyboard_;
    std::map<std::string, std::function<bool(TControl*)>> fields_;
    std::map<std::string, std::function<void(TControl*)>> handlers_;
};

}  // namespace winkit
