// Reads the window of waterlevel.exe from outside, as the Windows interface shows it to
// another program: its texts through WM_GETTEXT, its geometry, focus and selection, and
// the error box; and broadcasts a settings change. Run under wine beside the program by
// window_cases.sh, which types into the window with xdotool.
//
//   window_probe state                   the window and its controls, one line each
//   window_probe wait-window SECONDS     until the window is shown with a control focused
//   window_probe wait-line LINE SECONDS  until LINE is one of the state's lines
//   window_probe activate                makes the window the foreground one, as a window
//                                        manager does with a window that it maps
//   window_probe wait-text NAME TEXT SECONDS   until the control's text is TEXT
//   window_probe wait-focus NAME SECONDS until the control has the focus
//   window_probe wait-box SECONDS TITLE  until the error box is up; then its texts
//   window_probe wait-gone SECONDS       until no window of the program is left
//   window_probe close-box TITLE         closes the error box as its close box does
//   window_probe set-text NAME TEXT      sets the control's text (WM_SETTEXT) as another
//                                        program may, "\r" and "\n" in TEXT standing for
//                                        CR and LF, which no key types into an edit box
//   window_probe setting-change          broadcasts WM_SETTINGCHANGE ("intl")
//   window_probe resources EXE           the icon MAINICON's sizes and the manifest of the
//                                        program EXE (a Windows path)
//   window_probe click-table             the example clicks, one a line: the four texts,
//                                        Label12, Label10 and the failure ("-": none),
//                                        separated by tabs
//
// The controls are named by their stored layout (the probe holds the same resource):
// the program numbers them 1, 2, ... in the layout's order. Exit status 0, or 1 when a
// wait ran out (with the state then).

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "click_table.h"
#include "winkit/layout.h"
#include "winkit/text.h"

namespace {

using winkit::Utf8;
using winkit::WindowText;

std::vector<std::string> ControlNames() {
    std::vector<std::string> names;
    if (const auto stored = winkit::FindLayoutResource("TFORM1"))
        for (const auto& control : winkit::ParseLayout(*stored, "TForm1").controls) names.push_back(control.name);
    return names;
}

HWND MainWindow() {
    HWND window = FindWindowW(L"TForm1", nullptr);
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

GUITHREADINFO ThreadInfo(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info;
}

std::string NameOf(HWND control, const std::vector<std::string>& names) {
    if (control == nullptr) return "none";
    const int id = GetDlgCtrlID(control);
    if (id >= 1 && static_cast<size_t>(id) <= names.size()) return names[static_cast<size_t>(id) - 1];
    return "other";
}

// A text on one line: line breaks and tabs as escapes.
std::string OneLine(const std::wstring& text) {
    std::string line;
    for (const char c : Utf8(text)) {
        if (c == '\r') line += "\\r";
        else if (c == '\n') line += "\\n";
        else if (c == '\t') line += "\\t";
        else line += c;
    }
    return line;
}

std::string State(HWND window, const std::vector<std::string>& names) {
    std::string state;
    const auto line = [&state](const std::string& text) { state += text + "\n"; };
    RECT outer = {}, client = {};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    line("window " + std::to_string(outer.left) + " " + std::to_string(outer.top) + " client " +
         std::to_string(client.right) + " " + std::to_string(client.bottom) + " title " + OneLine(WindowText(window)));
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    line("focus " + NameOf(ThreadInfo(window).hwndFocus, names));
    line("origin " + std::to_string(origin.x) + " " + std::to_string(origin.y));
    for (size_t i = 0; i < names.size(); ++i) {
        HWND control = GetDlgItem(window, static_cast<int>(i) + 1);
        if (control == nullptr) continue;
        RECT r = {};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        DWORD start = 0, end = 0;
        wchar_t kind[16] = {};
        GetClassNameW(control, kind, 16);
        std::string extra;
        if (lstrcmpiW(kind, L"Edit") == 0) {
            SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            extra = " selection " + std::to_string(start) + " " + std::to_string(end);
        } else if (lstrcmpiW(kind, L"Button") == 0) {
            extra = (GetWindowLongW(control, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON ? " default" : " plain";
        }
        line("control " + names[i] + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
             std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + extra + " text " +
             OneLine(WindowText(control)));
    }
    return state;
}

void PrintState(HWND window, const std::vector<std::string>& names) {
    std::fputs(State(window, names).c_str(), stdout);
}

// The error box: the visible top-level window titled with the program's title.
HWND ErrorBox(const std::wstring& title) {
    HWND box = FindWindowW(nullptr, title.c_str());
    return box != nullptr && IsWindowVisible(box) ? box : nullptr;
}

// One control of the error box: its kind, id and text (those without text are left out).
BOOL CALLBACK PrintBoxChild(HWND child, LPARAM) {
    if (!IsWindowVisible(child)) return TRUE;
    wchar_t kind[64] = {};
    GetClassNameW(child, kind, 64);
    const std::string text = OneLine(WindowText(child));
    if (text.empty()) return TRUE;
    const bool isButton = lstrcmpiW(kind, L"Button") == 0;
    const bool isDefault = isButton && (GetWindowLongW(child, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
    std::printf("box %s id %d%s text %s\n", isButton ? "button" : "text", GetDlgCtrlID(child),
                isDefault ? " default" : "", text.c_str());
    return TRUE;
}

void PrintBox(HWND box) {
    std::printf("box title %s\n", OneLine(WindowText(box)).c_str());
    const GUITHREADINFO info = ThreadInfo(box);
    std::printf("box focus %s\n", OneLine(WindowText(info.hwndFocus)).c_str());
    EnumChildWindows(box, PrintBoxChild, 0);
}

template <class Done>
bool WaitFor(double seconds, Done done) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() > deadline) return false;
        Sleep(50);
    }
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);   // lines end with LF, as the script reads them
    // The arguments in UTF-8 from the UTF-16 command line (argv is in the ANSI code page,
    // which has no room for the window's Russian texts).
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(wide[i]));
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    const std::vector<std::string> names = ControlNames();
    const std::string command = argc > 1 ? argv[1] : "";
    auto stateOnTimeout = [&] {
        std::printf("timed out\n");
        if (HWND window = MainWindow()) PrintState(window, names);
        return 1;
    };
    if (command == "state" && argc == 2) {
        HWND window = MainWindow();
        if (window == nullptr) return std::printf("no window\n"), 1;
        PrintState(window, names);
        return 0;
    }
    if (command == "wait-window" && argc == 3) {
        // The focus on one of its controls: the window's activation gives it to the window
        // itself first, and only then does the program set it on the first control.
        HWND window = nullptr;
        const bool shown = WaitFor(std::atof(argv[2]), [&] {
            window = MainWindow();
            return window != nullptr && IsChild(window, ThreadInfo(window).hwndFocus);
        });
        if (!shown) return stateOnTimeout();
        PrintState(window, names);
        return 0;
    }
    if (command == "activate" && argc == 2) {
        // Without a window manager, wine activates a new window only by its own call; a
        // window that loses the X focus to no window of wine is made inactive, and a
        // later X focus does not make it active again (wine waits for the window manager's
        // WM_TAKE_FOCUS).
        HWND window = MainWindow();
        if (window == nullptr) return std::printf("no window\n"), 1;
        return SetForegroundWindow(window) ? 0 : (std::printf("not activated\n"), 1);
    }
    if (command == "wait-line" && argc == 4) {
        // A state that the program reaches a little after the one that the script waited
        // for (the selection of a box set when it takes the focus, the button drawn as the
        // default one): read until it is there.
        const std::string line = std::string(argv[2]) + "\n";
        const bool done = WaitFor(std::atof(argv[3]), [&] {
            HWND window = MainWindow();
            if (window == nullptr) return false;
            const std::string state = "\n" + State(window, names);
            return state.find("\n" + line) != std::string::npos;
        });
        return done ? 0 : stateOnTimeout();
    }
    if ((command == "wait-text" && argc == 5) || (command == "wait-focus" && argc == 4)) {
        const std::string name = argv[2];
        const std::string text = command == "wait-text" ? argv[3] : "";
        size_t index = 0;
        while (index < names.size() && names[index] != name) ++index;
        if (index == names.size()) return std::printf("no control %s\n", name.c_str()), 1;
        const bool done = WaitFor(std::atof(argv[argc - 1]), [&] {
            HWND window = MainWindow();
            if (window == nullptr) return false;
            HWND control = GetDlgItem(window, static_cast<int>(index) + 1);
            if (command == "wait-focus") return ThreadInfo(window).hwndFocus == control;
            return OneLine(WindowText(control)) == text;
        });
        return done ? 0 : stateOnTimeout();
    }
    if (command == "wait-box" && argc == 4) {
        // The box of the program whose executable is named argv[3] (its title).
        const std::wstring title = winkit::Wide(argv[3]);
        HWND box = nullptr;
        const bool shown = WaitFor(std::atof(argv[2]), [&] {
            box = ErrorBox(title);
            return box != nullptr && ThreadInfo(box).hwndFocus != nullptr;
        });
        if (!shown) return stateOnTimeout();
        PrintBox(box);
        return 0;
    }
    if (command == "wait-gone" && argc == 3) {
        return WaitFor(std::atof(argv[2]), [] { return FindWindowW(L"TForm1", nullptr) == nullptr; })
                   ? 0
                   : stateOnTimeout();
    }
    if (command == "close-box" && argc == 3) {
        HWND box = ErrorBox(winkit::Wide(argv[2]));
        if (box == nullptr) return std::printf("no box\n"), 1;
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (command == "resources" && argc == 3) {
        HMODULE module = LoadLibraryExW(winkit::Wide(argv[2]).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (module == nullptr) return std::printf("cannot load %s\n", argv[2]), 1;
        // The icon directory of a group icon resource: a header of three words, then an
        // entry of 14 bytes for each picture (its width first, 0 for 256).
        if (HRSRC group = FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */)) {
            const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
            const int count = data[4] | (data[5] << 8);
            std::printf("icon");
            for (int i = 0; i < count; ++i) {
                const BYTE* entry = data + 6 + 14 * i;
                std::printf(" %dx%d/%d", entry[0] ? entry[0] : 256, entry[1] ? entry[1] : 256, entry[6] | (entry[7] << 8));
            }
            std::printf("\n");
        }
        if (HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
            std::fwrite(LockResource(LoadResource(module, manifest)), 1, SizeofResource(module, manifest), stdout);
        }
        return 0;
    }
    if (command == "click-table" && argc == 2) {
        const auto field = [](const std::optional<std::string>& text) { return text ? *text : std::string("-"); };
        for (const auto& c : wl::test::ClickTable())
            std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", c.edit1.c_str(), c.edit2.c_str(), c.edit3.c_str(),
                        c.edit4.c_str(), field(c.label12).c_str(), field(c.label10).c_str(), field(c.failure).c_str());
        return 0;
    }
    if (command == "set-text" && argc == 4) {
        const std::string name = argv[2];
        size_t index = 0;
        while (index < names.size() && names[index] != name) ++index;
        HWND window = MainWindow();
        HWND control = window != nullptr && index < names.size() ? GetDlgItem(window, static_cast<int>(index) + 1) : nullptr;
        if (control == nullptr) return std::printf("no control %s\n", name.c_str()), 1;
        const std::string escaped = argv[3];
        std::string text;
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 1 < escaped.size() && (escaped[i + 1] == 'r' || escaped[i + 1] == 'n')) {
                text += escaped[++i] == 'r' ? '\r' : '\n';
            } else {
                text += escaped[i];
            }
        }
        const std::wstring wide = winkit::Wide(text);
        SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        return OneLine(WindowText(control)) == escaped ? 0 : (std::printf("the control holds %s\n", OneLine(WindowText(control)).c_str()), 1);
    }
    if (command == "setting-change" && argc == 2) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                            SMTO_ABORTIFHUNG, 10000, &result);
        return 0;
    }
    std::fprintf(stderr, "usage: window_probe state | wait-window S | wait-line LINE S | activate | wait-text NAME TEXT S | wait-focus NAME S | "
                         "wait-box S TITLE | wait-gone S | close-box TITLE | set-text NAME TEXT | setting-change | click-table\n");
    return 64;
}
