#pragma once

// Where the running program lies: its own file (for the application title) and its
// folder (for what is installed relative to it: the plot module, the message
// catalogues, so that an installation may move as a whole).

#include <filesystem>
#include <string>

namespace wl::platform {

// The path of the running program's file, in the system's own form (wide on Windows, so
// that no name is lost in a conversion); empty when unknown.
std::filesystem::path ProgramPath();

// The folder of the running program, with its final separator (UTF-8); empty when unknown.
std::string ProgramFolder();

}  // namespace wl::platform
