/*
 * Decides whether a failure is shown or ends the program. A handler's failure goes from Call to
 * Report and, once the box is answered OK, control returns to the caller; ReportUnhandled never
 * returns. Both go through ShowBox and share its showing_ flag.
 */
#include "failure_guard.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "exit_codes.h"
#include "failure_text.h"

namespace wl::shell {

FailureGuard::FailureGuard(std::string title, Hooks hooks) : title_(std::move(title)), hooks_(std::move(hooks)) {}

void FailureGuard::EndProgram(int code) const {
    hooks_.endProgram(code);
    std::_Exit(code);   // where the hook returned all the same
}

void FailureGuard::Call(const std::function<void()>& handler) noexcept {
    try {
        try {
            handler();
        } catch (...) {
            Report(FailureMessage(std::current_exception()));
        }
    } catch (...) {
        // Reporting itself failed: nothing is left to report it.
        EndProgram(0);
    }
}

bool FailureGuard::ShowBox(const std::string& message) {
    // The flag is still set if a failure arrives while the box is open, so boxes never stack.
    if (showing_) EndProgram(0);
    showing_ = true;
    return hooks_.showBox(message);
}

void FailureGuard::Report(const std::string& message) {
    if (ended_ || !started_) return;
    if (!ShowBox(message)) EndProgram(0);
    // Reached only after OK; left set, the flag would make the next failure end the program
    // without a box.
    showing_ = false;
}

void FailureGuard::ReportUnhandled(const std::string& message) {
    if (started_ && !ended_) EndProgram(ShowBox(message) ? kExitCannotRun : 0);
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), message.c_str());
    EndProgram(kExitCannotRun);
}

}  // namespace wl::shell
