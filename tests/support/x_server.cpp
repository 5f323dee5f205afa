#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace wl::test {

Child StartServer(const std::vector<std::string>& command, const std::string& display,
                  const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all = env;
    if (!display.empty()) all["DISPLAY"] = display;
    ChildOptions options;
    options.environment = EnvironmentWith(all);
    options.out = Stream::File("/dev/null");
    options.err = Stream::File("/dev/null");
    options.timeoutMs = 0;
    return Child(command.front(), {command.begin() + 1, command.end()}, std::move(options));
}

bool XServer::Available() {
    return Shell("command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 && "
                 "command -v xrdb >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") == 0;
}

std::string StartXvfb(int dpi, const std::string& screen, Child& server, std::string& why) {
    // Xvfb chooses a free display itself and writes its number to a pipe, so that tests
    // running at the same time never share one.
    int numberPipe[2];
    if (pipe2(numberPipe, O_CLOEXEC) != 0) {
        why = "no pipe";
        return {};
    }
    // -noreset: by default the server starts afresh whenever its last client leaves,
    // and a client connecting meanwhile (the window manager, while a test's xprop has
    // just left) is refused.
    ChildOptions options;
    options.out = Stream::File("/dev/null");
    options.err = Stream::File("/dev/null");
    options.descriptors = {{3, numberPipe[1]}};
    options.timeoutMs = 0;
    server = Child("Xvfb",
                   {"-displayfd", "3", "-screen", "0", screen, "-dpi", std::to_string(dpi), "-nolisten", "tcp",
                    "-noreset"},
                   std::move(options));
    close(numberPipe[1]);
    std::string number;
    pollfd fd{numberPipe[0], POLLIN, 0};
    while (server.Started() && poll(&fd, 1, 10000) > 0) {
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
    wm_ = StartServer({"openbox"}, display_);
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
    wm_.Stop();
    xvfb_.Stop();
}

void WholeStacksUnderAsan(std::map<std::string, std::string>& env) {
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = std::string(asan) + ":fast_unwind_on_malloc=0";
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
