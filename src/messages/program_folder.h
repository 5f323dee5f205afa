#pragma once

// Where the running program lies, for what is installed relative to it (the plot
// module, the message catalogues), so that an installation may move as a whole.

#include <string>

namespace wl {

// The folder of the running program, with its final separator; empty when unknown.
std::string ProgramFolder();

}  // namespace wl
