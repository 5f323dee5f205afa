#pragma once

// The application's failure guard: every failure that leaves an event handler, or the
// entry point, ends here. It keeps the program's state as far as failures are concerned
// (started, a failure being shown, ended) and decides, for each failure, between the
// error box and the end of the program; the box and the end themselves are the face's.

#include <functional>
#include <string>

namespace wl::shell {

class FailureGuard {
public:
    struct Hooks {
        // Shows the error box for a failure's message, modal; true when it is answered OK.
        std::function<bool(const std::string& message)> showBox;
        // Ends the process at once with the exit code.
        void (*endProgram)(int code) = nullptr;
    };

    // `title` (UTF-8) names the program in what is written to standard error.
    FailureGuard(std::string title, Hooks hooks);

    // The window system has started: from now on failures are shown in the error box.
    void Start() { started_ = true; }
    // The application has been terminated: no box is shown any more.
    void End() { ended_ = true; }
    bool Ended() const { return ended_; }

    // Calls a handler and reports any failure that leaves it.
    void Call(const std::function<void()>& handler) noexcept;

    // Reports the failure of a handler: the error box; the end of the program with exit
    // code 0 when it is answered Cancel or when another failure is being shown; nothing
    // before the start or after the end. Cancel ends with 0, not with a failure code: the
    // user chose to end the program.
    void Report(const std::string& message);

    // Reports a failure that no guard caught: after the start the error box, then the end
    // with kExitCannotRun after OK and 0 after Cancel; otherwise the program's title and
    // the message on standard error, and the end with kExitCannotRun.
    [[noreturn]] void ReportUnhandled(const std::string& message);

private:
    // The error box for a failure, marked as being shown; true when it is answered OK. A
    // failure met while another is shown ends the program with 0.
    bool ShowBox(const std::string& message);
    [[noreturn]] void EndProgram(int code) const;

    std::string title_;
    Hooks hooks_;
    bool started_ = false;
    bool ended_ = false;
    bool showing_ = false;   // a failure is being reported
};

}  // namespace wl::shell
