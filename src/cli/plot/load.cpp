#include "plot/load.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

#include <vector>

#include "plot/module.h"

namespace wl::plot {

namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

// The folder of the running program, with its final separator; empty when unknown.
std::string ProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Utf8(path.substr(0, slash + 1));
}

bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void* Open(const std::string& path, std::string& reason) {
    HMODULE module = LoadLibraryW(Wide(path).c_str());
    if (module == nullptr) reason = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}

void* Symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}
#else
std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void* Open(const std::string& path, std::string& reason) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) reason = dlerror();
    return module;
}

void* Symbol(void* module, const char* name) { return dlsym(module, name); }
#endif

void Report(std::FILE* err, const std::string& message) {
    const std::string line = "waterlevel-calc: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

}  // namespace

int DrawPicture(const Series& series, cli::PictureKind kind, const std::string& path, std::FILE* err) {
    // The module beside the program (in the build tree, and on Windows), else where the
    // installation puts it, relative to the program so that an installation may move as a whole.
    const std::string folder = ProgramFolder();
    const std::vector<std::string> candidates = {folder + WATERLEVEL_PLOT_MODULE,
                                                 folder + WATERLEVEL_PLOT_MODULE_FROM_BINDIR};
    void* module = nullptr;
    std::string reason;
    for (const std::string& candidate : candidates) {
        if (!Exists(candidate)) continue;
        module = Open(candidate, reason);
        if (module != nullptr) break;
    }
    if (module == nullptr) {
        Report(err, "cannot load the plot module " + candidates.back() + (reason.empty() ? "" : ": " + reason));
        return cli::kExitUnavailable;
    }
    // The module stays loaded until the program ends: the libraries it brings may keep
    // work for their own exit handlers.
    const auto draw = reinterpret_cast<DrawFunction>(Symbol(module, kDrawSymbol));
    if (draw == nullptr) {
        Report(err, "the plot module has no entry " + std::string(kDrawSymbol));
        return cli::kExitUnavailable;
    }
    std::string error;
    if (!draw(series, kind, path, error)) {
        Report(err, "cannot write the picture " + path + ": " + error);
        return cli::kExitCantCreate;
    }
    return cli::kExitOk;
}

}  // namespace wl::plot
