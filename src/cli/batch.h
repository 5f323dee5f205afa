#pragma once

// --batch: JSON Lines in, one answer per line out, on one thread or on several.

#include <cstdio>

#include "numtext/numtext.h"
#include "output.h"

namespace wl::cli {

// Reads JSON Lines from the file descriptor `in`, each an array of the four texts of a
// click, and writes one JSON object per line to `out`. The answers are written in blocks:
// when the buffer is full, and whenever no further complete line is at hand, so that a
// program that writes one line and waits has its answer at once. Returns the exit status:
// kExitIoError after a read error (its message on `err`, the answers so far written),
// else 2 when some line was not such an array, else 0. Output errors are left to
// FinishOutput. With `jobs` above 1, that many threads answer the lines, with the same
// output; where the system gives fewer threads, half as many as it gave, or one.
int RunBatch(int in, Output& out, const NumberFormat& format, std::FILE* err, unsigned jobs = 1);

}  // namespace wl::cli
