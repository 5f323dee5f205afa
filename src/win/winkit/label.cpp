#include "label.h"

#include <initguid.h>
#include <oleacc.h>

#include "painting.h"
#include "text.h"

namespace winkit {

namespace {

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


}  // namespace winkit
