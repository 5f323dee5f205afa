#pragma once

// A label: painted on the window's surface as one line of plain text ("&" is no access
// key), as wide as its text and one line high.

#include <windows.h>

#include <string>

#include "control.h"

namespace winkit {

class TLabel : public TControl {
public:
    // Replaces the text; the label takes the size of the new text at once.
    void SetCaption(const std::string& caption);
    void FitToText();
    // Tells assistive technologies that the label's text is to be read again: the label
    // is a polite live region, and its change is announced (also when the text is the same).
    void Announce();

private:
    bool live_ = false;
};

// A label lies on the window's surface, under the edit boxes and the button: its window
// takes none of their area (its region leaves them out), so a text that grows under one
// is hidden behind it, whatever the order of the windows.
void LeaveControlsUncovered(HWND label);

}  // namespace winkit
