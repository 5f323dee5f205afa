#include "x_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "child_process.h"
#include "spawn_env.h"

namespace wl::test {

pid_t Spawn(const std::vector<std::string>& command, const std::string& display,
            const std::map<std::string, std::string>& env) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> copy = command;
        std::vector<char*> argv = NullTerminated(copy);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

bool XServer::Available() {
    return Shell("command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 && "
                 "command -v xrdb >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") == 0;
}

std::string StartXvfb(int dpi, const std::string& screen, pid_t& pid, std::string& why) {
    // Xvfb chooses a free display itself and writes its number to a pipe, so that tests
    // running at the same time never share one.
    int numberPipe[2];
    if (pipe(numberPipe) != 0) {
        why = "no pipe";
        return {};
    }
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
        close(numberPipe[0]);
        dup2(numberPipe[1], 3);
        if (numberPipe[1] != 3) close(numberPipe[1]);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        const std::string dpiText = std::to_string(dpi);
        // -noreset: by default the server starts afresh whenever its last client leaves,
        // and a client connecting meanwhile (the window manager, while a test's xprop has
        // just left) is refused.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-dpi", dpiText.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    std::string number;
    pollfd fd{numberPipe[0], POLLIN, 0};
    while (poll(&fd, 1, 10000) > 0) {
        char c = 0;
        if (read(numberPipe[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(numberPipe[0]);
    if (number.empty()) {
        why = "Xvfb did not start";
        return {};
    }
    return ":" + number;
}

XServer::XServer(int dpi, const std::string& screen) {
    if (!Available()) {
        why_ = "Xvfb, openbox, xrdb or xprop is not installed";
        return;
    }
    display_ = StartXvfb(dpi, screen, xvfb_, why_);
    if (display_.empty()) return;
    wm_ = Spawn({"openbox"}, display_);
    // Openbox names its check window on the root window once it manages the screen. A
    // window mapped before that would be shown without a frame and taken over by the
    // window manager later, unmapped and mapped again in the middle of a test.
    const std::string managing =
        "DISPLAY=" + display_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    if (!WaitUntil([&] { return Shell(managing) == 0; }, 20000)) {
        why_ = "openbox did not start";
        return;
    }
    // After the window manager, which may set the resources of its own.
    if (Shell("echo 'Xft.dpi: " + std::to_string(dpi) + "' | DISPLAY=" + display_ + " xrdb -merge") != 0) {
        why_ = "xrdb failed";
        return;
    }
    ok_ = true;
}

XServer::~XServer() {
    Stop(wm_);
    Stop(xvfb_);
}

const TestLocales& GeneratedLocales() {
    static const TestLocales locales = [] {
        TestLocales result;
        const std::string dir = std::filesystem::temp_directory_path().string() + "/waterlevel-test-locales-" +
                                std::to_string(getuid());
        const auto complete = [](const std::string& d) {
            return std::filesystem::exists(d + "/ru_RU.UTF-8/LC_NUMERIC") &&
                   std::filesystem::exists(d + "/de_DE.UTF-8/LC_NUMERIC");
        };
        if (complete(dir)) {
            result.path = dir;
            return result;
        }
        // Built aside and moved in place, so that tests running at the same time never see
        // a half-written locale.
        const std::string work = dir + ".tmp-" + std::to_string(getpid());
        std::filesystem::create_directories(work);
        for (const char* name : {"ru_RU", "de_DE"}) {
            const std::string target = work + "/" + name + ".UTF-8";
            Shell(std::string("localedef -i ") + name + " -f UTF-8 " + target + " >/dev/null 2>&1");
        }
        std::error_code error;
        if (complete(work)) std::filesystem::rename(work, dir, error);
        std::filesystem::remove_all(work, error);
        if (complete(dir))
            result.path = dir;
        else
            result.why = "localedef could not generate ru_RU.UTF-8 and de_DE.UTF-8";
        return result;
    }();
    return locales;
}

}  // namespace wl::test
