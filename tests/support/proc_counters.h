#pragma once

// Counters of a child process that has ended but is not yet reaped, read from /proc
// while its entry is still there.

#include <sys/types.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wl::test {

// The number `format` (an sscanf format with one %ld) finds first in /proc/PID/FILE,
// or -1.
inline long ProcCounter(pid_t pid, const char* file, const char* format) {
    std::FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/" + file).c_str(), "r");
    if (in == nullptr) return -1;
    long value = -1;
    char line[256];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (std::sscanf(line, format, &value) == 1) break;
    }
    std::fclose(in);
    return value;
}

// Its write calls.
inline long WriteCalls(pid_t pid) { return ProcCounter(pid, "io", "syscw: %ld"); }

// Its peak resident memory (VmHWM), in KB.
inline long PeakResidentKb(pid_t pid) { return ProcCounter(pid, "status", "VmHWM: %ld kB"); }

// The CPU time (user and system, in clock ticks) of each of its threads, from
// /proc/PID/task/*/stat; empty where /proc does not tell.
inline std::vector<long> ThreadCpuTicks(pid_t pid) {
    std::vector<long> ticks;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return ticks;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::FILE* in = std::fopen((tasks + "/" + entry->d_name + "/stat").c_str(), "r");
        if (in == nullptr) continue;
        char line[1024];
        const bool read = std::fgets(line, sizeof line, in) != nullptr;
        std::fclose(in);
        // The fields after the command's name, which is in parentheses and may hold
        // blanks: the state is the 3rd field, utime and stime the 14th and 15th.
        const char* rest = read ? std::strrchr(line, ')') : nullptr;
        long user = 0;
        long system = 0;
        if (rest != nullptr && std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user,
                                           &system) == 2) {
            ticks.push_back(user + system);
        }
    }
    closedir(dir);
    return ticks;
}

}  // namespace wl::test
