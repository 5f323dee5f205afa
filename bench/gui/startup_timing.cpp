// Start-up timing of the window against a bare Qt Widgets window with one label, both
// started the same way on the same display: the time from the start of the process to
// its first window shown and painted, and the resident memory then. Runs the two in
// turn, several times, on Qt's offscreen platform and, when Xvfb and openbox are
// installed, on a virtual X display with a window manager.
//
// Goals: within 1.3 times the reference's time and within 10 MB more memory (medians).
// Exit status 1 when a goal is missed. Google Benchmark options are accepted and ignored.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "x_server.h"

namespace {

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Sample {
    double ms;
    long rssKb;
};

bool RunOnce(const std::string& program, const std::map<std::string, std::string>& env, Sample& sample) {
    const long long start = Now();
    const wl::test::ChildResult r = wl::test::RunChild(program, {}, env, 30000);
    long long shown = 0;
    long rss = 0;
    if (r.exitCode != 0 || std::sscanf(r.out.c_str(), "shown %lld %ld", &shown, &rss) != 2) {
        std::fprintf(stderr, "%s failed (exit %d): %s%s\n", program.c_str(), r.exitCode, r.out.c_str(), r.err.c_str());
        return false;
    }
    sample = {static_cast<double>(shown - start) / 1e6, rss};
    return true;
}

template <class T>
T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Compare(const char* display, const std::map<std::string, std::string>& env, int runs) {
    std::vector<double> windowMs, bareMs;
    std::vector<long> windowKb, bareKb;
    Sample s{};
    // One start of each first, to have the libraries in the page cache.
    if (!RunOnce(WATERLEVEL_BENCH_WINDOW, env, s) || !RunOnce(WATERLEVEL_BENCH_BARE, env, s)) return false;
    for (int i = 0; i < runs; ++i) {
        if (!RunOnce(WATERLEVEL_BENCH_WINDOW, env, s)) return false;
        windowMs.push_back(s.ms);
        windowKb.push_back(s.rssKb);
        if (!RunOnce(WATERLEVEL_BENCH_BARE, env, s)) return false;
        bareMs.push_back(s.ms);
        bareKb.push_back(s.rssKb);
    }
    const double ratio = Median(windowMs) / Median(bareMs);
    const double extraMb = static_cast<double>(Median(windowKb) - Median(bareKb)) / 1024.0;
    std::printf("%-9s start to shown: waterlevel %.1f ms (min %.1f), bare window %.1f ms (min %.1f), ratio %.2f (goal <= 1.30)\n",
                display, Median(windowMs), *std::min_element(windowMs.begin(), windowMs.end()), Median(bareMs),
                *std::min_element(bareMs.begin(), bareMs.end()), ratio);
    std::printf("%-9s resident once shown: waterlevel %.1f MB, bare window %.1f MB, difference %.1f MB (goal <= 10)\n",
                display, Median(windowKb) / 1024.0, Median(bareKb) / 1024.0, extraMb);
    const bool met = ratio <= 1.3 && extraMb <= 10.0;
    std::printf("%-9s goals %s (medians of %d runs each)\n", display, met ? "met" : "MISSED", runs);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    bool ok = Compare("offscreen", {{"QT_QPA_PLATFORM", "offscreen"}, {"LC_ALL", "C.UTF-8"}}, runs);
    wl::test::XServer x(96);
    if (x.Ok()) {
        ok = Compare("xvfb", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.Display()}, {"LC_ALL", "C.UTF-8"}}, runs) && ok;
    } else {
        std::printf("xvfb      skipped: %s\n", x.Why().c_str());
    }
    return ok ? 0 : 1;
}
