/*
 * Derives the running program's title from its own path, or from a fixed name when that path is
 * empty.
 */
#include "application_title.h"

#include "program_path.h"

namespace wl::shell {

std::filesystem::path::string_type ProgramTitle() {
    const std::filesystem::path path = platform::ProgramPath();
    if (path.empty()) {
        const std::string_view unnamed = kUnnamedTitle;
        // Copied character by character, which also widens the ASCII name where paths use wide
        // characters.
        return {unnamed.begin(), unnamed.end()};
    }
    return ApplicationTitle(std::basic_string_view<std::filesystem::path::value_type>(path.native()));
}

}  // namespace wl::shell
