#pragma once

// Counters of a child process that has ended but is not yet reaped, read from /proc
// while its entry is still there.

#include <sys/types.h>

#include <cstdio>
#include <string>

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

}  // namespace wl::test
