#pragma once

#include <cstdio>

#include "options.h"
#include "output.h"

namespace wl::cli {

// One click from the four values: with --trace first the table of hours, then the
// two result lines on `out`; a failure's message on `err`, after the lines. Returns the
// exit status; once the output fails the trace ends there (FinishOutput reports it).
int RunSingle(const Options& options, const NumberFormat& format, Output& out, std::FILE* err);

}  // namespace wl::cli
