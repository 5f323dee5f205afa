#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "proc_counters.h"

extern char** environ;

namespace wl::test {

namespace {

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Pointers to the strings, followed by a null pointer; valid while `strings` is unchanged.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A new file that no name leads to, open for reading and writing, holding `content`
// and positioned at its start; -1 when there is none.
int AnonymousFile(const std::string& content) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/waterlevel-test-child-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    unlink(name.c_str());
    for (size_t done = 0; done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string ReadBack(int fd) {
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

Child::Child(const std::string& program, const std::vector<std::string>& args, ChildOptions options) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv = NullTerminated(argvStrings);
    std::vector<char*> envp;
    if (options.environment) envp = NullTerminated(*options.environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> closeAfterStart;   // this process's copies of what only the child keeps
    bool ready = true;
    const auto pipeEnds = [&](int ends[2]) {
        if (pipe2(ends, O_CLOEXEC) == 0) return true;
        why_ = std::string("no pipe: ") + std::strerror(errno);
        return ready = false;
    };
    const auto anonymous = [&](const std::string& content) {
        const int fd = AnonymousFile(content);
        if (fd < 0) {
            why_ = std::string("no temporary file: ") + std::strerror(errno);
            ready = false;
        }
        return fd;
    };
    switch (options.in.kind) {
    case Stream::Kind::Text: {
        const int fd = anonymous(options.in.value);
        if (fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, fd, 0);
            closeAfterStart.push_back(fd);
        }
        break;
    }
    case Stream::Kind::File:
        posix_spawn_file_actions_addopen(&actions, 0, options.in.value.c_str(), O_RDONLY, 0);
        break;
    case Stream::Kind::Closed: posix_spawn_file_actions_addclose(&actions, 0); break;
    case Stream::Kind::Pipe: {
        int ends[2];
        if (pipeEnds(ends)) {
            posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
            closeAfterStart.push_back(ends[0]);
            in_ = ends[1];
            fcntl(in_, F_SETFL, O_NONBLOCK);
        }
        break;
    }
    default: break;
    }
    const auto output = [&](int fd, const Stream& stream, int& captured) {
        switch (stream.kind) {
        case Stream::Kind::File:
            posix_spawn_file_actions_addopen(&actions, fd, stream.value.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case Stream::Kind::Closed: posix_spawn_file_actions_addclose(&actions, fd); break;
        case Stream::Kind::Capture:
            captured = anonymous("");
            if (captured >= 0) posix_spawn_file_actions_adddup2(&actions, captured, fd);
            break;
        case Stream::Kind::Pipe:
        case Stream::Kind::NoReader: {
            int ends[2];
            if (pipeEnds(ends)) {
                posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
                closeAfterStart.push_back(ends[1]);
                if (stream.kind == Stream::Kind::NoReader) {
                    close(ends[0]);
                } else {
                    out_ = ends[0];
                    fcntl(out_, F_SETFL, O_NONBLOCK);
                }
            }
            break;
        }
        case Stream::Kind::ToOutput: posix_spawn_file_actions_adddup2(&actions, 1, fd); break;
        default: break;
        }
    };
    output(1, options.out, capturedOut_);
    output(2, options.err, capturedErr_);
    for (const auto& [childFd, ownFd] : options.descriptors) posix_spawn_file_actions_adddup2(&actions, ownFd, childFd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
    if (!options.defaultSignals.empty()) {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int s : options.defaultSignals) sigaddset(&signals, s);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attributes, flags);

    if (ready) {
        rlimit previousLimit{};
        struct sigaction previousAction {};
        if (options.fileSizeLimit) {
            getrlimit(RLIMIT_FSIZE, &previousLimit);
            rlimit limited = previousLimit;
            limited.rlim_cur = *options.fileSizeLimit;
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &previousAction);
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        char** const env = options.environment ? envp.data() : environ;
        pid_t pid = -1;
        const int spawned = program.find('/') == std::string::npos
                                ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), env)
                                : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env);
        if (options.fileSizeLimit) {
            setrlimit(RLIMIT_FSIZE, &previousLimit);
            sigaction(SIGXFSZ, &previousAction, nullptr);
        }
        if (spawned == 0) {
            pid_ = pid;
        } else {
            why_ = "cannot start " + program + ": " + std::strerror(spawned);
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : closeAfterStart) CloseIfOpen(fd);
    if (pid_ <= 0) {
        Release();
        return;
    }
#ifdef SYS_pidfd_open
    // Readable once the child has ended; where the system has none, its end is asked for
    // now and then instead.
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#endif
    if (options.timeoutMs > 0) deadlineNs_ = NowNs() + static_cast<long long>(options.timeoutMs) * 1000000;
}

Child::~Child() {
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Release();
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(pidFd_, other.pidFd_);
    std::swap(in_, other.in_);
    std::swap(out_, other.out_);
    std::swap(capturedOut_, other.capturedOut_);
    std::swap(capturedErr_, other.capturedErr_);
    std::swap(deadlineNs_, other.deadlineNs_);
    std::swap(why_, other.why_);
    return *this;
}

void Child::Release() {
    CloseIfOpen(pidFd_);
    CloseIfOpen(in_);
    CloseIfOpen(out_);
    CloseIfOpen(capturedOut_);
    CloseIfOpen(capturedErr_);
    pid_ = -1;
}

int Child::LeftMs() const {
    if (deadlineNs_ == 0) return -1;
    const long long left = (deadlineNs_ - NowNs() + 999999) / 1000000;
    return left > 0 ? static_cast<int>(left) : 0;
}

bool Child::Write(std::string_view text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{in_, POLLOUT, 0};
            if (poll(&p, 1, LeftMs()) == 0) return false;
        } else if (n >= 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool Child::InputTaken(int timeoutMs) {
    return WaitUntil(
        [&] {
            int unread = 0;
            return ioctl(in_, FIONREAD, &unread) != 0 || unread == 0;
        },
        timeoutMs);
}

void Child::CloseInput() { CloseIfOpen(in_); }

bool Child::Read(std::string& into, int timeoutMs) {
    for (;;) {
        char buffer[65536];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        if (errno == EINTR) continue;
        const int left = LeftMs();
        const int wait = timeoutMs < 0 ? left : left < 0 ? timeoutMs : std::min(left, timeoutMs);
        pollfd p{out_, POLLIN, 0};
        if (wait == 0 || poll(&p, 1, wait) == 0) return false;
    }
}

void Child::CloseOutput() { CloseIfOpen(out_); }

bool Child::WaitForEnd(int timeoutMs) {
    const long long until = timeoutMs < 0 ? 0 : NowNs() + static_cast<long long>(timeoutMs) * 1000000;
    for (;;) {
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0) {
            if (ended.si_pid == pid_) return true;
        } else if (errno != EINTR) {
            return true;   // nothing left to wait for
        }
        int wait = 5;   // without a pidfd: how often its end is asked for
        if (until != 0) {
            const long long left = (until - NowNs() + 999999) / 1000000;
            if (left <= 0) return false;
            if (pidFd_ >= 0 || left < wait) wait = static_cast<int>(left);
        } else if (pidFd_ >= 0) {
            wait = -1;
        }
        if (pidFd_ >= 0) {
            pollfd p{pidFd_, POLLIN, 0};
            poll(&p, 1, wait);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
    }
}

ChildResult Child::Wait() {
    ChildResult result;
    result.why = why_;
    result.started = Started();
    if (!Started()) return result;
    CloseInput();
    if (!WaitForEnd(LeftMs())) {
        result.timedOut = true;
        kill(-pid_, SIGKILL);
        WaitForEnd(-1);
    }
    // Ended, not yet reaped: its counters are still there to read.
    result.writeCalls = WriteCalls(pid_);
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.userSeconds = Seconds(usage.ru_utime);
    result.systemSeconds = Seconds(usage.ru_stime);
    if (capturedOut_ >= 0) result.out = ReadBack(capturedOut_);
    if (capturedErr_ >= 0) result.err = ReadBack(capturedErr_);
    Release();
    return result;
}

void Child::Stop(int graceMs) {
    if (!Started()) return;
    kill(-pid_, SIGTERM);
    if (!WaitForEnd(graceMs)) kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Release();
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, ChildOptions options) {
    return Child(program, args, std::move(options)).Wait();
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeoutMs) {
    ChildOptions options;
    options.environment = EnvironmentWith(env);
    options.timeoutMs = timeoutMs;
    return RunChild(program, args, std::move(options));
}

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : env) {
        if (!key.empty() && key[0] == '-')
            all.erase(key.substr(1));
        else
            all[key] = value;
    }
    std::vector<std::string> result;
    for (const auto& [key, value] : all) result.push_back(key + "=" + value);
    return result;
}

std::vector<std::string> EnvironmentInLocale(const std::string& locale) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0 || entry.rfind("LANGUAGE=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("LC_ALL=" + locale);
    return env;
}

const char* ProgramUnderTest(const char* builtHere) {
    const char* named = std::getenv("WATERLEVEL_CALC");
    return named != nullptr && *named != '\0' ? named : builtHere;
}

int Shell(const std::string& command, int timeoutMs) {
    ChildOptions options;
    options.out = Stream::Inherit();
    options.err = Stream::Inherit();
    options.timeoutMs = timeoutMs;
    const ChildResult r = RunChild("/bin/sh", {"-c", command}, std::move(options));
    return r.Exited() ? r.exitCode : -1;
}

std::string ShellOutput(const std::string& command, int timeoutMs) {
    ChildOptions options;
    options.err = Stream::Inherit();
    options.timeoutMs = timeoutMs;
    std::string out = RunChild("/bin/sh", {"-c", command}, std::move(options)).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
}

std::string LineWith(const std::string& text, const std::string& prefix) {
    const auto lines = LinesWith(text, prefix);
    return lines.empty() ? "<missing " + prefix + ">" : lines.front();
}

}  // namespace wl::test
