#pragma once

#include <istream>
#include <ostream>

#include "numtext/numtext.h"

namespace wl::cli {

// Reads JSON Lines from `in`, each an array of the four texts of a click, and writes
// one JSON object per line to `out`, flushed line by line. Returns the exit status:
// 2 when some line was not such an array, else 0.
int RunBatch(std::istream& in, std::ostream& out, const NumberFormat& format);

// The answer to one line (without the line break), and whether the line was a click.
struct BatchAnswer {
    std::string json;
    bool valid = true;
};
BatchAnswer AnswerLine(const std::string& line, long long lineNumber, const NumberFormat& format);

}  // namespace wl::cli
