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
//   window_probe taskbar                 the program's top-level windows, and those that get
//                                        a taskbar button ("taskbar TITLE")
//   window_probe taskbar-command minimize|restore|close   sent as the taskbar button does
//   window_probe wait-minimized SECONDS  until the program is minimised to its button
//   window_probe names                   each control's accessible name (oleacc)
//   window_probe watch-events SECONDS    the program's live-region events as they come,
//                                        and the marks of "window_probe mark N" (0 stops)
//   window_probe covered                 the points of edit boxes and button under a label
//   window_probe ink                     each label's text on the screen against the text
//                                        drawn uncut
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
#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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

std::wstring ClassOf(HWND window) {
    wchar_t kind[64] = {};
    GetClassNameW(window, kind, 64);
    return kind;
}

BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// The top-level windows, in the order of the windows.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The error box: the visible top-level window titled with the program's title, other
// than the application window (of the same title, which owns the program's windows).
HWND ErrorBox(const std::wstring& title) {
    for (HWND window : TopLevelWindows())
        if (IsWindowVisible(window) && WindowText(window) == title && ClassOf(window) != L"TApplication") return window;
    return nullptr;
}

// Whether the system's taskbar gives a top-level window a button of its own: a visible
// one that is unowned and no tool window, or one that asks for it (WS_EX_APPWINDOW).
bool HasTaskbarButton(HWND window) {
    if (!IsWindowVisible(window)) return false;
    const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (extended & WS_EX_APPWINDOW) return true;
    return !(extended & WS_EX_TOOLWINDOW) && GetWindow(window, GW_OWNER) == nullptr;
}

// The top-level windows of the process of the main window (shown or not).
std::vector<HWND> ProgramWindows() {
    std::vector<HWND> windows;
    HWND main = FindWindowW(L"TForm1", nullptr);
    if (main == nullptr) return windows;
    DWORD program = 0;
    GetWindowThreadProcessId(main, &program);
    for (HWND window : TopLevelWindows()) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == program) windows.push_back(window);
    }
    return windows;
}

// The window of the program's taskbar button, when it has exactly one.
HWND TaskbarWindow() {
    HWND found = nullptr;
    for (HWND window : ProgramWindows()) {
        if (!HasTaskbarButton(window)) continue;
        if (found != nullptr) return nullptr;
        found = window;
    }
    return found;
}

// The accessible object of a control as a screen reader gets it (oleacc): its name.
std::string AccessibleName(HWND control) {
    IAccessible* accessible = nullptr;
    // (mingw-w64's import library has no usable IID_IAccessible: the interface's own id.)
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))))
        return "(no accessible object)";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string text = "(no name)";
    if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
        text = OneLine(std::wstring(name, SysStringLen(name)));
        SysFreeString(name);
    }
    accessible->Release();
    return text;
}

#ifndef EVENT_OBJECT_LIVEREGIONCHANGED
#define EVENT_OBJECT_LIVEREGIONCHANGED 0x8019
#endif

// The live-region events of the program, while the watcher runs (watch-events).
std::vector<std::string>* watchedNames = nullptr;
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (event != EVENT_OBJECT_LIVEREGIONCHANGED) return;
    std::printf("event liveregion %s%s\n", NameOf(window, *watchedNames).c_str(),
                object == OBJID_CLIENT && child == CHILDID_SELF ? "" : " (not its client object)");
    std::fflush(stdout);
}

// Pixels read from the screen or from a bitmap of the probe's own.
struct Picture {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;   // rows from the top, 0x00RRGGBB
};

Picture Capture(HDC source, int x, int y, int width, int height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    GdiFlush();
    const auto* data = static_cast<const DWORD*>(bits);
    picture.pixels.assign(data, data + static_cast<size_t>(width) * static_cast<size_t>(height));
    for (DWORD& pixel : picture.pixels) pixel &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

// The columns that hold ink (any pixel other than the background's) as a string of "#"
// and ".", from the left.
std::string InkColumns(const Picture& picture, DWORD background) {
    std::string columns(static_cast<size_t>(picture.width), '.');
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.pixels[static_cast<size_t>(y * picture.width + x)] != background)
                columns[static_cast<size_t>(x)] = '#';
    return columns;
}

DWORD Rgb(COLORREF colour) { return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour); }

// Texts drawn with nothing cut off, each at its place in a bitmap: with the system's
// message font in regular style, at the advances that the font measures, in the text
// colour over the window's background, as the program draws its labels.
struct PlacedText {
    std::wstring text;
    int left = 0, top = 0;
};

Picture Reference(const std::vector<PlacedText>& texts, int width, int height) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW face = metrics.lfMessageFont;
    face.lfWeight = FW_NORMAL;
    face.lfItalic = face.lfUnderline = face.lfStrikeOut = FALSE;
    HFONT font = CreateFontIndirectW(&face);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, font);
    RECT area = {0, 0, width, height};
    FillRect(memory, &area, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, GetSysColor(COLOR_WINDOWTEXT));
    for (const PlacedText& placed : texts) {
        const std::wstring& text = placed.text;
        std::vector<INT> ends(text.size() + 1), advances(text.size() + 1);
        SIZE size = {};
        GetTextExtentExPointW(memory, text.data(), static_cast<int>(text.size()), 0, nullptr, ends.data(), &size);
        for (size_t i = 0; i < text.size(); ++i) advances[i] = ends[i] - (i == 0 ? 0 : ends[i - 1]);
        ExtTextOutW(memory, placed.left, placed.top, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                    advances.data());
    }
    const Picture picture = Capture(memory, 0, 0, width, height);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return picture;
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
    if (command == "taskbar" && argc == 2) {
        // The program's top-level windows, and which of them get a taskbar button.
        const std::vector<HWND> windows = ProgramWindows();
        if (windows.empty()) return std::printf("no window\n"), 1;
        for (HWND window : windows) {
            HWND owner = GetWindow(window, GW_OWNER);
            const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
            std::printf("toplevel %s %s owner %s%s%s title %s\n", Utf8(ClassOf(window)).c_str(),
                        IsWindowVisible(window) ? "visible" : "hidden",
                        owner != nullptr ? Utf8(ClassOf(owner)).c_str() : "none",
                        extended & WS_EX_TOOLWINDOW ? " toolwindow" : "",
                        extended & WS_EX_APPWINDOW ? " appwindow" : "",
                        OneLine(WindowText(window)).c_str());
        }
        for (HWND window : windows)
            if (HasTaskbarButton(window)) std::printf("taskbar %s\n", OneLine(WindowText(window)).c_str());
        return 0;
    }
    if (command == "taskbar-command" && argc == 3) {
        // What the taskbar button sends to its window: minimise, restore, close.
        const std::string what = argv[2];
        const WPARAM code = what == "minimize" ? SC_MINIMIZE : what == "restore" ? SC_RESTORE : SC_CLOSE;
        HWND window = TaskbarWindow();
        if (window == nullptr) return std::printf("no single taskbar button\n"), 1;
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_SYSCOMMAND, code, 0, SMTO_ABORTIFHUNG, 10000, &result);
        return 0;
    }
    if (command == "wait-minimized" && argc == 3) {
        // The main window hidden, the window of the taskbar button minimised.
        const bool done = WaitFor(std::atof(argv[2]), [] {
            HWND main = FindWindowW(L"TForm1", nullptr);
            HWND button = TaskbarWindow();
            return main != nullptr && !IsWindowVisible(main) && button != nullptr && IsIconic(button);
        });
        return done ? 0 : (std::printf("not minimised\n"), 1);
    }
    if (command == "names" && argc == 2) {
        // The accessible name of every control, as oleacc gives it to a screen reader.
        HWND window = MainWindow();
        if (window == nullptr) return std::printf("no window\n"), 1;
        (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (size_t i = 0; i < names.size(); ++i)
            if (HWND control = GetDlgItem(window, static_cast<int>(i) + 1))
                std::printf("name %s %s\n", names[i].c_str(), AccessibleName(control).c_str());
        return 0;
    }
    if (command == "watch-events" && argc == 3) {
        // Prints the program's live-region events as they come, and "mark N" for each
        // mark (window_probe mark N), until it is stopped (mark 0) or SECONDS have passed.
        HWND main = MainWindow();
        if (main == nullptr) return std::printf("no window\n"), 1;
        DWORD program = 0;
        GetWindowThreadProcessId(main, &program);
        std::vector<std::string> known = names;
        watchedNames = &known;
        HWND watcher = CreateWindowExW(0, L"STATIC", L"window_probe watcher", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       nullptr, nullptr);
        HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                                             OnWinEvent, program, 0, WINEVENT_OUTOFCONTEXT);
        if (watcher == nullptr || hook == nullptr) return std::printf("cannot watch\n"), 1;
        std::printf("watching\n");
        std::fflush(stdout);
        const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(std::atof(argv[2]) * 1000), nullptr);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_TIMER && message.wParam == timer) break;
            if (message.hwnd == watcher && message.message == WM_APP) {
                if (message.wParam == 0) break;
                std::printf("mark %u\n", static_cast<unsigned>(message.wParam));
                std::fflush(stdout);
                continue;
            }
            DispatchMessageW(&message);
        }
        UnhookWinEvent(hook);
        return 0;
    }
    if (command == "mark" && argc == 3) {
        HWND watcher = FindWindowExW(HWND_MESSAGE, nullptr, L"STATIC", L"window_probe watcher");
        if (watcher == nullptr) return std::printf("no watcher\n"), 1;
        PostMessageW(watcher, WM_APP, static_cast<WPARAM>(std::atoi(argv[2])), 0);
        return 0;
    }
    if (command == "covered" && argc == 2) {
        // Every point of every edit box and of the button that the system gives to a label
        // that lies over it: one line for each control and label.
        HWND window = MainWindow();
        if (window == nullptr) return std::printf("no window\n"), 1;
        int found = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            HWND control = GetDlgItem(window, static_cast<int>(i) + 1);
            const std::wstring kind = control != nullptr ? ClassOf(control) : L"";
            if (lstrcmpiW(kind.c_str(), L"Edit") != 0 && lstrcmpiW(kind.c_str(), L"Button") != 0) continue;
            RECT r = {};
            GetWindowRect(control, &r);
            std::map<std::string, int> others;
            for (LONG y = r.top; y < r.bottom; y += 2)
                for (LONG x = r.left; x < r.right; x += 2) {
                    HWND at = WindowFromPoint(POINT{x, y});
                    if (at != control && GetParent(at) == window && lstrcmpiW(ClassOf(at).c_str(), L"Static") == 0)
                        ++others[NameOf(at, names)];
                }
            for (const auto& [other, points] : others) {
                std::printf("covered %s by %s (%d points)\n", names[i].c_str(), other.c_str(), points);
                ++found;
            }
        }
        return found == 0 ? 0 : 1;
    }
    if (command == "ink" && argc == 2) {
        // The window's surface on the screen against every label's text drawn uncut at its
        // place (transparent labels, over one another where they overlap), leaving out the
        // edit boxes and the button: for each label, its width, where its ink ends as drawn
        // alone, and the pixels of its line that differ from the uncut texts.
        HWND window = MainWindow();
        if (window == nullptr) return std::printf("no window\n"), 1;
        RECT client = {};
        GetClientRect(window, &client);
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        const int width = client.right, height = client.bottom;
        struct Label {
            std::string name;
            RECT place;
            std::wstring text;
        };
        std::vector<Label> labels;
        std::vector<RECT> controls;
        for (size_t i = 0; i < names.size(); ++i) {
            HWND control = GetDlgItem(window, static_cast<int>(i) + 1);
            if (control == nullptr) continue;
            RECT r = {};
            GetWindowRect(control, &r);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            if (lstrcmpiW(ClassOf(control).c_str(), L"Static") == 0) labels.push_back({names[i], r, WindowText(control)});
            else controls.push_back(r);
        }
        std::vector<PlacedText> texts;
        for (const Label& label : labels) texts.push_back({label.text, label.place.left, label.place.top});
        const Picture uncut = Reference(texts, width, height);
        const auto underControl = [&controls](int x, int y) {
            for (const RECT& r : controls)
                if (PtInRect(&r, POINT{x, y})) return true;
            return false;
        };
        int faults = 0;
        std::string report;
        HDC screen = GetDC(nullptr);
        // Read again until it holds (the screen shows the window a little after it drew it).
        WaitFor(5, [&] {
            faults = 0;
            report.clear();
            const Picture shown = Capture(screen, origin.x, origin.y, width, height);
            for (const Label& label : labels) {
                const LONG labelWidth = label.place.right - label.place.left;
                const LONG lineHeight = label.place.bottom - label.place.top;
                const Picture alone = Reference({{label.text, 0, 0}}, static_cast<int>(labelWidth) + 40,
                                                static_cast<int>(lineHeight));
                const std::string columns = InkColumns(alone, Rgb(GetSysColor(COLOR_BTNFACE)));
                const size_t last = columns.find_last_of('#');
                const LONG inkEnd = last == std::string::npos ? 0 : static_cast<LONG>(last) + 1;
                // The line of the label, and as far to its right as its text could reach.
                int differ = 0;
                for (LONG y = label.place.top; y < label.place.bottom && y < height; ++y)
                    for (LONG x = label.place.left; x < label.place.right + 40 && x < width; ++x) {
                        if (underControl(x, y)) continue;
                        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                        if (shown.pixels[at] != uncut.pixels[at]) ++differ;
                    }
                const bool fits = inkEnd <= labelWidth;
                report += "ink " + label.name + " width " + std::to_string(labelWidth) + " ink " +
                          std::to_string(inkEnd) + (fits ? "" : " CUT: the ink runs past the label") +
                          (differ == 0 ? "" : " DIFFERENT from the texts drawn uncut in " + std::to_string(differ) +
                                                  " pixels") +
                          "\n";
                if (!fits || differ != 0) ++faults;
            }
            return faults == 0;
        });
        std::fputs(report.c_str(), stdout);
        ReleaseDC(nullptr, screen);
        return faults == 0 ? 0 : 1;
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
