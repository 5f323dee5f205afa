#include "wayland_server.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "x_server.h"

namespace wl::test {

bool WaylandServer::Available() {
    return Shell("command -v weston >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") == 0 &&
           Shell("ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1") == 0;
}

WaylandServer::WaylandServer(int scale, int width, int height) {
    if (!Available()) {
        why_ = "weston, Xvfb or Qt's Wayland plugin (qt6-wayland) is not installed";
        return;
    }
    // The output window fills the X screen, so that the pointer is always over it.
    const std::string screen = std::to_string(width * scale) + "x" + std::to_string(height * scale) + "x24";
    xDisplay_ = StartXvfb(96, screen, xvfb_, why_);
    if (xDisplay_.empty()) return;
    std::string dir = std::filesystem::temp_directory_path().string() + "/waterlevel-test-wayland-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        why_ = "no runtime directory";
        return;
    }
    runtimeDir_ = dir;
    socket_ = "wayland-test";
    // Wayland clients repeat a held key themselves; on a loaded machine the release of a key
    // typed by the test can come later than the repeat delay, and the repeated Enter would
    // press the button again once the box has gone. The compositor is told not to repeat
    // within a test's time.
    const std::string config = runtimeDir_ + "/weston.ini";
    std::ofstream(config) << "[keyboard]\nrepeat-delay=600000\n";
    weston_ = StartServer({"weston", "--config=" + config, "--backend=x11-backend.so", "--use-pixman",
                           "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                           "--scale=" + std::to_string(scale), "--socket=" + socket_, "--idle-time=0"},
                          xDisplay_, {{"XDG_RUNTIME_DIR", runtimeDir_}});
    const std::string socketPath = runtimeDir_ + "/" + socket_;
    if (!WaitUntil([&] { return std::filesystem::exists(socketPath); }, 5000)) {
        why_ = "weston did not start";
        return;
    }
    // The desktop shell's own client maps its panel and background a moment later; nothing
    // waits for them: the tests act once the program reports the keyboard focus where they
    // type (the driver's box-shown), which is what their keys need.
    ok_ = true;
}

WaylandServer::~WaylandServer() {
    weston_.Stop();
    xvfb_.Stop();
    if (!runtimeDir_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(runtimeDir_, error);
    }
}

std::map<std::string, std::string> WaylandServer::Environment(std::map<std::string, std::string> env) const {
    env["WAYLAND_DISPLAY"] = socket_;
    env["XDG_RUNTIME_DIR"] = runtimeDir_;
    WholeStacksUnderAsan(env);
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM"}) {
        env.erase(name);
        env[std::string("-") + name] = "";
    }
    return env;
}

}  // namespace wl::test
