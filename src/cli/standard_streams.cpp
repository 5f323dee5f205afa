#include "standard_streams.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "utf16.h"
#endif

namespace wl::cli {

#if defined(_WIN32)

namespace {

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

UINT savedOutputCodePage = 0;
UINT savedInputCodePage = 0;

void RestoreConsoleCodePages() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOutputCodePage != 0) SetConsoleOutputCP(savedOutputCodePage);
    if (savedInputCodePage != 0) SetConsoleCP(savedInputCodePage);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(platform::Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void PrepareStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Bytes into a pipe or a file stay as they are; only a console is told that
    // they are UTF-8.
    if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) {
        savedOutputCodePage = GetConsoleOutputCP();
        if (savedOutputCodePage == CP_UTF8 || SetConsoleOutputCP(CP_UTF8) == 0) savedOutputCodePage = 0;
    }
    if (IsConsole(STD_INPUT_HANDLE)) {
        savedInputCodePage = GetConsoleCP();
        if (savedInputCodePage == CP_UTF8 || SetConsoleCP(CP_UTF8) == 0) savedInputCodePage = 0;
    }
    if (savedOutputCodePage != 0 || savedInputCodePage != 0) std::atexit(RestoreConsoleCodePages);
}

#else

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareStandardStreams() {}

#endif

}  // namespace wl::cli
