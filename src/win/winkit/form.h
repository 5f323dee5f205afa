#pragma once

// Forms on the Windows user interface, built from their stored layout: a top-level
// window with the system's message font, labels that take the size of their text, the
// system's single-line edit control and push button, and the keyboard handling of a
// form (tab order, Enter, arrow keys on the button).

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "failure_guard.h"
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

class TControl {
public:
    virtual ~TControl() = default;
    HWND Handle() const { return handle_; }
    const std::string& Name() const { return name_; }

protected:
    friend class TForm;
    HWND handle_ = nullptr;
    std::string name_;
};

// Painted on the window's surface as one line of plain text ("&" is no access key).
class TLabel : public TControl {
public:
    std::string Caption() const;
    // Replaces the text; the label takes the size of the new text at once.
    void SetCaption(const std::string& caption);
    void FitToText();
    // Tells assistive technologies that the label's text is to be read again: the label
    // is a polite live region, and its change is announced (also when the text is the same).
    void Announce();

private:
    bool live_ = false;
};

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

class TButton : public TControl {
public:
    std::function<void()> OnClick;

private:
    friend class TForm;
    static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
};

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
    void Click(TButton* button);
    TControl* ControlOf(HWND handle) const;
    TControl* ControlOf(const std::string& name) const;
    // The next control of the tab order after `from` (backwards: before it), wrapping.
    HWND NextInTabOrder(HWND from, bool backwards) const;

    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    FormHost host_;
    FormLayout layout_;
    std::vector<std::unique_ptr<TControl>> controls_;
    std::vector<HWND> tabOrder_;
    HWND focus_ = nullptr;          // the control that had the focus when the window was left
    HWND enterPressedOn_ = nullptr;  // where Enter went down, until it is released
    bool enterModified_ = false;     // Shift, Ctrl or Alt held when Enter went down
    std::map<std::string, std::function<bool(TControl*)>> fields_;
    std::map<std::string, std::function<void(TControl*)>> handlers_;
};

}  // namespace winkit
