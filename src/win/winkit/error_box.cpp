#include "error_box.h"

#include <commctrl.h>

namespace winkit {

bool ShowErrorBox(HWND owner, const std::wstring& title, const std::wstring& text) {
    const TASKDIALOG_BUTTON buttons[] = {{IDOK, L"&OK"}, {IDCANCEL, L"Cancel"}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.hInstance = GetModuleHandleW(nullptr);
    // Escape and the close box answer IDCANCEL, the id of the button "Cancel".
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.cButtons = ARRAYSIZE(buttons);
    config.pButtons = buttons;
    config.nDefaultButton = IDOK;
    int answer = 0;
    if (SUCCEEDED(TaskDialogIndirect(&config, &answer, nullptr, nullptr))) return answer == IDOK;
    // Without the task dialog (common controls before version 6): the system's message
    // box with the same title, icon, text and answers.
    return MessageBoxW(owner, text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON1) == IDOK;
}

}  // namespace winkit
