#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "failure_guard.h"
#include "form.h"

class QApplication;

namespace appkit {

// The application object: starts the window system, owns the forms created through it
// (the first is the main window), runs the event loop and reports every failure that
// leaves a bound handler in the error box. Built before main, it installs the handler
// that reports a failure no guard catches (ReportUnhandled).
class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Starts the window system. A failure before this has finished is written to
    // standard error and ends the program with exit code kExitCannotRun; from then on
    // failures are shown in the error box.
    void Initialize();

    // Creates a form from its stored layout, owned by the application, and stores it in
    // `reference` before building it; on failure `reference` is set back to none and
    // the failure goes on. The first form created becomes the main window.
    template <class Form>
    void CreateForm(Form*& reference) {
        reference = new Form();
        try {
            reference->Build(Host());
        } catch (...) {
            delete reference;
            reference = nullptr;
            throw;
        }
        AddForm(reference);
    }

    // Shows the main window and runs the event loop until the application is
    // terminated, then frees the forms, the last created first.
    void Run();
    // Ends the event loop after the current pass.
    void Terminate();

    // What the application hands each form it creates: its failure guard, and the end of
    // the event loop when the main window is closed.
    FormHost Host();

    // The executable's file name without its directory and its last extension.
    const QString& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

    // Reports a failure that left the entry point (the runtime's end with exit code
    // kExitCannotRun).
    [[noreturn]] void ReportUnhandled(const std::string& message);

private:
    void AddForm(TForm* form);
    void FreeForms();
    // The error box for one failure, over the active window; true for OK.
    bool ShowBox(const std::string& message);

    std::unique_ptr<QApplication> app_;
    std::vector<TForm*> forms_;
    TForm* mainForm_ = nullptr;
    QString title_;
    std::string argv0_;
    char* argv_[2] = {nullptr, nullptr};
    int argc_ = 1;
    bool initialized_ = false;
    wl::shell::FailureGuard guard_;
};

// The one application object.
extern TApplication Application;

// Ends the process at once with `code`, after flushing the standard streams.
[[noreturn]] void EndProgram(int code);

}  // namespace appkit
