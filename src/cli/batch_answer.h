#pragma once

// One line of --batch and its answer: the JSON reader and writer of the lines, and
// the end of a batch, shared by the loop of one thread and that of several.

#include <cstdio>
#include <string>
#include <string_view>

#include "numtext/numtext.h"
#include "output.h"

namespace wl::cli {

// The exit status of a batch whose reading ended with `readError` (an errno value, or
// 0 at the end of the input): with a read error the answers so far are flushed and the
// error is said on `err`.
int EndBatch(int readError, bool allValid, Output& out, std::FILE* err);

// Which parser reads a line: kQuick reads the usual shape of a click itself and leaves
// every other line to the JSON library's parser; kJsonLibrary gives every line to the
// library. The two give the same answers, byte for byte (the tests and the line
// fuzzer hold them to it); kJsonLibrary is there for them.
enum class LineParser { kQuick, kJsonLibrary };

// Appends the answer to one line (without the line break) to `out`; returns whether the
// line was a click.
bool AppendAnswer(std::string& out, std::string_view line, long long lineNumber, const NumberFormat& format,
                  LineParser parser = LineParser::kQuick);

// The answer to one line (without the line break), and whether the line was a click.
struct BatchAnswer {
    std::string json;
    bool valid = true;
};
BatchAnswer AnswerLine(std::string_view line, long long lineNumber, const NumberFormat& format,
                       LineParser parser = LineParser::kQuick);

// Whether every text of a click's answer is UTF-8 under `format`, without a look at
// the texts: they are made of the program's own texts, the line's texts (a line that
// is not UTF-8 is refused) and numbers with the separators, so they are unless a
// separator is a byte of an eight-bit locale.
bool TextsAreUtf8(const NumberFormat& format);

}  // namespace wl::cli
