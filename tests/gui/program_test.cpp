// The program as a whole, in child processes of its test builds: the start state, exit
// codes after the error box and after closing the window, the start-up failures, the
// command line that Qt must not read, and the real window under an X server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include "support/child_process.h"
#include "support/x_server.h"

using wltest::LineWith;
using wltest::LinesWith;
using wltest::RunChild;

namespace {

const std::string kDriven = WLTEST_DRIVEN_PROGRAM;        // with the stored layout
const std::string kNoLayout = WLTEST_NOLAYOUT_PROGRAM;    // without it
const std::string kBoxTail = "\\r\\n\\r\\nPress OK to ignore and risk data corruption.\\r\\nPress Cancel to kill the program.";
const std::string kCaption = "Уровень воды Ксарти Тилмарн";

std::map<std::string, std::string> Offscreen(const std::string& script) {
    return {{"QT_QPA_PLATFORM", "offscreen"}, {"WLTEST_SCRIPT", script}, {"LC_ALL", "C.UTF-8"}};
}

struct StoredControl {
    const char* name;
    const char* kind;
    int left, top, width, height;  // width/height: -1 where the control sizes itself
    const char* text;
};

// Creation order, geometry and texts as stored.
const StoredControl kControls[] = {
    {"Label1", "appkit::TLabel", 19, 16, -1, -1, "Нач уровень"},
    {"Label2", "appkit::TLabel", 19, 56, -1, -1, "За 1 час поднимется на "},
    {"Edit1", "appkit::TEdit", 128, 16, 101, -1, ""},
    {"Edit2", "appkit::TEdit", 152, 56, 101, -1, ""},
    {"Label3", "appkit::TLabel", 19, 88, -1, -1, "Будет набираться "},
    {"Edit3", "appkit::TEdit", 128, 88, 97, -1, ""},
    {"Label4", "appkit::TLabel", 264, 60, -1, -1, "%"},
    {"Label5", "appkit::TLabel", 21, 120, -1, -1, "За сколько часов превысит"},
    {"Edit4", "appkit::TEdit", 184, 118, 100, -1, ""},
    {"Label6", "appkit::TLabel", 235, 18, -1, -1, "м"},
    {"Label7", "appkit::TLabel", 233, 93, -1, -1, "ч"},
    {"Label8", "appkit::TLabel", 288, 118, -1, -1, "м"},
    {"Button1", "appkit::TButton", 48, 144, 285, 32, "Выполнить расчеты"},
    {"Label9", "appkit::TLabel", 9, 190, -1, -1, "За"},
    {"Label10", "appkit::TLabel", 32, 189, -1, -1, "неизвестно"},
    {"Label11", "appkit::TLabel", 9, 210, -1, -1, "Через "},
    {"Label12", "appkit::TLabel", 56, 208, -1, -1, "неизвестно"},
};

// Checks a "report" of the driver against the stored window.
void ExpectStoredWindow(const std::string& out) {
    EXPECT_EQ(LineWith(out, "window: "), "visible=1 caption=" + kCaption);
    EXPECT_EQ(LineWith(out, "frame: "), "235,98");
    EXPECT_EQ(LineWith(out, "client: "), "641x254");
    EXPECT_EQ(LineWith(out, "direction: "), "ltr");
    EXPECT_EQ(LineWith(out, "ratio: "), "1");
    EXPECT_EQ(LineWith(out, "focus: "), "Edit1");
    const auto controls = LinesWith(out, "control: ");
    ASSERT_EQ(controls.size(), std::size(kControls)) << out;
    for (size_t i = 0; i < controls.size(); ++i) {
        const StoredControl& c = kControls[i];
        std::istringstream line(controls[i]);
        std::string name, kind, pos, size;
        line >> name >> kind >> pos >> size;
        std::string text;
        std::getline(line, text);
        if (!text.empty()) text.erase(0, 1);
        SCOPED_TRACE(controls[i]);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(pos, std::to_string(c.left) + "," + std::to_string(c.top));
        const int width = std::stoi(size.substr(0, size.find('x')));
        const int height = std::stoi(size.substr(size.find('x') + 1));
        if (c.width >= 0) {
            EXPECT_EQ(width, c.width);
        }
        if (c.height >= 0) {
            EXPECT_EQ(height, c.height);
        }
        EXPECT_GT(height, 0);
        EXPECT_EQ(text, c.text);
    }
}

TEST(Program, StartsWithTheStoredWindowAndEndsWith0WhenClosed) {
    const auto r = RunChild(kDriven, {}, Offscreen("shown|report|close"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectStoredWindow(r.out);
}

TEST(Program, QtCommandLineOptionsChangeNothing) {
    const auto r = RunChild(kDriven, {"-reverse", "-qwindowgeometry", "100x100+0+0", "-style", "windows",
                                      "-platform", "nonexistent"},
                            Offscreen("shown|report|close"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectStoredWindow(r.out);
}

TEST(Program, ErrorBoxAnswers) {
    struct Case {
        const char* answer;
        bool goesOn;  // OK: the program goes on until the window is closed
    };
    for (const Case& c : {Case{"OK", true}, Case{"Enter", true}, Case{"Cancel", false},
                          Case{"Escape", false}, Case{"Close", false}}) {
        SCOPED_TRACE(c.answer);
        const auto r = RunChild(kDriven, {},
                                Offscreen(std::string("shown|labels-at-exit|set:Edit1=x|set:Edit2=10|click:Button1|answer:") +
                                          c.answer + "|wait:200|report|close"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(LineWith(r.out, "box-title: "), "waterlevel");
        EXPECT_EQ(LineWith(r.out, "box-text: "), "\"x\" is an invalid float." + kBoxTail);
        EXPECT_EQ(LineWith(r.out, "box-buttons: "), "&OK Cancel default=OK");
        if (c.goesOn) {
            // The window is usable again: the texts are kept, the labels unchanged, and
            // the focus is where it was (the button that was clicked had none).
            EXPECT_EQ(LineWith(r.out, "window: "), "visible=1 caption=" + kCaption);
            EXPECT_EQ(LineWith(r.out, "exit-edits: "), "x|10||");
            EXPECT_EQ(LineWith(r.out, "exit-label10: "), "неизвестно");
        } else {
            // Ended at once: nothing after the box ran.
            EXPECT_EQ(r.out.find("window: "), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("exit-label10"), std::string::npos) << r.out;
        }
    }
}

TEST(Program, EachFailureShowsItsOwnBox) {
    const auto r = RunChild(kDriven, {},
                            Offscreen("shown|labels-at-exit|set:Edit1=1|set:Edit4=abc|click:Button1|answer:OK|"
                                      "set:Edit4=1|set:Edit3=1,5|click:Button1|answer:OK|close"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto texts = LinesWith(r.out, "box-text: ");
    ASSERT_EQ(texts.size(), 2u) << r.out;
    EXPECT_EQ(texts[0], "\"abc\" is an invalid float." + kBoxTail);
    EXPECT_EQ(texts[1], "\"1,5\" is an invalid integer." + kBoxTail);
}

TEST(Program, ClickRunsTheCalculation) {
    const auto r = RunChild(kDriven, {},
                            Offscreen("shown|labels-at-exit|set:Edit1=1|set:Edit2=10|set:Edit3=5|set:Edit4=1.5|"
                                      "key:Button1=Return|wait:100|close"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "exit-label10: "), "5 ч уровень составит 1.61 метров");
    EXPECT_EQ(LineWith(r.out, "exit-label12: "), "5 ч уровень превысит 1.5 м");
}

TEST(Program, MissingLayoutEndsWith217AfterOkAnd0AfterCancel) {
    const std::string message =
        "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. "
        "See the global variable RequireDerivedFormResource.";
    for (const auto& [answer, code] : {std::pair{"OK", 217}, std::pair{"Enter", 217},
                                       std::pair{"Cancel", 0}, std::pair{"Escape", 0}}) {
        SCOPED_TRACE(answer);
        const auto r = RunChild(kNoLayout, {}, Offscreen(std::string("answer:") + answer));
        EXPECT_EQ(r.exitCode, code) << r.err;
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(LineWith(r.out, "box-text: "), message + kBoxTail);
        EXPECT_EQ(LineWith(r.out, "box-title: "), "waterlevel");
    }
}

TEST(Program, NoDisplayEndsWith217AndAMessage) {
    auto env = Offscreen("");
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = ":4242";
    env["-WAYLAND_DISPLAY"] = "";
    const auto r = RunChild(kDriven, {}, env);
    EXPECT_EQ(r.exitCode, 217) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.err.find("waterlevel: cannot start"), std::string::npos) << r.err;
}

// A copy of the test build under another name, removed with its directory at the end.
class RenamedProgram {
public:
    explicit RenamedProgram(const std::string& name)
        : dir_(std::filesystem::temp_directory_path().string() + "/wltest-rename-" + std::to_string(getpid())),
          path_(dir_ + "/" + name) {
        std::filesystem::create_directories(dir_);
        std::filesystem::copy_file(kDriven, path_, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    ~RenamedProgram() { std::filesystem::remove_all(dir_); }
    const std::string& Path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

TEST(Program, BoxTitleFollowsTheExecutableName) {
    const std::pair<const char*, const char*> cases[] = {{"water.level.bin", "water.level"}, {"Уровень.bin", "Уровень"}};
    for (const auto& [name, title] : cases) {
        const RenamedProgram renamed(name);
        const auto r = RunChild(renamed.Path(), {}, Offscreen("shown|report|set:Edit1=x|click:Button1|answer:Cancel"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(LineWith(r.out, "box-title: "), title);
        EXPECT_EQ(LineWith(r.out, "window: "), "visible=1 caption=" + kCaption);
    }
}

TEST(Program, SeparatorsAreReadAtStartUpFromTheLocale) {
    const auto& locales = wltest::GeneratedLocales();
    if (locales.path.empty()) GTEST_SKIP() << locales.why;
    for (const auto& [locale, expected] : {std::pair{"ru_RU.UTF-8", "2c 2c"}, std::pair{"de_DE.UTF-8", "2c 2e"},
                                           std::pair{"C", "2e 2c"}}) {
        SCOPED_TRACE(locale);
        auto env = Offscreen("shown|labels-at-exit|report|set:Edit1=1|set:Edit2=10|set:Edit3=5|set:Edit4=1,5|"
                             "click:Button1|wait:100|close");
        env["LC_ALL"] = locale;
        env["LOCPATH"] = locales.path;
        const auto r = RunChild(kDriven, {}, env);
        EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
        // ru_RU's thousands separator is U+202F: the start-up read keeps the default.
        EXPECT_EQ(LineWith(r.out, "separators: "), expected);
        if (std::string(locale) != "C") {
            EXPECT_EQ(LineWith(r.out, "exit-label10: "), "5 ч уровень составит 1,61 метров");
        }
    }
}

// Under a real X server with a window manager.

// The same environment with the program on the given X server.
std::map<std::string, std::string> OnX(const wltest::XServer& x, std::map<std::string, std::string> env) {
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = x.Display();
    return env;
}

TEST(ProgramOnX, KeepsDevicePixelsAndPositionsAt192Dpi) {
    wltest::XServer x(192);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const auto r = RunChild(kDriven, {}, OnX(x, Offscreen("shown|wait:300|report|close")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "dpi: "), "192");
    EXPECT_EQ(LineWith(r.out, "ratio: "), "1");
    EXPECT_EQ(LineWith(r.out, "client: "), "641x254");
    EXPECT_EQ(LineWith(r.out, "frame: "), "235,98");
    const auto controls = LinesWith(r.out, "control: ");
    ASSERT_EQ(controls.size(), std::size(kControls));
    for (size_t i = 0; i < controls.size(); ++i) {
        const StoredControl& c = kControls[i];
        const std::string pos = std::to_string(c.left) + "," + std::to_string(c.top) + " ";
        EXPECT_NE(controls[i].find(" " + pos), std::string::npos) << controls[i];
        if (c.width >= 0) {
            EXPECT_NE(controls[i].find(pos + std::to_string(c.width) + "x"), std::string::npos) << controls[i];
        }
    }
}

TEST(ProgramOnX, IsNotMovedOntoAScreenTooSmallForIt) {
    wltest::XServer x(96, "640x480x24");
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const auto r = RunChild(kDriven, {}, OnX(x, Offscreen("shown|wait:300|report|close")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "frame: "), "235,98");
    EXPECT_EQ(LineWith(r.out, "client: "), "641x254");
}

// Starts the program, lets `user` act on it through the X server, and returns its result.
wltest::ChildResult RunOnX(const wltest::XServer& x, std::map<std::string, std::string> env,
                           const std::function<void()>& user, const std::string& path = kDriven) {
    env = OnX(x, std::move(env));
    wltest::ChildResult result;
    std::thread program([&] { result = RunChild(path, {}, env, 30000); });
    // Wait for the window to be mapped.
    const std::string find = "DISPLAY=" + x.Display() + " xdotool search --sync --onlyvisible --name 'Уровень воды' >/dev/null 2>&1";
    wltest::Shell(find);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    user();
    program.join();
    return result;
}

TEST(ProgramOnX, UserTypesPressesEnterOnTheButtonAndClosesWithAltF4) {
    if (wltest::Shell("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const auto& locales = wltest::GeneratedLocales();
    if (locales.path.empty()) GTEST_SKIP() << locales.why;
    wltest::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::string xdo = "DISPLAY=" + x.Display() + " xdotool ";
    const std::string shot = std::string(WLTEST_OUTPUT_DIR) + "/first-click-on-x.png";
    auto env = Offscreen("labels-at-exit");
    env["LC_ALL"] = "ru_RU.UTF-8";
    env["LOCPATH"] = locales.path;
    const auto r = RunOnX(x, env, [&] {
        wltest::Shell(xdo + "type --delay 20 '1'");
        wltest::Shell(xdo + "key Tab && " + xdo + "type --delay 20 '10'");
        wltest::Shell(xdo + "key Tab && " + xdo + "type --delay 20 '5'");
        wltest::Shell(xdo + "key Tab && " + xdo + "type --delay 20 '1,5'");
        wltest::Shell(xdo + "key Tab && sleep 0.2 && " + xdo + "key Return && sleep 0.5");
        wltest::Shell("DISPLAY=" + x.Display() + " import -window root '" + shot + "' >/dev/null 2>&1");
        wltest::Shell(xdo + "key alt+F4");
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "exit-edits: "), "1|10|5|1,5");
    EXPECT_EQ(LineWith(r.out, "exit-label10: "), "5 ч уровень составит 1,61 метров");
    EXPECT_EQ(LineWith(r.out, "exit-label12: "), "5 ч уровень превысит 1,5 м");
}

TEST(ProgramOnX, WindowManagerCloseRequestEndsWith0) {
    if (wltest::Shell("command -v wmctrl >/dev/null 2>&1") != 0) GTEST_SKIP() << "wmctrl is not installed";
    wltest::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const auto r = RunOnX(x, Offscreen("labels-at-exit"), [&] {
        wltest::Shell("DISPLAY=" + x.Display() + " xdotool type --delay 20 'unsaved text'");
        wltest::Shell("DISPLAY=" + x.Display() + " wmctrl -c 'Уровень воды'");
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "exit-edits: "), "unsaved text|||");
}

TEST(ProgramOnX, WindowClassIsTheApplicationTitle) {
    if (wltest::Shell("command -v xprop >/dev/null 2>&1") != 0) GTEST_SKIP() << "xprop is not installed";
    wltest::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::string out = std::string(WLTEST_OUTPUT_DIR) + "/wm-class-" + std::to_string(getpid()) + ".txt";
    const auto r = RunOnX(x, Offscreen(""), [&] {
        wltest::Shell("DISPLAY=" + x.Display() + " xprop -id $(DISPLAY=" + x.Display() +
                      " xdotool search --onlyvisible --name 'Уровень воды' | head -1) WM_CLASS _NET_WM_ICON > '" + out + "' 2>&1");
        wltest::Shell("DISPLAY=" + x.Display() + " wmctrl -c 'Уровень воды'");
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(out);
    const std::string props((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"waterlevel\", \"waterlevel\""), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << props.substr(0, 200);
}

// The bytes of a WM_CLASS value for one name, as xprop shows them in hexadecimal.
std::string WindowClassBytes(const std::string& latin1) {
    std::string shown;
    for (int copy = 0; copy < 2; ++copy) {
        for (const char c : latin1 + std::string(1, '\0')) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned char>(c));
            shown += (shown.empty() ? "" : ", ") + std::string(hex);
        }
    }
    return "WM_CLASS(STRING) = " + shown;
}

// Renamed, the program keeps a window class that its Latin-1 string holds as it is:
// the name in Latin-1 bytes, or "waterlevel".
TEST(ProgramOnX, WindowClassOfARenamedProgram) {
    if (wltest::Shell("command -v xprop >/dev/null 2>&1") != 0) GTEST_SKIP() << "xprop is not installed";
    wltest::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::pair<const char*, std::string> cases[] = {
        {"water.level.bin", "water.level"}, {"Уровень.bin", "waterlevel"}, {"Größe.bin", "Gr\xf6\xdf" "e"}};
    for (const auto& [name, windowClass] : cases) {
        const RenamedProgram renamed(name);
        const std::string out = std::string(WLTEST_OUTPUT_DIR) + "/wm-class-" + std::to_string(getpid()) + ".txt";
        const auto r = RunOnX(
            x, Offscreen(""),
            [&] {
                wltest::Shell("DISPLAY=" + x.Display() + " xprop -id $(DISPLAY=" + x.Display() +
                              " xdotool search --onlyvisible --name 'Уровень воды' | head -1) -f WM_CLASS 8x WM_CLASS > '" +
                              out + "' 2>&1");
                wltest::Shell("DISPLAY=" + x.Display() + " wmctrl -c 'Уровень воды'");
            },
            renamed.Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::ifstream in(out);
        const std::string props((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(out);
        EXPECT_NE(props.find(WindowClassBytes(windowClass)), std::string::npos) << name << ": " << props;
    }
}

}  // namespace
