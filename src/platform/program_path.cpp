#include "program_path.h"

#ifdef _WIN32
#include <windows.h>

#include "utf16.h"
#else
#include <system_error>
#endif

namespace wl::platform {

#ifdef _WIN32
std::filesystem::path ProgramPath() {
    // The name is cut to the buffer when it does not fit: the buffer grows until it does.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string ProgramFolder() {
    const std::wstring path = ProgramPath().native();
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Utf8(std::wstring_view(path).substr(0, slash + 1));
}
#else
std::filesystem::path ProgramPath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return path;
}

std::string ProgramFolder() {
    const std::string path = ProgramPath().string();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
#endif

}  // namespace wl::platform
