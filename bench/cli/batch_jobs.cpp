// waterlevel-calc --batch at 1, 2, 4 and 8 threads and at its default (one thread per
// CPU this process may run on), in the same run, on four inputs: 10^6 short clicks
// (0 to 24 hours), 10^6 typical clicks, the 75 clicks of 2147483647 hours (those of
// bench/calc) 100 times, and the same 4 times (300 lines: a small input, which should
// still use its threads: its goals hold up to 4 threads). Beside them the anchor, where it was built: a quick program
// for x86 that answers the same lines with the same exact arithmetic on one thread
// (cli_batch_anchor). Every command runs kRounds times, in turns (each round runs
// every command once), and the median counts. For each: lines per second, the
// speed-up over one thread (goal: at least 0.7 times the threads, capped at the CPUs
// there are) and, for one thread, its time over the anchor's.
//
// The input comes from a file and the answers go to a file, as in
// `waterlevel-calc --batch < clicks.jsonl > answers.jsonl`: through a pipe the
// pipe itself is the limit of many threads on short clicks (writing 137 MB through
// one and reading it back takes about 0.13 s here whatever the writer does). Every
// count of threads must write the bytes that one thread writes.
//
// Usage: cli_batch_jobs_bench [--rounds=N] [--busy=N] [--inputs=LIST] [PROGRAM]: N
// rounds (default 5); the inputs named in LIST (default short,typical,long,small); N processes spinning meanwhile, as other work on the machine
// would (then the default is held to be no slower than 8 threads, in place of the
// speed-up goals); the program (default: the one built beside this). Google Benchmark
// options are accepted and ignored. Exits with 1 when a goal is missed or an output
// differs.

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

std::string TempFile(const char* what) {
    std::string name = std::string("/tmp/waterlevel-batch-jobs-bench-") + what + "-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(2);
    }
    close(fd);
    return name;
}

std::string InputFile(const std::string& text) {
    const std::string name = TempFile("input");
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A command of the table: the program at a count of threads (0: its default), or the anchor.
struct Command {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
    unsigned threads = 1;
    bool anchor = false;
    std::vector<double> seconds = {};
    bool same = true;   // its bytes were those of one thread, its exit status 0
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Run(const Command& command, const std::string& input, const std::string& output, bool& ok) {
    unlink(output.c_str());   // emptying the last run's file would be counted in this one
    const double start = Now();
    wl::test::Child batch = wl::bench::StartBatch(command.program, input, command.arguments, output);
    if (!batch.Started()) {
        std::fprintf(stderr, "%s\n", batch.Why().c_str());
        ok = false;
        return 0;
    }
    const wl::test::ChildResult ended = batch.Wait();
    const double seconds = Now() - start;
    ok = ended.exitCode == 0 || (ended.exitCode == 2 && !command.anchor);   // 2: some line was no click
    return seconds;
}

int g_rounds = 5;
unsigned g_busy = 0;

// One table; false when a goal is missed or an output differs.
// Its goals hold up to `mostThreads` threads.
bool Table(const char* title, const std::string& text, long lines, std::vector<Command> commands, unsigned cpus,
           unsigned mostThreads = ~0u) {
    const std::string input = InputFile(text);
    const std::string output = TempFile("output");
    std::string reference;
    for (int round = 0; round < g_rounds; ++round) {
        for (Command& command : commands) {
            bool ok = true;
            command.seconds.push_back(Run(command, input, output, ok));
            if (command.anchor) continue;   // its bytes are its own
            const std::string out = ReadFile(output);
            if (reference.empty()) reference = out;   // one thread, first of all
            command.same = command.same && ok && out == reference;
        }
    }
    std::printf("\n%s: %ld lines, median of %d runs in turns\n  %-9s %12s %9s %9s %7s\n", title, lines, g_rounds,
                "threads", "lines/s", "seconds", "speed-up", "goal");
    const double one = Median(commands[0].seconds);
    double eight = 0;
    double standard = 0;
    bool ok = true;
    for (const Command& command : commands) {
        const double seconds = Median(command.seconds);
        if (command.anchor) {
            std::printf("  %-9s %12.0f %9.3f   one thread takes %.2f x the anchor's time\n", command.label.c_str(),
                        static_cast<double>(lines) / seconds, seconds, one / seconds);
            continue;
        }
        if (command.threads == 8) eight = seconds;
        if (command.arguments.empty()) standard = seconds;
        const double ratio = one / seconds;
        const double goal = 0.7 * std::min({command.threads, cpus, mostThreads});
        const bool met = g_busy > 0 || ratio >= goal;
        std::printf("  %-9s %12.0f %9.3f %8.2fx %6.2fx%s%s\n", command.label.c_str(),
                    static_cast<double>(lines) / seconds, seconds, ratio, goal, met ? "" : "  MISSED",
                    command.same ? "" : "  (FAILED: not the bytes of one thread, or a bad exit status)");
        ok = ok && met && command.same;
    }
    if (g_busy > 0 && eight > 0) {
        const bool met = standard <= eight * 1.05;
        std::printf("  with %u CPUs busy, the default takes %.2f x the time of 8 threads%s\n", g_busy,
                    standard / eight, met ? "" : "  MISSED (goal: no slower, within 5 %)");
        ok = ok && met;
    }
    unlink(input.c_str());
    unlink(output.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = WATERLEVEL_BENCH_CALC;
    std::string inputs = "short,typical,long,small";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--benchmark", 0) == 0) continue;
        if (argument.rfind("--rounds=", 0) == 0) {
            g_rounds = std::max(1, std::atoi(argument.c_str() + 9));
        } else if (argument.rfind("--inputs=", 0) == 0) {
            inputs = argument.substr(9);
        } else if (argument.rfind("--busy=", 0) == 0) {
            g_busy = static_cast<unsigned>(std::max(0, std::atoi(argument.c_str() + 7)));
        } else {
            program = argument;
        }
    }
    const unsigned cpus = Cpus();
    std::vector<Command> commands;
    for (const unsigned jobs : {1u, 2u, 4u, 8u}) {
        if (jobs < cpus) commands.push_back({std::to_string(jobs), program, {"--jobs=" + std::to_string(jobs)}, jobs});
    }
    commands.push_back({"default", program, {}, cpus});
#ifdef WATERLEVEL_BENCH_ANCHOR
    commands.push_back({"anchor", WATERLEVEL_BENCH_ANCHOR, {}, 1, true});
#endif
    std::printf("waterlevel-calc --batch --jobs N against --jobs 1, %u CPUs (the default: %u threads)%s; "
                "goal: speed-up >= 0.7 x threads\n",
                cpus, cpus, g_busy > 0 ? ", with CPUs kept busy by loops of their own" : "");
#ifndef WATERLEVEL_BENCH_ANCHOR
    std::printf("(no anchor: cli_batch_anchor needs simdjson on x86)\n");
#endif
    std::fflush(stdout);

    // Other work on the machine: processes of their own, each a loop that never waits.
    std::vector<pid_t> busy;
    for (unsigned i = 0; i < g_busy; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long n = 0;
            for (;;) {
                n = n + 1;
            }
        }
        if (pid > 0) busy.push_back(pid);
    }

    const auto wanted = [&](const char* name) { return ("," + inputs + ",").find("," + std::string(name) + ",") != std::string::npos; };
    constexpr long kLines = 1000 * 1000;
    std::string text;
    bool ok = true;
    if (wanted("short")) {
        for (long i = 0; i < kLines; ++i) text += wl::bench::ShortClick(i);
        ok = Table("short clicks (0 to 24 hours)", text, kLines, commands, cpus) && ok;
    }
    if (wanted("typical")) {
        text.clear();
        for (long i = 0; i < kLines; ++i) text += wl::bench::TypicalClick(i);
        ok = Table("typical clicks", text, kLines, commands, cpus) && ok;
    }

    const std::vector<std::string> clicks = wl::bench::LongClicks();
    for (const long repeats : {100L, 4L}) {
        if (!wanted(repeats == 100 ? "long" : "small")) continue;
        text.clear();
        for (long r = 0; r < repeats; ++r) {
            for (const std::string& click : clicks) text += click;
        }
        const std::string title = "the 75 clicks of 2147483647 hours, " + std::to_string(repeats) + " times";
        // A small input takes some 60 ms on one thread: beyond 4 threads, the start of the
        // program and the slowest line (4 ms) are most of what is left.
        ok = Table(title.c_str(), text, repeats * static_cast<long>(clicks.size()), commands, cpus,
                   repeats < 10 ? 4 : ~0u) &&
             ok;
    }
    for (const pid_t pid : busy) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ok ? 0 : 1;
}
