// The program as a whole, in child processes of its test builds: the start state, exit
// codes after the error box and after closing the window, the start-up failures, the
// command line that Qt must not read, and the real window under an X server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include "child_process.h"
#include "wayland_server.h"
#include "x_server.h"

using wl::test::LineWith;
using wl::test::LinesWith;
using wl::test::RunChild;
using wl::test::ShellOutput;
using wl::test::WaitUntil;

namespace {

const std::string kDriven = WATERLEVEL_TEST_DRIVEN_PROGRAM;        // with the stored layout
const std::string kNoLayout = WATERLEVEL_TEST_NOLAYOUT_PROGRAM;    // without it
const std::string kBoxTail = "\\r\\n\\r\\nPress OK to ignore and risk data corruption.\\r\\nPress Cancel to kill the program.";
const std::string kCaption = "Уровень воды Ксарти Тилмарн";

// The program's messages in English: C.UTF-8 and no LANGUAGE, which gettext would
// follow in that locale.
std::map<std::string, std::string> Offscreen(const std::string& script) {
    std::map<std::string, std::string> env = {
        {"QT_QPA_PLATFORM", "offscreen"}, {"WATERLEVEL_TEST_SCRIPT", script}, {"LC_ALL", "C.UTF-8"}, {"-LANGUAGE", ""}};
    wl::test::WholeStacksUnderAsan(env);
    return env;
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

TEST(Program, NoDisplayEndsWith217AndAMessageThatNamesTheDisplayTried) {
    const std::string runtime = std::filesystem::temp_directory_path().string();
    struct Case {
        std::map<std::string, std::string> env;
        const char* named;  // the display the message names
        const char* start = "waterlevel: cannot start";
    };
    std::vector<Case> cases = {
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4242"}, {"-WAYLAND_DISPLAY", ""}},
         "Tried the X display \":4242\" (DISPLAY)."},
        // A Wayland session without X: Qt's own choice, Wayland first.
        {{{"-QT_QPA_PLATFORM", ""}, {"-DISPLAY", ""}, {"WAYLAND_DISPLAY", "waterlevel-test-no-such-socket"},
          {"XDG_RUNTIME_DIR", runtime}},
         "Tried the Wayland display \"waterlevel-test-no-such-socket\" (WAYLAND_DISPLAY)."},
    };
    // In the user's language, where a catalogue matches it.
    const auto& locales = wl::test::GeneratedLocales();
    if (!locales.path.empty()) {
        cases.push_back({{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4242"}, {"-WAYLAND_DISPLAY", ""},
                          {"LC_ALL", "ru_RU.UTF-8"}, {"LOCPATH", locales.path}},
                         "Пробовали дисплей X \":4242\" (DISPLAY).",
                         "waterlevel: не удаётся запуститься: не удалось открыть оконную систему."});
        cases.push_back({{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4242"}, {"-WAYLAND_DISPLAY", ""},
                          {"LC_ALL", "de_DE.UTF-8"}, {"LOCPATH", locales.path}},
                         "Tried the X display \":4242\" (DISPLAY)."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        auto env = Offscreen("");
        for (const auto& [name, value] : c.env) {
            if (name[0] == '-') env.erase(name.substr(1));
            env[name] = value;
        }
        const auto r = RunChild(kDriven, {}, env);
        EXPECT_EQ(r.exitCode, 217) << r.err;
        EXPECT_EQ(r.signal, 0);
        EXPECT_NE(r.err.find(c.start), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

// Qt's variables for a larger display change the scale at most, never the layout: the
// font keeps its 96-DPI size, the texts and controls their places; scaling stays on.
TEST(Program, DpiVariablesChangeTheScaleNotTheLayout) {
    const auto ref = RunChild(kDriven, {}, Offscreen("shown|report|close"));
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    struct Case {
        std::map<std::string, std::string> env;
        const char* ratio;
    };
    const Case cases[] = {
        {{{"QT_FONT_DPI", "144"}}, "1.5"},
        {{{"QT_SCALE_FACTOR", "2"}}, "2"},
        {{{"QT_ENABLE_HIGHDPI_SCALING", "0"}, {"QT_FONT_DPI", "144"}}, "1.5"},
        {{{"QT_SCREEN_SCALE_FACTORS", "1.25"}}, "1.25"},
    };
    for (const Case& c : cases) {
        auto env = Offscreen("shown|report|close");
        std::string what;
        for (const auto& [name, value] : c.env) {
            env[name] = value;
            what += name + "=" + value + " ";
        }
        SCOPED_TRACE(what);
        const auto r = RunChild(kDriven, {}, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(LineWith(r.out, "ratio: "), c.ratio);
        EXPECT_EQ(LineWith(r.out, "client: "), "641x254");
        // The font in pixels at 96 DPI, and every control where and as large as at 96 DPI.
        EXPECT_EQ(LineWith(r.out, "font: "), LineWith(ref.out, "font: "));
        EXPECT_EQ(LinesWith(r.out, "control: "), LinesWith(ref.out, "control: "));
    }
}

// A copy of the test build under another name, removed with its directory at the end.
class RenamedProgram {
public:
    explicit RenamedProgram(const std::string& name)
        : dir_(std::filesystem::temp_directory_path().string() + "/waterlevel-test-rename-" + std::to_string(getpid())),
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
    const auto& locales = wl::test::GeneratedLocales();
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

// A new name for a file of this test process in the temporary directory.
std::string TempName(const std::string& stem) {
    static int count = 0;
    return std::filesystem::temp_directory_path().string() + "/" + stem + "-" + std::to_string(getpid()) + "-" +
           std::to_string(++count);
}

// The text of a file, empty when there is none.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The same environment with the program on the given X server.
std::map<std::string, std::string> OnX(const wl::test::XServer& x, std::map<std::string, std::string> env) {
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = x.Display();
    return env;
}

TEST(ProgramOnX, IsNotMovedOntoAScreenTooSmallForIt) {
    wl::test::XServer x(96, "640x480x24");
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const auto r = RunChild(kDriven, {}, OnX(x, Offscreen("framed|report|close")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "frame: "), "235,98");
    EXPECT_EQ(LineWith(r.out, "client: "), "641x254");
}

// The id of the window on the screen whose name matches `pattern`, or empty.
std::string VisibleWindow(const wl::test::XServer& x, const std::string& pattern) {
    return ShellOutput("DISPLAY=" + x.Display() + " xdotool search --onlyvisible --name '" + pattern +
                       "' 2>/dev/null | head -1");
}

// Whether the window manager has mapped the main window and given it the keyboard focus,
// so that what is typed next reaches it.
bool MainWindowFocused(const wl::test::XServer& x) {
    const std::string id = VisibleWindow(x, "Уровень воды");
    return !id.empty() && ShellOutput("DISPLAY=" + x.Display() + " xdotool getwindowfocus 2>/dev/null") == id;
}

// Starts the program, lets `user` act on it through the X server once `ready` (by default:
// the main window has the focus), and returns its result.
wl::test::ChildResult RunOnX(const wl::test::XServer& x, std::map<std::string, std::string> env,
                           const std::function<void()>& user, const std::string& path = kDriven,
                           const std::function<bool()>& ready = {}) {
    env = OnX(x, std::move(env));
    wl::test::ChildResult result;
    std::atomic<bool> done = false;
    std::thread program([&] {
        result = RunChild(path, {}, env, 30000);
        done = true;
    });
    const bool readyInTime = WaitUntil([&] { return done || (ready ? ready() : MainWindowFocused(x)); }, 20000);
    EXPECT_TRUE(readyInTime && !done) << "the program was not ready for the user";
    if (!done) user();
    program.join();
    return result;
}

TEST(ProgramOnX, UserTypesPressesEnterOnTheButtonAndClosesWithAltF4) {
    if (wl::test::Shell("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const auto& locales = wl::test::GeneratedLocales();
    if (locales.path.empty()) GTEST_SKIP() << locales.why;
    wl::test::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::string xdo = "DISPLAY=" + x.Display() + " xdotool ";
    const std::string shot = std::string(WATERLEVEL_TEST_OUTPUT_DIR) + "/first-click-on-x.png";
    auto env = Offscreen("labels-at-exit");
    env["LC_ALL"] = "ru_RU.UTF-8";
    env["LOCPATH"] = locales.path;
    const auto r = RunOnX(x, env, [&] {
        wl::test::Shell(xdo + "type --delay 20 '1'");
        wl::test::Shell(xdo + "key Tab && " + xdo + "type --delay 20 '10'");
        wl::test::Shell(xdo + "key Tab && " + xdo + "type --delay 20 '5'");
        wl::test::Shell(xdo + "key Tab && " + xdo + "type --delay 20 '1,5'");
        // The X server hands the keys to the program in the order typed, and the window
        // manager's close request for Alt+F4 after them.
        wl::test::Shell(xdo + "key Tab && " + xdo + "key Return");
        wl::test::Shell("DISPLAY=" + x.Display() + " import -window root '" + shot + "' >/dev/null 2>&1");
        wl::test::Shell(xdo + "key alt+F4");
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "exit-edits: "), "1|10|5|1,5");
    EXPECT_EQ(LineWith(r.out, "exit-label10: "), "5 ч уровень составит 1,61 метров");
    EXPECT_EQ(LineWith(r.out, "exit-label12: "), "5 ч уровень превысит 1,5 м");
}

TEST(ProgramOnX, WindowManagerCloseRequestEndsWith0) {
    if (wl::test::Shell("command -v wmctrl >/dev/null 2>&1") != 0) GTEST_SKIP() << "wmctrl is not installed";
    wl::test::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const auto r = RunOnX(x, Offscreen("labels-at-exit"), [&] {
        wl::test::Shell("DISPLAY=" + x.Display() + " xdotool type --delay 20 'unsaved text'");
        wl::test::Shell("DISPLAY=" + x.Display() + " wmctrl -c 'Уровень воды'");
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "exit-edits: "), "unsaved text|||");
}

TEST(ProgramOnX, WindowClassIsTheApplicationTitle) {
    if (wl::test::Shell("command -v xprop >/dev/null 2>&1") != 0) GTEST_SKIP() << "xprop is not installed";
    wl::test::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::string out = std::string(WATERLEVEL_TEST_OUTPUT_DIR) + "/wm-class-" + std::to_string(getpid()) + ".txt";
    const auto r = RunOnX(x, Offscreen(""), [&] {
        wl::test::Shell("DISPLAY=" + x.Display() + " xprop -id $(DISPLAY=" + x.Display() +
                      " xdotool search --onlyvisible --name 'Уровень воды' | head -1) WM_CLASS _NET_WM_ICON > '" + out + "' 2>&1");
        wl::test::Shell("DISPLAY=" + x.Display() + " wmctrl -c 'Уровень воды'");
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
    if (wl::test::Shell("command -v xprop >/dev/null 2>&1") != 0) GTEST_SKIP() << "xprop is not installed";
    wl::test::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::pair<const char*, std::string> cases[] = {
        {"water.level.bin", "water.level"}, {"Уровень.bin", "waterlevel"}, {"Größe.bin", "Gr\xf6\xdf" "e"}};
    for (const auto& [name, windowClass] : cases) {
        const RenamedProgram renamed(name);
        const std::string out = std::string(WATERLEVEL_TEST_OUTPUT_DIR) + "/wm-class-" + std::to_string(getpid()) + ".txt";
        const auto r = RunOnX(
            x, Offscreen(""),
            [&] {
                wl::test::Shell("DISPLAY=" + x.Display() + " xprop -id $(DISPLAY=" + x.Display() +
                              " xdotool search --onlyvisible --name 'Уровень воды' | head -1) -f WM_CLASS 8x WM_CLASS > '" +
                              out + "' 2>&1");
                wl::test::Shell("DISPLAY=" + x.Display() + " wmctrl -c 'Уровень воды'");
            },
            renamed.Path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::ifstream in(out);
        const std::string props((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(out);
        EXPECT_NE(props.find(WindowClassBytes(windowClass)), std::string::npos) << name << ": " << props;
    }
}

// A program named ".hidden" has the empty title of the title rule (the name without
// everything from its last full stop on): its error box has no title on X, where Qt
// would show the application name instead.
TEST(ProgramOnX, ProgramNamedDotHiddenHasAnEmptyTitle) {
    if (wl::test::Shell("command -v xprop >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xprop or xdotool is not installed";
    wl::test::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const RenamedProgram renamed(".hidden");
    const std::string out = std::string(WATERLEVEL_TEST_OUTPUT_DIR) + "/empty-title-" + std::to_string(getpid()) + ".txt";
    const std::string xdo = "DISPLAY=" + x.Display() + " xdotool ";
    const auto r = RunOnX(
        x, Offscreen("labels-at-exit"),
        [&] {
            wl::test::Shell(xdo + "type --delay 20 'x'");
            wl::test::Shell(xdo + "key Tab Tab Tab Tab Return");
            // The box, once it is the active window (within thirty seconds): its names.
            // xprop writes a name's characters as they are only in a UTF-8 locale (in
            // the C locale as octal escapes, which "Уровень" would never match).
            const std::string xprop = "DISPLAY=" + x.Display() + " LC_ALL=C.UTF-8 xprop ";
            wl::test::Shell("for i in $(seq 300); do id=$(" + xdo + "getactivewindow 2>/dev/null); "
                            "[ -n \"$id\" ] && ! " + xprop + "-id $id WM_CLASS _NET_WM_NAME | "
                            "grep -q 'Уровень' && " + xprop + "-id $id WM_CLASS | grep -q waterlevel && "
                            "break; sleep 0.1; done; " + xprop + "-id $id WM_NAME _NET_WM_NAME > '" +
                            out + "' 2>&1");
            wl::test::Shell(xdo + "key Escape");
        },
        renamed.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;   // Cancel
    std::ifstream in(out);
    const std::string props((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \n"), std::string::npos) << props;
    EXPECT_EQ(props.find("waterlevel"), std::string::npos) << props;
}

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    double Right() const { return x + w; }
    double Bottom() const { return y + h; }
    bool Intersects(const Rect& o) const { return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom(); }
};

// "X,Y WxH" as the driver prints it.
Rect ParseRect(const std::string& text) {
    Rect r;
    std::sscanf(text.c_str(), "%lf,%lf %lfx%lf", &r.x, &r.y, &r.w, &r.h);
    return r;
}

// The rectangles of the "control: NAME KIND X,Y WxH ..." or "ink: NAME X,Y WxH" lines.
std::map<std::string, Rect> RectsOf(const std::string& out, const std::string& prefix) {
    std::map<std::string, Rect> rects;
    for (const std::string& line : LinesWith(out, prefix)) {
        std::istringstream in(line);
        std::string name, kind, pos, size;
        in >> name;
        if (prefix == "control: ") in >> kind;
        in >> pos >> size;
        rects[name] = ParseRect(pos + " " + size);
    }
    return rects;
}

// The rows of the window: the caption on the left of each edit box.
const std::pair<const char*, const char*> kCaptionOf[] = {
    {"Label1", "Edit1"}, {"Label2", "Edit2"}, {"Label3", "Edit3"}, {"Label5", "Edit4"}};

// At a larger display scale the window is the 96-DPI window scaled as a whole: the same
// layout in logical pixels, drawn s times larger in device pixels, every text where it is
// at 96 DPI. The reference is the window at 96 DPI on Qt's offscreen platform.
class ProgramAtDpi : public ::testing::TestWithParam<int> {};

TEST_P(ProgramAtDpi, IsThe96DpiWindowScaledAsAWhole) {
    for (const char* tool : {"xdotool", "xwininfo", "wmctrl", "import"}) {
        if (wl::test::Shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0) GTEST_SKIP() << tool << " is not installed";
    }
    const int dpi = GetParam();
    const double s = dpi / 96.0;
    const auto ref = RunChild(kDriven, {}, Offscreen("shown|report|inks|close"));
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    wl::test::XServer x(dpi, "2560x1600x24");
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::string on = "DISPLAY=" + x.Display() + " ";
    const std::string shot = std::string(WATERLEVEL_TEST_OUTPUT_DIR) + "/window-at-" + std::to_string(dpi) + "-dpi.png";
    std::string client;
    // Closed once the program has printed where its texts are drawn.
    const std::string log = TempName("waterlevel-test-dpi-log");
    auto env = Offscreen("framed|report|inks");
    env["WATERLEVEL_TEST_LOG"] = log;
    const auto r = RunOnX(
        x, env,
        [&] {
            client = ShellOutput(on + "xwininfo -name '" + kCaption + "' | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w \"x\" h}'");
            wl::test::Shell(on + "import -window root '" + shot + "' >/dev/null 2>&1");
            wl::test::Shell(on + "wmctrl -c 'Уровень воды'");
        },
        kDriven, [&] { return LinesWith(FileText(log), "ink: ").size() >= 12u; });   // one for each label
    std::filesystem::remove(log);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_DOUBLE_EQ(std::stod(LineWith(r.out, "ratio: ")), s);
    EXPECT_EQ(LineWith(r.out, "dpi: "), "96");
    // The client area in device pixels, as the X server has it.
    const Rect device = ParseRect("0,0 " + client);
    EXPECT_NEAR(device.w, 641 * s, 1) << client;
    EXPECT_NEAR(device.h, 254 * s, 1) << client;
    const Rect frame = ParseRect(LineWith(r.out, "frame: ") + " 0x0");
    EXPECT_NEAR(frame.x, 235, 1);
    EXPECT_NEAR(frame.y, 98, 1);

    // Every control at its 96-DPI place and size in logical pixels.
    const auto controls = RectsOf(r.out, "control: ");
    const auto refControls = RectsOf(ref.out, "control: ");
    ASSERT_EQ(controls.size(), std::size(kControls)) << r.out;
    for (const auto& [name, rect] : refControls) {
        SCOPED_TRACE(name);
        const Rect& got = controls.at(name);
        EXPECT_EQ(got.x, rect.x);
        EXPECT_EQ(got.y, rect.y);
        EXPECT_EQ(got.w, rect.w);
        EXPECT_EQ(got.h, rect.h);
    }

    // The texts as drawn in device pixels: where they are at 96 DPI (within one and a half
    // logical pixels: glyphs are hinted to whole pixels at 96 DPI only), never over each
    // other, and no caption further under its edit box.
    const auto inks = RectsOf(r.out, "ink: ");
    const auto refInks = RectsOf(ref.out, "ink: ");
    ASSERT_EQ(inks.size(), 12u) << r.out;
    for (const auto& [name, rect] : refInks) {
        SCOPED_TRACE(name);
        const Rect& got = inks.at(name);
        EXPECT_NEAR(got.x / s, rect.x, 1.5);
        EXPECT_NEAR(got.Right() / s, rect.Right(), 1.5);
        EXPECT_NEAR(got.y / s, rect.y, 1.5);
        EXPECT_NEAR(got.Bottom() / s, rect.Bottom(), 1.5);
    }
    for (auto a = inks.begin(); a != inks.end(); ++a) {
        for (auto b = std::next(a); b != inks.end(); ++b) {
            EXPECT_FALSE(a->second.Intersects(b->second)) << a->first << " and " << b->first;
        }
    }
    for (const auto& [caption, edit] : kCaptionOf) {
        SCOPED_TRACE(caption);
        const double under = std::max(0.0, inks.at(caption).Right() - controls.at(edit).x * s) / s;
        const double underAt96 = std::max(0.0, refInks.at(caption).Right() - refControls.at(edit).x);
        EXPECT_LE(under, underAt96);
    }
}

INSTANTIATE_TEST_SUITE_P(XftDpi, ProgramAtDpi, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// The window manager iconifies the box (openbox takes the main window with it); activating
// the main window brings both back, with the box on top and focused, so that Enter answers it.
TEST(ProgramOnX, IconifiedErrorBoxComesBackWithTheWindowAndAnswers) {
    for (const char* tool : {"xdotool", "wmctrl", "xprop"}) {
        if (wl::test::Shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0) GTEST_SKIP() << tool << " is not installed";
    }
    wl::test::XServer x(96);
    if (!x.Ok()) GTEST_SKIP() << x.Why();
    const std::string xdo = "DISPLAY=" + x.Display() + " xdotool ";
    const std::string wmState = "DISPLAY=" + x.Display() + " xprop WM_STATE -id ";
    std::string box, main, iconic, mainIconic, restored, active;
    bool answered = false;
    const auto r = RunOnX(
        x, Offscreen("labels-at-exit|set:Edit1=x|click:Button1"),
        [&] {
            box = VisibleWindow(x, "^waterlevel$");
            main = VisibleWindow(x, "Уровень воды");
            // Back once the box is off the screen; the window manager marks both windows
            // iconic in its own time, maybe only after that.
            wl::test::Shell("DISPLAY=" + x.Display() + " timeout 20 xdotool windowminimize --sync " + box);
            WaitUntil(
                [&] {
                    iconic = ShellOutput(wmState + box);
                    mainIconic = ShellOutput(wmState + main);
                    return iconic.find("Iconic") != std::string::npos && mainIconic.find("Iconic") != std::string::npos;
                },
                20000);
            wl::test::Shell(xdo + "windowactivate " + main + " 2>/dev/null");
            WaitUntil(
                [&] {
                    restored = ShellOutput(wmState + box);
                    active = ShellOutput(xdo + "getactivewindow");
                    return restored.find("Normal") != std::string::npos && active == box;
                },
                20000);
            wl::test::Shell(xdo + "key Return");
            // Answered: the box has gone before the main window is closed.
            answered = WaitUntil([&] { return VisibleWindow(x, "^waterlevel$").empty(); }, 20000);
            wl::test::Shell("DISPLAY=" + x.Display() + " wmctrl -c 'Уровень воды'");
        },
        kDriven, [&] { return !VisibleWindow(x, "^waterlevel$").empty(); });
    EXPECT_NE(iconic.find("Iconic"), std::string::npos) << iconic;
    EXPECT_NE(mainIconic.find("Iconic"), std::string::npos) << mainIconic;
    EXPECT_NE(restored.find("Normal"), std::string::npos) << restored;
    EXPECT_EQ(active, box);
    EXPECT_TRUE(answered);
    // Answered OK: the program went on until the window was closed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "exit-edits: "), "x|||");
}

// Under a Wayland compositor (weston).

// Starts the program on `w`, waits until its output has `count` lines `marker`, lets `user`
// act, and returns the program's result.
wl::test::ChildResult RunOnWayland(const wl::test::WaylandServer& w, const std::string& program,
                                 std::map<std::string, std::string> env, const std::string& marker, size_t count,
                                 const std::function<void()>& user) {
    const std::string log = std::filesystem::temp_directory_path().string() + "/waterlevel-test-wayland-log-" +
                            std::to_string(getpid()) + "-" + std::to_string(std::rand());
    env = w.Environment(std::move(env));
    env["WATERLEVEL_TEST_LOG"] = log;
    wl::test::ChildResult result;
    std::atomic<bool> done = false;
    std::thread child([&] {
        result = RunChild(program, {}, env, 30000);
        done = true;
    });
    WaitUntil(
        [&] {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return done || LinesWith(text, marker).size() >= count;
        },
        30000);
    if (!done) user();
    child.join();
    std::filesystem::remove(log);
    return result;
}

// The window at the output's scale 2, with its client size in logical pixels; the error box
// minimised (as its title bar's minimise button does) is back at once and answers Enter.
TEST(ProgramOnWayland, WindowAtItsClientSizeAndAMinimisedBoxComesBack) {
    wl::test::WaylandServer w(2, 800, 450);
    if (!w.Ok()) GTEST_SKIP() << w.Why();
    const std::string shot = std::string(WATERLEVEL_TEST_OUTPUT_DIR) + "/box-back-on-weston.png";
    const auto r = RunOnWayland(
        w, kDriven,
        Offscreen("shown|report|labels-at-exit|set:Edit1=x|click:Button1|box-shown|minimise-box|"
                  "box-back|box-gone|close"),
        "box-shown", 2, [&] {
            wl::test::Shell("DISPLAY=" + w.XDisplay() + " import -window root '" + shot + "' >/dev/null 2>&1");
            wl::test::Shell("DISPLAY=" + w.XDisplay() + " xdotool key Return");
        });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineWith(r.out, "window: "), "visible=1 caption=" + kCaption);
    EXPECT_EQ(LineWith(r.out, "client: "), "641x254");
    EXPECT_EQ(LineWith(r.out, "ratio: "), "2");
    EXPECT_EQ(RectsOf(r.out, "control: ").size(), std::size(kControls));
    EXPECT_EQ(LinesWith(r.out, "box-shown").size(), 2u) << r.out;
    EXPECT_EQ(LineWith(r.out, "exit-edits: "), "x|||");
}

// The exit codes of the error box's answers, typed into the compositor, as on X11.
TEST(ProgramOnWayland, ExitCodesAsOnX11) {
    wl::test::WaylandServer w(1);
    if (!w.Ok()) GTEST_SKIP() << w.Why();
    struct Case {
        const char* what;
        const std::string& program;
        const char* key;
        int code;
    };
    const Case cases[] = {
        {"failing click, Escape", kDriven, "Escape", 0},
        {"failing click, Enter, then closed", kDriven, "Return", 0},
        {"no layout, Enter", kNoLayout, "Return", 217},
        {"no layout, Escape", kNoLayout, "Escape", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool driven = &c.program == &kDriven;
        const auto r = RunOnWayland(w, c.program,
                                    Offscreen(driven ? "shown|set:Edit1=x|click:Button1|box-shown|box-gone|close"
                                                     : "box-shown"),
                                    "box-shown", 1,
                                    [&] { wl::test::Shell("DISPLAY=" + w.XDisplay() + " xdotool key " + c.key); });
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_EQ(r.signal, 0);
    }
}

}  // namespace
