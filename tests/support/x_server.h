#pragma once

// A virtual X display (Xvfb) with the openbox window manager, for tests of the real window.

#include <map>
#include <string>
#include <vector>

#include "child_process.h"

namespace wl::test {

class XServer {
public:
    // Starts Xvfb with the given DPI (and Xft.dpi set to it) and screen (WxHxDEPTH), and
    // openbox, and returns once openbox manages the screen; Ok() tells.
    explicit XServer(int dpi = 96, const std::string& screen = "1280x800x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Display() const { return display_; }
    const std::string& Why() const { return why_; }

    static bool Available();

private:
    Child xvfb_;
    Child wm_;
    bool ok_ = false;
    std::string display_;
    std::string why_;
};

// Starts Xvfb on a free display with the given DPI and screen; returns the display
// (":N") and sets `server`, or returns empty with a reason in `why`. Child::Stop ends it.
std::string StartXvfb(int dpi, const std::string& screen, Child& server, std::string& why);
// Starts a server program with DISPLAY (unless empty) and `env` set and its output
// discarded, to run until Child::Stop.
Child StartServer(const std::vector<std::string>& command, const std::string& display,
                  const std::map<std::string, std::string>& env = {});

// Under AddressSanitizer, whole stacks for the leaks of a program started with `env`:
// the leaks of Qt's plugins that tests/sanitizer/lsan.supp names by function lie beyond
// the fast unwinder's reach.
void WholeStacksUnderAsan(std::map<std::string, std::string>& env);

// Locales generated for the tests under one directory (LOCPATH), or empty with a reason.
struct TestLocales {
    std::string path;
    std::string why;
};
const TestLocales& GeneratedLocales();

}  // namespace wl::test
