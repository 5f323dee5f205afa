#include "form.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>

#include "application.h"
#include "failure.h"
#include "failure_text.h"
#include "format_settings.h"
#include "text.h"

namespace winkit {

bool RequireDerivedFormResource = false;

namespace {

bool Held(int key) { return GetKeyState(key) < 0; }
bool Modifiers() { return Held(VK_SHIFT) || Held(VK_CONTROL) || Held(VK_MENU); }

// The height of one line of the font selected into `dc`.
int LineHeight(HDC dc) {
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

// The system's message font, in regular style: the font of every text of a form.
HFONT MessageFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font = metrics.lfMessageFont;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    return CreateFontIndirectW(&font);
}

// The height of one line of `font`.
int FontHeight(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    const int height = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return height;
}

void Move(HWND control, int width, int height) {
    SetWindowPos(control, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    InvalidateRect(control, nullptr, TRUE);
}

bool IsLabel(HWND control) {
    wchar_t kind[16] = {};
    GetClassNameW(control, kind, 16);
    return lstrcmpiW(kind, L"Static") == 0;
}

// A label's text as it is drawn: the advance of each character as the font measures it
// (GetTextExtentExPoint), so that the text is drawn exactly as wide as it was measured.
// The system's DrawText measures and draws by separate paths, which differ by some
// pixels on long texts under some systems (wine among them), and a label sized by the one
// cut off the end of what the other drew.
struct TextRun {
    std::vector<INT> advances;
    int width = 0;    // the advances, or where the ink ends when it reaches further
};

// Where the ink of `text`, drawn at `advances` in the font of `dc`, ends: the last glyph's
// ink can reach a pixel or two past its advance (its smoothed edge, a negative bearing).
int InkEnd(HDC dc, const std::wstring& text, const std::vector<INT>& advances, int width, int height) {
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        DeleteDC(memory);
        return 0;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, GetCurrentObject(dc, OBJ_FONT));
    const RECT area = {0, 0, width, height};
    FillRect(memory, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, RGB(0, 0, 0));
    ExtTextOutW(memory, 0, 0, 0, nullptr, text.data(), static_cast<UINT>(text.size()), advances.data());
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    int end = 0;
    for (int y = 0; y < height; ++y)
        for (int x = width - 1; x >= end; --x)
            if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF) !=
                0xFFFFFF) {
                end = x + 1;
                break;
            }
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return end;
}

TextRun MeasureRun(HDC dc, const std::wstring& text, bool withInk = false) {
    TextRun run;
    if (text.empty()) return run;
    const int count = static_cast<int>(text.size());
    std::vector<INT> ends(text.size());
    SIZE size = {};
    GetTextExtentExPointW(dc, text.data(), count, 0, nullptr, ends.data(), &size);
    run.advances.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) run.advances[i] = ends[i] - (i == 0 ? 0 : ends[i - 1]);
    run.width = ends.back();
    if (withInk) run.width = std::max(run.width, InkEnd(dc, text, run.advances, run.width + 2 * size.cy, size.cy));
    return run;
}

void DrawRun(HDC dc, const std::wstring& text, const RECT& area) {
    const TextRun run = MeasureRun(dc, text);
    ExtTextOutW(dc, area.left, area.top, ETO_CLIPPED, &area, text.data(), static_cast<UINT>(text.size()),
                run.advances.empty() ? nullptr : run.advances.data());
}

// A label lies on the window's surface, under the edit boxes and the button: its window
// takes none of their area (its region leaves them out), so a text that grows under one
// is hidden behind it, whatever the order of the windows.
void LeaveControlsUncovered(HWND label) {
    HWND parent = GetParent(label);
    RECT own = {};
    GetWindowRect(label, &own);
    HRGN region = CreateRectRgn(0, 0, own.right - own.left, own.bottom - own.top);
    for (HWND sibling = GetWindow(parent, GW_CHILD); sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        // (The style: the form itself is still hidden while it is built.)
        if (IsLabel(sibling) || !(GetWindowLongW(sibling, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT other = {}, overlap = {};
        GetWindowRect(sibling, &other);
        if (!IntersectRect(&overlap, &own, &other)) continue;
        HRGN hole = CreateRectRgn(overlap.left - own.left, overlap.top - own.top, overlap.right - own.left,
                                  overlap.bottom - own.top);
        CombineRgn(region, region, hole, RGN_DIFF);
        DeleteObject(hole);
    }
    // The system owns the region from here on.
    SetWindowRgn(label, region, TRUE);
}

// Labels are transparent: where two overlap, each shows the other's text as well as its
// own, so both are drawn again when one of them changes.
void RedrawLabelsOver(HWND label, const RECT& area) {
    HWND parent = GetParent(label);
    for (HWND sibling = GetWindow(parent, GW_CHILD); sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        RECT other = {}, overlap = {};
        GetWindowRect(sibling, &other);
        if (IsLabel(sibling) && IntersectRect(&overlap, &area, &other)) InvalidateRect(sibling, nullptr, TRUE);
    }
}

}  // namespace

std::string TLabel::Caption() const { return Utf8(WindowText(handle_)); }

void TLabel::SetCaption(const std::string& caption) {
    SetWindowTextW(handle_, Wide(caption).c_str());
    FitToText();
}

void TLabel::FitToText() {
    RECT before = {};
    GetWindowRect(handle_, &before);
    const std::wstring text = WindowText(handle_);
    HDC dc = GetDC(handle_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(handle_, WM_GETFONT, 0, 0)));
    const int width = MeasureRun(dc, text, true).width;
    const int height = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    Move(handle_, width, height);
    LeaveControlsUncovered(handle_);
    RECT after = {}, both = {};
    GetWindowRect(handle_, &after);
    UnionRect(&both, &before, &after);
    RedrawLabelsOver(handle_, both);
}

// The property of a live region, as UI Automation names it, and its value "polite": the
// change is read when the reader is done with what it is reading.
// {C12BCD8E-2A8E-4950-8AE7-3625111D58EB}
DEFINE_GUID(LiveSettingProperty, 0xc12bcd8e, 0x2a8e, 0x4950, 0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb);
constexpr LONG LiveSettingPolite = 1;
#ifndef EVENT_OBJECT_LIVEREGIONCHANGED
#define EVENT_OBJECT_LIVEREGIONCHANGED 0x8019
#endif

void TLabel::Announce() {
    if (!live_) {
        live_ = true;
        // Through the system's annotation of accessible objects (oleacc), as Windows 8 and
        // later read live regions of Win32 windows; where it is missing the event alone is
        // raised.
        IAccPropServices* services = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                       reinterpret_cast<void**>(&services)))) {
            VARIANT polite;
            VariantInit(&polite);
            polite.vt = VT_I4;
            polite.lVal = LiveSettingPolite;
            services->SetHwndProp(handle_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, LiveSettingProperty, polite);
            services->Release();
        }
    }
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, handle_, OBJID_CLIENT, CHILDID_SELF);
}

std::string TEdit::Text() const { return Utf8(WindowText(handle_)); }

void TEdit::SelectAll() {
    SendMessageW(handle_, EM_SETSEL, 0, -1);
    entered_ = true;
}

// The whole-text selection on entry: on receiving the focus other than by a press of
// the left mouse button, on the first release of that button in the box, and on Enter
// (TForm::PreTranslate); losing the focus clears the entry flag.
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
    for (const auto& stop : tabStops) tabOrder_.push_back(stop.second);
}

void TForm::Show() {
    ShowWindow(handle_, SW_SHOWNORMAL);
    SetForegroundWindow(handle_);
    if (!tabOrder_.empty()) SetFocus(tabOrder_.front());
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

HWND TForm::NextInTabOrder(HWND from, bool backwards) const {
    const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), from);
    if (at == tabOrder_.end()) return tabOrder_.empty() ? nullptr : tabOrder_.front();
    const size_t index = static_cast<size_t>(at - tabOrder_.begin());
    const size_t count = tabOrder_.size();
    return tabOrder_[backwards ? (index + count - 1) % count : (index + 1) % count];
}

void TForm::Click(TButton* button) {
    if (button->OnClick) button->OnClick();
}

bool TForm::PreTranslate(const MSG& message) {
    TControl* control = ControlOf(message.hwnd);
    if (control == nullptr) return false;
    auto* button = dynamic_cast<TButton*>(control);
    auto* edit = dynamic_cast<TEdit*>(control);
    if (message.message == WM_KEYDOWN) {
        switch (message.wParam) {
            case VK_TAB:
                // With Ctrl or Alt, Tab moves nothing.
                if (!Held(VK_CONTROL) && !Held(VK_MENU)) {
                    if (HWND next = NextInTabOrder(message.hwnd, Held(VK_SHIFT))) SetFocus(next);
                }
                return true;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (button == nullptr || Modifiers()) return false;
                if (HWND next = NextInTabOrder(message.hwnd, message.wParam == VK_LEFT || message.wParam == VK_UP))
                    SetFocus(next);
                return true;
            case VK_RETURN:
                // Takes effect when released on the control on which it was pressed.
                if (!(message.lParam & (1 << 30))) {
                    enterPressedOn_ = message.hwnd;
                    enterModified_ = Modifiers();
                }
                return true;
            case VK_ESCAPE:
                // The form has no cancel button.
                return true;
            default:
                return false;
        }
    }
    if (message.message == WM_KEYUP && message.wParam == VK_RETURN) {
        const bool same = enterPressedOn_ == message.hwnd;
        enterPressedOn_ = nullptr;
        if (same && button != nullptr && !enterModified_) Click(button);
        if (same && edit != nullptr) edit->SelectAll();
        return true;
    }
    return false;
}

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
                    Click(button);
                    return 0;
                }
            }
            break;
        case WM_DRAWITEM: {
            // A label is painted by the form, with the advances that measured it
            // (TLabel::FitToText): one line of plain text at its top left, in the
            // window-text colour over the window's background. Labels are transparent:
            // where another label lies over this one, its text is drawn here too.
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType != ODT_STATIC) break;
            RECT own = {};
            GetWindowRect(item->hwndItem, &own);
            FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            SetBkMode(item->hDC, TRANSPARENT);
            SetTextColor(item->hDC, GetSysColor(COLOR_WINDOWTEXT));
            HGDIOBJ old = SelectObject(item->hDC, font_);
            for (const auto& control : controls_) {
                if (dynamic_cast<TLabel*>(control.get()) == nullptr) continue;
                RECT other = {}, overlap = {};
                GetWindowRect(control->handle_, &other);
                if (!IntersectRect(&overlap, &own, &other)) continue;
                OffsetRect(&other, item->rcItem.left - own.left, item->rcItem.top - own.top);
                DrawRun(item->hDC, WindowText(control->handle_), other);
            }
            SelectObject(item->hDC, old);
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
