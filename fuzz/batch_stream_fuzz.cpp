// Fuzz target: a stream of --batch lines answered by several threads. Byte 0 gives
// the threads (2 to 9), byte 1 the size of the pieces the stream arrives in through a
// pipe (1 to 4081 bytes, so that the reader finds no complete line now and then and
// flushes); the rest is the stream, read with "," as the decimal separator, cut after
// its kMaxLines-th line break: clicks of 2^31-1 hours take up to 4 ms each, and every
// input must stay well within the fuzzer's second.
//
// Checks: the threads write the bytes and exit status that one thread writes for the
// same stream from a file; there is one answer per line (a last line without a line
// break counts); every answer is a JSON object, either a click's (label10, label12,
// error; exactly one of label10 and error a string) or "invalid_input" naming its
// line; and the status is 2 exactly when some answer is invalid_input, else 0.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "batch.h"
#include "fuzz_support.h"
#include "output.h"

namespace {

using nlohmann::json;

const wl::NumberFormat kFormat{',', ' '};
constexpr size_t kMaxLines = 48;

// A file in memory holding `bytes`, read from its start.
int MemoryFile(const char* name, const std::string& bytes) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    WL_FUZZ_CHECK(fd >= 0, "memfd_create");
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        WL_FUZZ_CHECK(n > 0, "write to a memory file");
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string ReadAll(int fd) {
    lseek(fd, 0, SEEK_SET);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

struct Outcome {
    int status = -1;
    std::string out;
};

// The batch answered from `in` by `jobs` threads, its answers written into a memory file.
Outcome Answer(int in, unsigned jobs) {
    const int outFd = MemoryFile("answers", "");
    Outcome outcome;
    {
        wl::cli::Output out(outFd);
        outcome.status = wl::cli::RunBatch(in, out, kFormat, stderr, jobs);
        WL_FUZZ_CHECK(out.Flush(), "the answers could not be written");
    }
    outcome.out = ReadAll(outFd);
    close(outFd);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned jobs = 2 + data[0] % 8;
    const size_t piece = 1 + size_t{data[1]} * 16;
    std::string stream(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t breaks = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (stream[i] == '\n' && ++breaks == kMaxLines) {
            stream.resize(i + 1);
            break;
        }
    }

    const int file = MemoryFile("stream", stream);
    const Outcome one = Answer(file, 1);
    close(file);

    int pipeFds[2];
    WL_FUZZ_CHECK(pipe(pipeFds) == 0, "pipe");
    std::thread writer([&] {
        for (size_t done = 0; done < stream.size();) {
            const ssize_t n = write(pipeFds[1], stream.data() + done, std::min(piece, stream.size() - done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(pipeFds[1]);
    });
    const Outcome many = Answer(pipeFds[0], jobs);
    writer.join();
    close(pipeFds[0]);

    const std::string shown = wl::fuzz::Escaped(stream.substr(0, 2000));
    WL_FUZZ_CHECK(many.status == one.status, std::to_string(jobs) + " threads: status " + std::to_string(many.status) +
                                                 ", one thread: " + std::to_string(one.status) + "; stream " + shown);
    WL_FUZZ_CHECK(many.out == one.out, std::to_string(jobs) + " threads wrote other bytes than one thread; stream " + shown);

    // One answer per line, each a JSON object of one of the two kinds.
    size_t lines = 0;
    for (size_t start = 0; start < stream.size(); ++lines) {
        const size_t end = stream.find('\n', start);
        start = end == std::string::npos ? stream.size() : end + 1;
    }
    size_t answers = 0;
    bool anyInvalid = false;
    for (size_t start = 0; start < one.out.size(); ++answers) {
        const size_t end = one.out.find('\n', start);
        WL_FUZZ_CHECK(end != std::string::npos, "an answer without its line break");
        const std::string text = one.out.substr(start, end - start);
        start = end + 1;
        json answer;
        try {
            answer = json::parse(text);
        } catch (const json::exception& e) {
            WL_FUZZ_CHECK(false, std::string("an answer that is not JSON: ") + e.what() + ": " + wl::fuzz::Escaped(text));
        }
        WL_FUZZ_CHECK(answer.is_object(), wl::fuzz::Escaped(text));
        if (answer.size() == 1) {
            const std::string prefix = "line " + std::to_string(answers + 1) + ": ";
            WL_FUZZ_CHECK(answer.contains("invalid_input") && answer["invalid_input"].is_string() &&
                              answer["invalid_input"].get<std::string>().rfind(prefix, 0) == 0,
                          wl::fuzz::Escaped(text));
            anyInvalid = true;
        } else {
            WL_FUZZ_CHECK(answer.size() == 3 && answer.contains("label10") && answer.contains("label12") &&
                              answer.contains("error"),
                          wl::fuzz::Escaped(text));
            for (const char* key : {"label10", "label12", "error"}) {
                WL_FUZZ_CHECK(answer[key].is_string() || answer[key].is_null(), wl::fuzz::Escaped(text));
            }
            WL_FUZZ_CHECK(answer["label10"].is_null() != answer["error"].is_null(), wl::fuzz::Escaped(text));
        }
    }
    WL_FUZZ_CHECK(answers == lines, std::to_string(answers) + " answers to " + std::to_string(lines) + " lines");
    WL_FUZZ_CHECK(one.status == (anyInvalid ? 2 : 0), "status " + std::to_string(one.status));
    return 0;
}
