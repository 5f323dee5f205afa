#pragma once

// The keyboard handling of a form, before the event loop translates a key: the tab
// order, Enter (on the control on which it was pressed and released) and the arrow keys
// on the button.

#include <windows.h>

#include <utility>
#include <vector>

#include "control.h"

namespace winkit {

class FormKeyboard {
public:
    // The form's tab stops, in the order of Tab.
    void SetTabOrder(std::vector<HWND> order) { tabOrder_ = std::move(order); }
    // The first control of the tab order, or none.
    HWND FirstTabStop() const { return tabOrder_.empty() ? nullptr : tabOrder_.front(); }
    // Takes a message of the event loop for `control`, the form's control that it is
    // for (none: not the form's), before it is translated; true when it was taken.
    bool PreTranslate(const MSG& message, TControl* control);

private:
    // The next control of the tab order after `from` (backwards: before it), wrapping.
    HWND NextInTabOrder(HWND from, bool backwards) const;

    std::vector<HWND> tabOrder_;
    HWND enterPressedOn_ = nullptr;  // where Enter went down, until it is released
    bool enterModified_ = false;     // Shift, Ctrl or Alt held when Enter went down
};

}  // namespace winkit
