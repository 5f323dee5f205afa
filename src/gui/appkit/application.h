#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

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
    // standard error and ends the program with exit code 217, the code of a program
    // that could not start, which users' scripts test for; from then on failures
    // are shown in the error box.
    void Initialize();

    // Creates a form from its stored layout, owned by the application, and stores it in
    // `reference` before building it; on failure `reference` is set back to none and
    // the failure goes on. The first form created becomes the main window.
    template <class Form>
    void CreateForm(Form*& reference) {
        reference = new Form();
        try {
            reference->Build();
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

    // The failure guard: calls a handler and reports any failure that leaves it.
    void CallHandler(const std::function<void()>& handler) noexcept;
    // Reports one failure: the error box, or the end of the program (exit code 0) when
    // another failure is being handled or the box is cancelled; nothing after the
    // application has been terminated. Cancel ends with 0, not with a failure code:
    // the user chose to end the program, and that is the exit code users' scripts
    // test for.
    void HandleException(const QString& message);

    // The executable's file name without its directory and its last extension.
    const QString& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }
    bool HandlingFailure() const { return handling_; }

    // Reports a failure that left the entry point (the runtime's end with exit code 217).
    [[noreturn]] void ReportUnhandled(const QString& message);

private:
    void AddForm(TForm* form);
    void FreeForms();

    std::unique_ptr<QApplication> app_;
    std::vector<TForm*> forms_;
    TForm* mainForm_ = nullptr;
    QString title_;
    std::string argv0_;
    char* argv_[2] = {nullptr, nullptr};
    int argc_ = 1;
    bool initialized_ = false;
    bool terminated_ = false;
    bool handling_ = false;
};

// The program's exit statuses: 0 when the window is closed or an error box is answered
// Cancel; kExitCannotRun when the window system could not be opened, or when a failure
// that no handler caught is answered OK.
inline constexpr int kExitCannotRun = 217;
inline constexpr std::array<int, 2> kExitStatuses = {0, kExitCannotRun};

// The one application object.
extern TApplication Application;

// The application title for an executable path.
QString ApplicationTitleFor(const QString& executablePath);

// Ends the process at once with `code`, after flushing the standard streams.
[[noreturn]] void EndProgram(int code);

}  // namespace appkit
