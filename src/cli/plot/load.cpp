#include "plot/load.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

#include "messages.h"
#include "plot/module.h"
#include "program_path.h"

namespace wl::plot {

namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void* Open(const std::string& path, std::string& reason) {
    HMODULE module = LoadLibraryW(Wide(path).c_str());
    if (module == nullptr) reason = messages::Fill(_("error %s"), {std::to_string(GetLastError())});
    return reinterpret_cast<void*>(module);
}

void* Symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}
#else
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
    const std::string folder = wl::platform::ProgramFolder();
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
        Report(err, reason.empty() ? messages::Fill(_("cannot load the plot module %s"), {candidates.back()})
                                   : messages::Fill(_("cannot load the plot module %s: %s"), {candidates.back(), reason}));
        return cli::kExitUnavailable;
    }
    // The module stays loaded until the program ends: the libraries it brings may keep
    // work for their own exit handlers.
    const auto draw = reinterpret_cast<DrawFunction>(Symbol(module, kDrawSymbol));
    if (draw == nullptr) {
        Report(err, messages::Fill(_("the plot module has no entry %s"), {kDrawSymbol}));
        return cli::kExitUnavailable;
    }
    std::string error;
    if (!draw(series, kind, path, error)) {
        Report(err, messages::Fill(_("cannot write the picture %s: %s"), {path, error}));
        return cli::kExitCantCreate;
    }
    return cli::kExitOk;
}

}  // namespace wl::plot
