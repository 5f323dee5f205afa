#pragma once

// Runs a program as a child process with extra environment variables and a time-out, and
// collects its exit code and output.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wl::test {

struct ChildResult {
    int exitCode = -1;      // the exit code, or -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

// `env` values replace or add variables; an empty value with the key prefixed by "-"
// removes the variable.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutMs = 20000);

// Runs a shell command line (for the X server tools), returning its exit code.
int Shell(const std::string& command);
// The standard output of a shell command line, without line breaks and blanks at its end.
std::string ShellOutput(const std::string& command);

// Asks `ready` every 20 ms until it answers true, for at most `timeoutMs`; answers whether
// it did. For a state that another process reaches in its own time (a window manager, a
// compositor, the program under test).
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs);

// The lines of `text` that begin with `prefix`, with the prefix removed.
std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix);
// The first such line, or "<missing PREFIX>".
std::string LineWith(const std::string& text, const std::string& prefix);

}  // namespace wl::test
