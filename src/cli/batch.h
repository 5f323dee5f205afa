#pragma once

#include <cstdio>
#include <string>

#include "numtext/numtext.h"
#include "output.h"

namespace wl::cli {

// Reads JSON Lines from the file descriptor `in`, each an array of the four texts of a
// click, and writes one JSON object per line to `out`. The answers are written in blocks:
// when the buffer is full, and whenever no further complete line is at hand, so that a
// program that writes one line and waits has its answer at once. Returns the exit status:
// kExitIoError after a read error (its message on `err`, the answers so far written),
// else 2 when some line was not such an array, else 0. Output errors are left to
// FinishOutput. With `jobs` above 1, that many threads answer the lines
// (RunBatchWithJobs), with the same output.
int RunBatch(int in, Output& out, const NumberFormat& format, std::FILE* err, unsigned jobs = 1);

// The exit status of a batch whose reading ended with `readError` (an errno value, or
// 0 at the end of the input): with a read error the answers so far are flushed and the
// error is said on `err`.
int EndBatch(int readError, bool allValid, Output& out, std::FILE* err);

// The answer to one line (without the line break), and whether the line was a click.
struct BatchAnswer {
    std::string json;
    bool valid = true;
};
BatchAnswer AnswerLine(const std::string& line, long long lineNumber, const NumberFormat& format);

}  // namespace wl::cli
