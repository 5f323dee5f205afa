// waterlevel-calc --batch on a million typical clicks: answers per second, CPU time in
// the program and in the system, and the number of write calls the program made (its
// syscw in /proc). The input comes from a file, the answers go through a pipe to this
// program, which reads them as a consumer would.
//
// Usage: cli_batch_bench [PROGRAM...]: each program in turn (default: the one built
// beside this), so that an older build can be measured in the same run. Google
// Benchmark options are accepted and ignored.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_clicks.h"


namespace {

constexpr long kLines = 1000 * 1000;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string InputFile() {
    char name[] = "/tmp/waterlevel-batch-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(2);
    }
    std::string chunk;
    for (long i = 0; i < kLines;) {
        chunk.clear();
        for (const long end = std::min(kLines, i + 10000); i < end; ++i) chunk += wl::bench::TypicalClick(i);
        if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
            std::perror("write");
            std::exit(2);
        }
    }
    close(fd);
    return name;
}

bool Measure(const std::string& program, const std::string& input) {
    const double start = Now();
    wl::test::Child batch = wl::bench::StartBatch(program, input, {});
    if (!batch.Started()) {
        std::fprintf(stderr, "%s\n", batch.Why().c_str());
        return false;
    }
    long answered = 0;
    for (std::string answers; batch.Read(answers); answers.clear()) {
        answered += std::count(answers.begin(), answers.end(), '\n');
    }
    const wl::test::ChildResult ended = batch.Wait();   // its counters read before it is reaped
    const double wall = Now() - start;
    const bool ok = ended.exitCode == 0 && answered == kLines;
    std::printf("%s\n  %ld answers in %.2f s: %.0f lines/s; CPU user %.2f s, system %.2f s; write calls %ld%s\n",
                program.c_str(), answered, wall, static_cast<double>(answered) / wall, ended.userSeconds,
                ended.systemSeconds, ended.writeCalls,
                ok ? "" : "  (FAILED: not every line answered, or exit status not 0)");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--benchmark", 0) != 0) programs.push_back(argv[i]);
    }
    if (programs.empty()) programs.push_back(WATERLEVEL_BENCH_CALC);
    const std::string input = InputFile();
    std::printf("waterlevel-calc --batch, %ld typical clicks from a file, answers through a pipe\n", kLines);
    bool ok = true;
    for (const std::string& program : programs) ok = Measure(program, input) && ok;
    unlink(input.c_str());
    return ok ? 0 : 1;
}
