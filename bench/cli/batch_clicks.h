#pragma once

// The batch benchmarks' input lines, and the program started on them.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "spawn_env.h"

extern char** environ;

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
// `input` and its standard output a pipe, whose reading end is `*answers`: its pid, or -1
// (said on standard error) where it cannot start.
inline pid_t StartBatch(const std::string& program, const std::string& input, const std::vector<std::string>& extra,
                        int* answers) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<std::string> arguments = {program, "--decimal-separator=,", "--batch"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv = wl::test::NullTerminated(arguments);
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        close(out[0]);
        return -1;
    }
    *answers = out[0];
    return pid;
}

}  // namespace wl::bench
