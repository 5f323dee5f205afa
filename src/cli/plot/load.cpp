#include "plot/load.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "plot/module.h"

namespace wl::plot {

namespace {

// The folder of the running program, with its final slash; empty when unknown.
std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void Report(std::FILE* err, const std::string& message) {
    const std::string line = "waterlevel-calc: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

}  // namespace

int DrawPicture(const Series& series, cli::PictureKind kind, const std::string& path, std::FILE* err) {
    // The module beside the program (in the build tree), else where the installation puts
    // it, relative to the program so that an installation may move as a whole.
    const std::string folder = ProgramFolder();
    const std::vector<std::string> candidates = {folder + WATERLEVEL_PLOT_MODULE,
                                                 folder + WATERLEVEL_PLOT_MODULE_FROM_BINDIR};
    void* module = nullptr;
    std::string reason;
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), F_OK) != 0) continue;
        module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) break;
        reason = dlerror();
    }
    if (module == nullptr) {
        Report(err, "cannot load the plot module " + candidates.back() + (reason.empty() ? "" : ": " + reason));
        return cli::kExitUnavailable;
    }
    // The module stays loaded until the program ends: the libraries it brings may keep
    // work for their own exit handlers.
    const auto draw = reinterpret_cast<DrawFunction>(dlsym(module, kDrawSymbol));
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
