/*
 * Registers window classes for the program's own module, each with the application icon in both
 * sizes.
 */
#include "window_class.h"

namespace winkit {

// The first call loads both sizes, and a failed load stays null for later calls.
HICON ApplicationIcon(bool small) {
    // Loaded once; the system keeps a shared icon for the program's life.
    static const HICON icons[2] = {
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON), LR_SHARED)),
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED))};
    return icons[small ? 1 : 0];
}

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hIcon = ApplicationIcon(false);
    type.hIconSm = ApplicationIcon(true);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // With a null brush the system erases nothing, so the window procedure must paint the
    // background.
    type.hbrBackground = background;
    type.lpszClassName = name;
    // A repeated name counts as success, but the class keeps its earlier procedure and background.
    return RegisterClassExW(&type) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace winkit
