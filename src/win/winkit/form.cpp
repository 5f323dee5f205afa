#include "form.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "failure.h"
#include "failure_text.h"
#include "format_settings.h"
#include "painting.h"
#include "text.h"
#include "window_class.h"

namespace winkit {

bool RequireDerivedFormResource = false;

TForm::TForm() = default;

TForm::~TForm() {
    if (handle_ != nullptr && IsWindow(handle_)) DestroyWindow(handle_);
    if (font_ != nullptr) DeleteObject(font_);
}

void TForm::Build(const std::string& className, const FormHost& host) {
    host_ = host;
    const std::optional<std::string_view> stored = FindLayoutResource(className);
    if (!stored) {
        if (RequireDerivedFormResource)
            throw wl::Failure(wl::shell::MissingLayoutMessage(className));
        layout_.className = className;
    } else {
        layout_ = ParseLayout(*stored, className);
    }
    // Every control and handler that the layout names must be there before any window is.
    for (const ControlRecord& record : layout_.controls) {
        if (!record.onClick.empty() && handlers_.find(record.onClick) == handlers_.end())
            throw wl::Failure("Error reading " + record.name + ".OnClick: Invalid value for property");
    }

    HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring windowClass = Wide(className);
    if (!RegisterWindowClass(windowClass.c_str(), Procedure, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)))
        throw wl::Failure("Failed to create window class " + className);

    // Placed as designed: the outer top-left corner at (Left, Top), the client area of
    // the stored size, whatever the screen.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT outer = {0, 0, layout_.clientWidth, layout_.clientHeight};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    // Owned by the application window, which has the program's taskbar button.
    handle_ = CreateWindowExW(0, windowClass.c_str(), Wide(layout_.caption).c_str(), style, layout_.left,
                              layout_.top, outer.right - outer.left, outer.bottom - outer.top, host_.owner,
                              nullptr, instance, this);
    if (handle_ == nullptr) throw wl::Failure("Failed to create window " + layout_.name);
    font_ = MessageFont();
    const int fontHeight = FontHeight(handle_, font_);

    std::vector<std::pair<int, HWND>> tabStops;
    int id = 0;
    for (const ControlRecord& record : layout_.controls) {
        std::unique_ptr<TControl> control;
        const wchar_t* kind = L"STATIC";
        DWORD controlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD extended = 0;
        std::wstring text = Wide(record.text);
        int height = record.height;
        if (record.kind == "TLabel") {
            control = std::make_unique<TLabel>();
            controlStyle |= SS_OWNERDRAW;
        } else if (record.kind == "TEdit") {
            control = std::make_unique<TEdit>();
            kind = L"EDIT";
            controlStyle |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
            extended = WS_EX_CLIENTEDGE;
            text.clear();
            // As tall as the font needs: a line, the sunken border and the inner margin.
            height = fontHeight + 4 * GetSystemMetrics(SM_CYEDGE);
        } else {
            control = std::make_unique<TButton>();
            kind = L"BUTTON";
            controlStyle |= WS_TABSTOP | BS_PUSHBUTTON;
        }
        control->name_ = record.name;
        control->handle_ = CreateWindowExW(extended, kind, text.c_str(), controlStyle, record.left, record.top,
                                           record.width, height, handle_,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(++id)), instance, nullptr);
        if (control->handle_ == nullptr) throw wl::Failure("Failed to create control " + record.name);
        SendMessageW(control->handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        if (auto* label = dynamic_cast<TLabel*>(control.get())) {
            label->FitToText();
        } else if (auto* edit = dynamic_cast<TEdit*>(control.get())) {
            SetWindowSubclass(edit->handle_, TEdit::Procedure, 0, reinterpret_cast<DWORD_PTR>(edit));
        } else if (auto* button = dynamic_cast<TButton*>(control.get())) {
            SetWindowSubclass(button->handle_, TButton::Procedure, 0, 0);
            if (!record.onClick.empty()) {
                const auto& handler = handlers_[record.onClick];
                button->OnClick = [guard = host_.guard, handler, button] { guard->Call([&] { handler(button); }); };
            }
        }
        if (record.tabOrder >= 0) tabStops.emplace_back(record.tabOrder, control->handle_);
        if (const auto field = fields_.find(record.name); field != fields_.end() && !field->second(control.get()))
            throw wl::Failure("Error reading " + layout_.name + "." + record.name + ": the field is of another class");
        controls_.push_back(std::move(control));
    }
    // Each caption just before the control it names in the order of the windows, which is
    // how the system's accessibility names an edit box: by the label before it.
    for (const ControlRecord& record : layout_.controls) {
        if (record.buddy.empty()) continue;
        TControl* label = ControlOf(record.name);
        TControl* named = ControlOf(record.buddy);
        if (label == nullptr || named == nullptr) continue;
        HWND before = GetWindow(named->handle_, GW_HWNDPREV);
        if (before == label->handle_) continue;
        SetWindowPos(label->handle_, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Now that every control is there, no label covers one.
    for (const auto& control : controls_)
        if (dynamic_cast<TLabel*>(control.get()) != nullptr) LeaveControlsUncovered(control->handle_);
    std::stable_sort(tabStops.begin(), tabStops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HWND> tabOrder;
    for (const auto& stop : tabStops) tabOrder.push_back(stop.second);
    keyboard_.SetTabOrder(std::move(tabOrder));
}

void TForm::Show() {
    ShowWindow(handle_, SW_SHOWNORMAL);
    SetForegroundWindow(handle_);
    if (HWND first = keyboard_.FirstTabStop()) SetFocus(first);
    UpdateWindow(handle_);
}

TControl* TForm::ControlOf(HWND handle) const {
    for (const auto& control : controls_)
        if (control->handle_ == handle) return control.get();
    return nullptr;
}

TControl* TForm::ControlOf(const std::string& name) const {
    for (const auto& control : controls_)
        if (control->name_ == name) return control.get();
    return nullptr;
}

bool TForm::PreTranslate(const MSG& message) { return keyboard_.PreTranslate(message, ControlOf(message.hwnd)); }

LRESULT CALLBACK TForm::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<TForm*>(create->lpCreateParams)->handle_ = window;
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return form->Handle(message, wParam, lParam);
}

LRESULT TForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = handle_;
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                if (auto* button = dynamic_cast<TButton*>(ControlOf(reinterpret_cast<HWND>(lParam)))) {
                    button->Click();
                    return 0;
                }
            }
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType != ODT_STATIC) break;
            std::vector<HWND> labels;
            for (const auto& control : controls_)
                if (dynamic_cast<TLabel*>(control.get()) != nullptr) labels.push_back(control->handle_);
            PaintLabel(*item, font_, labels);
            return TRUE;
        }
        case WM_ACTIVATE:
            // The control that had the focus gets it back when the window is active again.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(handle_, focus)) focus_ = focus;
            } else if (focus_ != nullptr && IsWindow(focus_)) {
                SetFocus(focus_);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // The main window has no taskbar button of its own: minimising it minimises
            // the program to the application's button.
            if ((wParam & 0xFFF0) == SC_MINIMIZE && host_.minimizing && host_.minimizing(this)) return 0;
            break;
        case WM_SETTINGCHANGE:
            // Whatever setting the broadcast names, the separators are read again.
            wl::shell::FormatSettings::Reload();
            break;
        case WM_DESTROY:
            if (host_.destroyed) host_.destroyed(this);
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            handle_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace winkit
