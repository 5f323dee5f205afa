#include "application.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <exception>

#include "application_title.h"
#include "error_box.h"
#include "exit_codes.h"
#include "failure_text.h"
#include "format_settings.h"
#include "text.h"
#include "window_class.h"

namespace winkit {

namespace {

[[noreturn]] void EndProgram(int code) { ExitProcess(static_cast<UINT>(code)); }

// Set once the application object has been built: before, a failure cannot go through it.
// (Zero-initialised, so it holds before any module starts.)
bool applicationBuilt = false;

// A failure before the application object exists, while the program's modules start:
// no box, the message on the standard error, and exit code kExitCannotRun.
[[noreturn]] void EndAtStartUp(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", Utf8(wl::shell::ProgramTitle()).c_str(), message.c_str());
    std::fflush(stderr);
    EndProgram(wl::shell::kExitCannotRun);
}

[[noreturn]] void OnUnhandledFailure() {
    const std::exception_ptr failure = std::current_exception();
    const std::string message = failure ? wl::shell::FailureMessage(failure) : wl::shell::kAbnormalTermination;
    if (applicationBuilt) Application.ReportUnhandled(message);
    EndAtStartUp(message);
}

// A failure that no guard catches can end in the system's unhandled-exception filter
// rather than in the terminate handler (one that leaves main does, on Windows).
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS*) {
    if (applicationBuilt) Application.ReportUnhandled(wl::shell::kAbnormalTermination);
    EndAtStartUp(wl::shell::kAbnormalTermination);
}

// Both are in place before any other module of the program starts.
struct FailureHandlers {
    FailureHandlers() {
        std::set_terminate(OnUnhandledFailure);
        SetUnhandledExceptionFilter(OnUnhandledException);
    }
};
#if defined(__GNUC__)
__attribute__((init_priority(101)))
#endif
const FailureHandlers failureHandlers;

// Posted to the application window: the main window is made the active one again.
constexpr UINT ActivateMessage = WM_APP;

}  // namespace

TApplication Application;

TApplication::TApplication()
    : title_(wl::shell::ProgramTitle()),
      guard_(Utf8(title_), {[this](const std::string& message) { return ShowBox(message); }, EndProgram}) {
    applicationBuilt = true;
}

std::string TApplication::CurrentFailureMessage() { return wl::shell::FailureMessage(std::current_exception()); }

void TApplication::Initialize() {
    // A failure here ends the program at once (exit code kExitCannotRun), as nothing can
    // show it yet.
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    if (!InitCommonControlsEx(&controls)) ReportUnhandled("The common controls cannot be started");
    if (!RegisterWindowClass(L"TApplication", Procedure))
        ReportUnhandled("Failed to create window class TApplication");
    // A popup with a caption, a system menu and a minimise box, which its taskbar button
    // offers, of no size and off the screen.
    handle_ = CreateWindowExW(0, L"TApplication", title_.c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, -32000, -32000,
                              0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (handle_ == nullptr) ReportUnhandled("Failed to create the application window");
    SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ApplicationIcon(false)));
    SendMessageW(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ApplicationIcon(true)));
    // The accessibility annotations of the labels are COM objects of this thread's.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)wl::shell::FormatSettings::Current();
    guard_.Start();
}

LRESULT CALLBACK TApplication::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TForm* main = Application.MainForm();
    HWND mainWindow = main != nullptr ? main->Handle() : nullptr;
    // Close is passed on to the main window, but not while the error box holds it disabled.
    const auto closeMain = [mainWindow] {
        if (mainWindow != nullptr && IsWindowEnabled(mainWindow)) PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    };
    switch (message) {
        case WM_SYSCOMMAND:
            // What the taskbar button asks for.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE:
                    Application.Minimize();
                    return 0;
                case SC_RESTORE:
                    Application.Restore();
                    return 0;
                case SC_CLOSE:
                    closeMain();
                    return 0;
                default:
                    break;
            }
            break;
        case WM_CLOSE:
            closeMain();
            return 0;
        case WM_ACTIVATE:
            // Activated through the taskbar button: the main window takes over.
            if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(window, ActivateMessage, 0, 0);
            break;
        case ActivateMessage:
            Application.ActivateMainWindow();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TApplication::ActivateMainWindow() {
    TForm* main = MainForm();
    if (main == nullptr || main->Handle() == nullptr || minimized_ || !IsWindowVisible(main->Handle())) return;
    // The error box, when it is up, stays in front of the main window.
    HWND target = GetLastActivePopup(main->Handle());
    if (target == nullptr || !IsWindowVisible(target)) target = main->Handle();
    SetForegroundWindow(target);
}

void TApplication::Minimize() {
    TForm* main = MainForm();
    if (minimized_ || handle_ == nullptr || main == nullptr || main->Handle() == nullptr) return;
    minimized_ = true;
    ShowOwnedPopups(main->Handle(), FALSE);   // the error box, when it is up
    ShowWindow(main->Handle(), SW_HIDE);
    ShowWindow(handle_, SW_MINIMIZE);
}

void TApplication::Restore() {
    TForm* main = MainForm();
    if (!minimized_ || main == nullptr || main->Handle() == nullptr) return;
    minimized_ = false;
    ShowWindow(handle_, SW_RESTORE);
    ShowWindow(main->Handle(), SW_SHOW);
    ShowOwnedPopups(main->Handle(), TRUE);
    ActivateMainWindow();
}

void TApplication::Run() {
    if (TForm* main = MainForm(); main != nullptr && !guard_.Ended()) {
        // The taskbar button is shown with the main window.
        ShowWindow(handle_, SW_SHOWNOACTIVATE);
        main->Show();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (main->PreTranslate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    guard_.End();
    while (!forms_.empty()) forms_.pop_back();
    if (handle_ != nullptr) DestroyWindow(handle_);
    handle_ = nullptr;
}

void TApplication::Terminate() {
    if (guard_.Ended()) return;
    guard_.End();
    PostQuitMessage(0);
}

FormHost TApplication::Host() {
    return {&guard_, handle_,
            [this](TForm* form) {
                if (form != MainForm()) return false;
                Minimize();
                return true;
            },
            [this](TForm* form) {
                if (form == MainForm()) Terminate();
            }};
}

bool TApplication::ShowBox(const std::string& message) {
    HWND owner = GetActiveWindow();
    if (owner == nullptr && MainForm() != nullptr) owner = MainForm()->Handle();
    return ShowErrorBox(owner, title_, Wide(wl::shell::BoxText(message)));
}

void TApplication::ReportUnhandled(const std::string& message) { guard_.ReportUnhandled(message); }

}  // namespace winkit
