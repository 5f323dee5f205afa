#pragma once

// A Wayland compositor for tests of the real window: weston, drawing into a window of its
// own virtual X display (Xvfb), so that xdotool on that display types into the surface
// that weston gives the keyboard to, and a screenshot of it shows the desktop.

#include <map>
#include <string>

#include "child_process.h"

namespace wl::test {

class WaylandServer {
public:
    // Starts weston with one output of `width` x `height` logical pixels at `scale`.
    explicit WaylandServer(int scale = 1, int width = 1024, int height = 640);
    ~WaylandServer();
    WaylandServer(const WaylandServer&) = delete;
    WaylandServer& operator=(const WaylandServer&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Why() const { return why_; }
    // The X display that shows the compositor's output and takes xdotool's input.
    const std::string& XDisplay() const { return xDisplay_; }

    // An environment for a program on this compositor only: WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR set, DISPLAY removed, Qt's platform left to Qt's own choice.
    std::map<std::string, std::string> Environment(std::map<std::string, std::string> env) const;

    static bool Available();

private:
    Child xvfb_;
    Child weston_;
    bool ok_ = false;
    std::string xDisplay_;
    std::string runtimeDir_;
    std::string socket_;
    std::string why_;
};

}  // namespace wl::test
