#pragma once

// Every program that a test or benchmark starts is started here: a child process with
// its standard streams, environment, signals and file size limit as the test asks for
// them, in a process group of its own. Run to its end (RunChild), or held as a
// coprocess that the test talks to through pipes (Child). Every wait has a deadline,
// after which the child's process group is killed.
// Also the shell command lines of the tools around the tests, and waiting for a state.

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wl::test {

// One standard stream of a child.
struct Stream {
    enum class Kind { Inherit, Text, File, Closed, Capture, Pipe, NoReader, ToOutput };
    Kind kind = Kind::Inherit;
    std::string value;   // Text: the input; File: the path

    // This process's own.
    static Stream Inherit() { return {}; }
    // Standard input: a file holding `input`.
    static Stream Text(std::string input) { return {Kind::Text, std::move(input)}; }
    // The file (or device, or directory) at `path`: opened for reading as standard input,
    // else for writing, created or emptied.
    static Stream File(std::string path) { return {Kind::File, std::move(path)}; }
    // No descriptor at all.
    static Stream Closed() { return {Kind::Closed, {}}; }
    // Output: into the result, through a file of its own (which a helper that outlives the
    // program cannot hold open, as it would a pipe).
    static Stream Capture() { return {Kind::Capture, {}}; }
    // A pipe from this process (standard input: Child::Write) or to it (standard output:
    // Child::Read).
    static Stream Pipe() { return {Kind::Pipe, {}}; }
    // Output: a pipe whose reader is gone before the program starts.
    static Stream NoReader() { return {Kind::NoReader, {}}; }
    // Standard error: wherever standard output goes.
    static Stream ToOutput() { return {Kind::ToOutput, {}}; }
};

struct ChildOptions {
    Stream in = Stream::Inherit();
    Stream out = Stream::Capture();
    Stream err = Stream::Capture();
    // The whole environment, "NAME=value" each; none: this process's.
    std::optional<std::vector<std::string>> environment;
    // Signals set back to their default action in the child (one that this process
    // ignores stays ignored in the program otherwise).
    std::vector<int> defaultSignals;
    // The files that the program writes cannot grow beyond this many bytes, and a write
    // past it fails (EFBIG) instead of ending the program (SIGXFSZ ignored). It is this
    // process's limit for the moment of the start: no other thread may write meanwhile.
    std::optional<rlim_t> fileSizeLimit;
    // Further descriptors of the child: {its descriptor, this process's one}.
    std::vector<std::pair<int, int>> descriptors;
    // From the start; past it the child's process group is killed. 0: none, for a server
    // that the test ends itself (Child::Stop).
    int timeoutMs = 20000;
};

struct ChildResult {
    bool started = false;   // false: `why` tells
    std::string why;
    int exitCode = -1;      // the exit code, or -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;
    std::string out;        // the captured output
    std::string err;
    long writeCalls = -1;   // its write calls, where /proc tells them
    double userSeconds = 0;     // its CPU time
    double systemSeconds = 0;

    bool Exited() const { return exitCode >= 0; }
    // The exit code, or 1000 + the signal.
    int Status() const { return signal != 0 ? 1000 + signal : exitCode; }
    // How it ended, in words: "exit 3", "signal 11", or that it was killed at its deadline.
    std::string How() const {
        if (timedOut) return "killed at its deadline, not ended by itself";
        if (!started) return "not started: " + why;
        return signal != 0 ? "signal " + std::to_string(signal) : "exit " + std::to_string(exitCode);
    }
};

// A program started as a child process; ended (its process group killed) and reaped when
// the object goes before Wait.
class Child {
public:
    Child() = default;
    // `program`: a path, or a name looked up in PATH.
    Child(const std::string& program, const std::vector<std::string>& args, ChildOptions options = {});
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& Why() const { return why_; }
    pid_t Pid() const { return pid_; }

    // To its standard input (a Pipe): all of `text`; false when it takes no more.
    bool Write(std::string_view text);
    // Whether it has read all it was sent (the pipe to it empty), within `timeoutMs`.
    bool InputTaken(int timeoutMs);
    void CloseInput();
    // From its standard output (a Pipe): appends what is there as soon as something is,
    // waiting at most `timeoutMs` (-1: up to the deadline). False at the end of its
    // output, or when nothing came in time.
    bool Read(std::string& into, int timeoutMs = -1);
    void CloseOutput();

    // Waits for its end (up to the deadline) and returns how it ended with what it wrote.
    ChildResult Wait();
    // Ends a server: SIGTERM, and SIGKILL if it is still there after `graceMs`.
    void Stop(int graceMs = 1000);

private:
    bool WaitForEnd(int timeoutMs);
    int LeftMs() const;
    void Release();

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int in_ = -1;           // the pipes' ends of this process
    int out_ = -1;
    int capturedOut_ = -1;  // the files of Capture
    int capturedErr_ = -1;
    long long deadlineNs_ = 0;   // 0: none
    std::string why_;
};

// Runs `program` to its end (by default its output and errors captured) and returns how it
// ended.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, ChildOptions options);
// With extra environment variables: `env` values replace or add variables; an empty value
// with the key prefixed by "-" removes the variable.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutMs = 20000);

// This process's environment changed as RunChild's `env` says.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& env);
// This process's environment without its locale variables (LC_*, LANG, LANGUAGE) and
// with LC_ALL=`locale` in their place, so that no setting of the test's own user
// reaches the program.
std::vector<std::string> EnvironmentInLocale(const std::string& locale);

// The program under test: `builtHere`, or the one that the environment variable
// WATERLEVEL_CALC names (such as a wrapper that runs the Windows build under wine).
const char* ProgramUnderTest(const char* builtHere);

// Runs a shell command line (for the tools around the tests: the X server's, localedef,
// groff), returning its exit code, or -1.
int Shell(const std::string& command, int timeoutMs = 120000);
// The standard output of a shell command line, without line breaks and blanks at its end.
std::string ShellOutput(const std::string& command, int timeoutMs = 120000);

// Asks `ready` every 20 ms until it answers true, for at most `timeoutMs`; answers whether
// it did. For a state that another process reaches in its own time (a window manager, a
// compositor, the program under test).
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs);

// The lines of `text` that begin with `prefix`, with the prefix removed.
std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix);
// The first such line, or "<missing PREFIX>".
std::string LineWith(const std::string& text, const std::string& prefix);

}  // namespace wl::test
