// waterlevel-calc --batch --jobs N against --jobs 1 in the same run, at 1, 2, 4 and 8
// threads and at every CPU this process may run on: on 10^6 typical clicks, and on the
// 75 clicks of 2147483647 hours (those of bench/calc) repeated 100 times. For each,
// lines per second and the speed-up over one thread, whose goal is at least 0.7 times
// the threads used (capped at the CPUs there are). Each count of threads runs kRounds
// times, the rounds interleaved, and its fastest run counts: on a machine shared with
// other work the fastest is the one least disturbed. The input comes from a file, the
// answers go through a pipe to this program, which reads and checks them: every count
// of threads must write the bytes that one thread writes. Exits with 1 when a goal is
// missed or an output differs.
//
// Usage: cli_batch_jobs_bench [PROGRAM]: the program (default: the one built beside
// this). Google Benchmark options are accepted and ignored.

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_clicks.h"


namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

unsigned Cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

std::string InputFile(const std::string& text) {
    char name[] = "/tmp/waterlevel-batch-jobs-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::perror("input file");
        std::exit(2);
    }
    close(fd);
    return name;
}

struct Run {
    double seconds = 0;
    std::string out;
    bool ok = false;
};

// `expected`: the size of the answers, where known, room for which is made before the
// program starts: this process reads the answers while the program's threads run, and
// growing the string as they come would take a CPU from them.
Run Measure(const std::string& program, const std::string& input, unsigned jobs, size_t expected) {
    Run run;
    run.out.reserve(expected);
    const double start = Now();
    wl::test::Child batch = wl::bench::StartBatch(program, input, {"--jobs=" + std::to_string(jobs)});
    if (!batch.Started()) {
        std::fprintf(stderr, "%s\n", batch.Why().c_str());
        return run;
    }
    while (batch.Read(run.out)) {
    }
    const wl::test::ChildResult ended = batch.Wait();
    run.seconds = Now() - start;
    run.ok = ended.exitCode == 0;
    return run;
}

constexpr int kRounds = 5;

// One table: the speed-up of each count of threads over one thread.
bool Table(const char* title, const std::string& program, const std::string& text, long lines,
           const std::vector<unsigned>& counts, unsigned cpus) {
    const std::string input = InputFile(text);
    std::printf("\n%s: %ld lines, fastest of %d runs\n  %7s %12s %9s %7s\n", title, lines, kRounds, "threads",
                "lines/s", "speed-up", "goal");
    std::vector<double> fastest(counts.size(), 0);
    std::vector<bool> same(counts.size(), true);
    std::string reference;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < counts.size(); ++i) {
            const Run run = Measure(program, input, counts[i], reference.size());
            if (reference.empty()) reference = run.out;   // --jobs 1, first of all
            same[i] = same[i] && run.ok && run.out == reference;
            if (fastest[i] == 0 || run.seconds < fastest[i]) fastest[i] = run.seconds;
        }
    }
    bool ok = true;
    const double base = static_cast<double>(lines) / fastest[0];
    for (size_t i = 0; i < counts.size(); ++i) {
        const unsigned jobs = counts[i];
        const double speed = static_cast<double>(lines) / fastest[i];
        const double ratio = speed / base;
        const double goal = 0.7 * std::min(jobs, cpus);
        const bool met = ratio >= goal;
        std::printf("  %7u %12.0f %8.2fx %6.2fx%s%s\n", jobs, speed, ratio, goal, met ? "" : "  MISSED",
                    same[i] ? "" : "  (FAILED: not the bytes of one thread, or exit status not 0)");
        ok = ok && met && same[i];
    }
    unlink(input.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = WATERLEVEL_BENCH_CALC;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--benchmark", 0) != 0) program = argv[i];
    }
    const unsigned cpus = Cpus();
    std::vector<unsigned> counts;
    for (const unsigned jobs : {1u, 2u, 4u, 8u, cpus}) {
        if (jobs <= cpus && std::find(counts.begin(), counts.end(), jobs) == counts.end()) counts.push_back(jobs);
    }
    std::printf("waterlevel-calc --batch --jobs N against --jobs 1, %u CPUs; goal: speed-up >= 0.7 x threads\n", cpus);
    std::fflush(stdout);

    constexpr long kTypical = 1000 * 1000;
    std::string typical;
    for (long i = 0; i < kTypical; ++i) typical += wl::bench::TypicalClick(i);
    bool ok = Table("typical clicks", program, typical, kTypical, counts, cpus);
    typical = std::string();

    constexpr long kRepeats = 100;
    const std::vector<std::string> clicks = wl::bench::LongClicks();
    std::string slow;
    for (long r = 0; r < kRepeats; ++r) {
        for (const std::string& click : clicks) slow += click;
    }
    ok = Table("the 75 clicks of 2147483647 hours, 100 times", program, slow,
               kRepeats * static_cast<long>(clicks.size()), counts, cpus) && ok;
    return ok ? 0 : 1;
}
