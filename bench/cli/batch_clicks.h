#pragma once

// The batch benchmarks' input lines, and the program started on them.

#include <string>
#include <vector>

#include "child_process.h"

namespace wl::bench {

// Click `i` as a user of the window would type it: levels with a decimal comma, rises
// of either sign, a few to a thousand hours; now and then a text that fails.
inline std::string TypicalClick(long i) {
    const long k = i % 1009;
    const std::string level = std::to_string(k % 20 + 1) + "," + std::to_string(k % 100);
    const std::string rise = std::to_string(k % 31 - 10);
    const std::string hours = std::to_string((k * 7) % 1000 + 1);
    const std::string threshold = k % 211 == 0 ? "abc" : std::to_string(k % 50 + 2);
    return "[\"" + level + "\", \"" + rise + "\", \"" + hours + "\", \"" + threshold + "\"]\n";
}

// Click `i` of few hours (0 to 24), whose time goes into reading the line and writing
// the answer more than into the hours.
inline std::string ShortClick(long i) {
    const long k = i % 1009;
    return "[\"" + std::to_string(k % 20 + 1) + "," + std::to_string(k % 100) + "\", \"" + std::to_string(k % 31 - 10) +
           "\", \"" + std::to_string(i % 25) + "\", \"" + std::to_string(k % 50 + 2) + "\"]\n";
}

// The 75 clicks of 2147483647 hours of bench/calc (levels that settle, falling or
// still, and levels that grow until they overflow), with a decimal comma.
inline std::vector<std::string> LongClicks() {
    std::vector<std::string> clicks;
    const auto add = [&](const char* level, int rise, const char* threshold) {
        clicks.push_back("[\"" + std::string(level) + "\", \"" + std::to_string(rise) + "\", \"2147483647\", \"" +
                         threshold + "\"]\n");
    };
    for (const char* level : {"1", "1e300", "1e-300", "5", "-3", "1e-320", "7,25"}) {
        for (const int rise : {0, -1, -7, -50, -100, -150, -199, -200, -250}) add(level, rise, "0");
    }
    for (const char* level : {"1e-300", "1e-320", "2", "1e-100"}) {
        for (const int rise : {1, 2, 3}) add(level, rise, "1");
    }
    return clicks;
}

// Starts `program --decimal-separator=, --batch` and `extra`, its standard input the file
// `input` and its standard output a pipe to this process (Child::Read), or the file
// `output` where one is named; where it cannot start, Child::Why says why.
inline wl::test::Child StartBatch(const std::string& program, const std::string& input,
                                  const std::vector<std::string>& extra, const std::string& output = {}) {
    wl::test::ChildOptions options;
    options.in = wl::test::Stream::File(input);
    options.out = output.empty() ? wl::test::Stream::Pipe() : wl::test::Stream::File(output);
    options.err = wl::test::Stream::Inherit();
    options.timeoutMs = 3600000;   // only a program that hangs reaches it
    std::vector<std::string> arguments = {"--decimal-separator=,", "--batch"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return wl::test::Child(program, arguments, std::move(options));
}

}  // namespace wl::bench
