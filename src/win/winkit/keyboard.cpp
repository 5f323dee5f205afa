#include "keyboard.h"

#include <algorithm>

#include "button.h"
#include "edit.h"
#include "keys.h"

namespace winkit {

HWND FormKeyboard::NextInTabOrder(HWND from, bool backwards) const {
    const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), from);
    if (at == tabOrder_.end()) return tabOrder_.empty() ? nullptr : tabOrder_.front();
    const size_t index = static_cast<size_t>(at - tabOrder_.begin());
    const size_t count = tabOrder_.size();
    return tabOrder_[backwards ? (index + count - 1) % count : (index + 1) % count];
}

bool FormKeyboard::PreTranslate(const MSG& message, TControl* control) {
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
        if (same && button != nullptr && !enterModified_) button->Click();
        if (same && edit != nullptr) edit->SelectAll();
        return true;
    }
    return false;
}

}  // namespace winkit
