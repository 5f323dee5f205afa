#pragma once

// The application object of the Windows window: owns the forms created through it (the
// first is the main window), runs the event loop and reports every failure that leaves
// a bound handler in the error box. Built before main, it has a failure that no guard
// catches reported too (ReportUnhandled).
//
// The program's presence on the taskbar is the application window, never seen on the
// screen (no size, off the screen), titled with the application title and carrying the
// icon MAINICON; it owns every form, so that the forms have no taskbar buttons of their
// own and the program has exactly one. Minimise and restore on that button minimise and
// restore the program (the main window is hidden and shown again), and Close on it is
// passed on to the main window.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "failure_guard.h"
#include "form.h"

namespace winkit {

class TApplication {
public:
    TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Starts the common controls, creates the application window and reads the number
    // separators. A failure before this has finished ends the program with exit code
    // kExitCannotRun, the code of a program that could not start; from then on failures
    // are shown in the error box.
    void Initialize();

    // Creates a form from the stored layout of its class, owned by the application,
    // storing it in `reference` before building it; on failure `reference` is set back
    // to none and the failure is reported as one at start-up (ReportUnhandled). It is
    // reported here and not left to std::terminate: on Windows a C++ exception that
    // leaves main ends in the system's unhandled-exception filter, which aborts the
    // process without calling the terminate handler. The first form created becomes the
    // main window.
    template <class Form>
    void CreateForm(Form*& reference) {
        reference = new Form();
        try {
            reference->Build(Form::ClassName, Host());
        } catch (...) {
            delete reference;
            reference = nullptr;
            ReportUnhandled(CurrentFailureMessage());
        }
        forms_.emplace_back(reference);
    }

    // Shows the main window and runs the event loop until the application is
    // terminated, then frees the forms, the last created first.
    void Run();
    // Ends the event loop after the current pass.
    void Terminate();
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // What the application hands each form it creates: its failure guard, the owner of
    // its window, and what minimising and closing the main window mean.
    FormHost Host();
    // A failure that no guard caught: after Initialize the error box, then the end with
    // exit code kExitCannotRun after OK and 0 after Cancel; before, kExitCannotRun at once.
    [[noreturn]] void ReportUnhandled(const std::string& message);

    // The application window, the owner of every form (none before Initialize).
    HWND Handle() const { return handle_; }
    // The program minimised to its taskbar button, the main window hidden; and back.
    void Minimize();
    void Restore();

private:
    static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM);
    // Makes the main window (or the box in front of it) the active window again.
    void ActivateMainWindow();

    // The error box for one failure, over the active window; true for OK.
    bool ShowBox(const std::string& message);
    // The message of the failure being handled.
    static std::string CurrentFailureMessage();

    // The application title: the executable's file name without its directory and its
    // last extension.
    std::wstring title_;
    HWND handle_ = nullptr;
    bool minimized_ = false;
    std::vector<std::unique_ptr<TForm>> forms_;
    wl::shell::FailureGuard guard_;
};

extern TApplication Application;

}  // namespace winkit
