#include "batch_one_thread.h"

#include <string>
#include <string_view>

#include "batch_answer.h"
#include "line_reader.h"

namespace wl::cli {

int RunBatchOnOneThread(int in, Output& out, const NumberFormat& format, std::FILE* err) {
    // The answers are gathered here and handed to `out` a few kilobytes at a time.
    constexpr size_t kGathered = size_t{1} << 12;
    std::string answers;
    answers.reserve(2 * kGathered);
    const auto handOver = [&] {
        out.Write(answers);
        answers.clear();
    };
    LineReader reader(in, [&] {
        handOver();
        out.Flush();
    });
    bool allValid = true;
    long long lineNumber = 0;
    std::string_view line;
    while (reader.Next(line) && !out.Failed()) {
        ++lineNumber;
        allValid = AppendAnswer(answers, line, lineNumber, format) && allValid;
        answers += '\n';
        if (answers.size() >= kGathered) handOver();
    }
    handOver();
    if (answers.capacity() > LineReader::kKeptCapacity) std::string().swap(answers);   // after a huge line
    return EndBatch(reader.Error(), allValid, out, err);
}

}  // namespace wl::cli
