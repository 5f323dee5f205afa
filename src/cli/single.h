#pragma once

#include <cstdio>

#include "options.h"

namespace wl::cli {

// One click from the four values: with --trace first the table of hours, then the
// two result lines on `out`; a failure's message on `err`. Returns the exit status.
int RunSingle(const Options& options, const NumberFormat& format, std::FILE* out, std::FILE* err);

}  // namespace wl::cli
