#pragma once

// The application title: the text of the program's taskbar button and the title of its
// error box. The program sets none, so it is the name of the program's own file.

#include <filesystem>
#include <string>
#include <string_view>

namespace wl::shell {

// The title where the program's own file cannot be told.
inline constexpr const char* kUnnamedTitle = "waterlevel";

// A file name without its last extension: everything from its last full stop on is
// left out; a name without a full stop is taken whole (".name" gives an empty title).
template <class Char>
std::basic_string<Char> FileTitle(std::basic_string_view<Char> name) {
    const size_t dot = name.rfind(Char('.'));
    return std::basic_string<Char>(dot == std::basic_string_view<Char>::npos ? name : name.substr(0, dot));
}

// The title for a program's path: its file name, without the folders (separated by "/",
// on Windows by "\" too) and without its last extension.
template <class Char>
std::basic_string<Char> ApplicationTitle(std::basic_string_view<Char> path) {
#ifdef _WIN32
    const Char separators[] = {Char('\\'), Char('/'), Char(0)};
#else
    const Char separators[] = {Char('/'), Char(0)};
#endif
    const size_t slash = path.find_last_of(separators);
    return FileTitle(slash == std::basic_string_view<Char>::npos ? path : path.substr(slash + 1));
}

// The title of the running program, in the system's own form of its paths (UTF-16 on
// Windows, the file name's bytes elsewhere).
std::filesystem::path::string_type ProgramTitle();

}  // namespace wl::shell
