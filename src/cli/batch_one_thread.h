#pragma once

// --batch on one thread: each line answered as it is read.

#include <cstdio>

#include "numtext/numtext.h"
#include "output.h"

namespace wl::cli {

// RunBatch with one thread.
int RunBatchOnOneThread(int in, Output& out, const NumberFormat& format, std::FILE* err);

}  // namespace wl::cli
