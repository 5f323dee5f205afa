#include "x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "child_process.h"

namespace wltest {

namespace {

pid_t Spawn(const std::vector<std::string>& command, const std::string& display) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        std::vector<std::string> copy = command;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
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

}  // namespace

bool XServer::Available() {
    return Shell("command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 && "
                 "command -v xrdb >/dev/null 2>&1") == 0;
}

XServer::XServer(int dpi) {
    if (!Available()) {
        why_ = "Xvfb, openbox or xrdb is not installed";
        return;
    }
    int n = 150 + static_cast<int>(getpid() % 200);
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        ++n;
    display_ = ":" + std::to_string(n);
    xvfb_ = Spawn({"Xvfb", display_, "-screen", "0", "1280x800x24", "-dpi", std::to_string(dpi),
                   "-nolisten", "tcp"},
                  "");
    for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        why_ = "Xvfb did not start";
        return;
    }
    wm_ = Spawn({"openbox"}, display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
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
        const std::string dir = std::filesystem::temp_directory_path().string() + "/wltest-locales-" +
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

}  // namespace wltest
