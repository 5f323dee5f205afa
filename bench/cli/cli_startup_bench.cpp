// Start-up of waterlevel-calc: one click without --plot (which must not pay for the
// picture's Qt libraries), the same click with --plot into SVG and PNG, and the
// largest hour count drawn (its settled rest is drawn, not stepped).
//
// For a ratio against an older build in the same run, give its program in
// WATERLEVEL_REFERENCE_CALC: the benchmark "Reference" then times it with the same click.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

// Runs the program with the arguments, its output to /dev/null; false when it fails.
bool Run(const char* program, const std::vector<std::string>& arguments) {
    wl::test::ChildOptions options;
    options.out = wl::test::Stream::File("/dev/null");
    options.err = wl::test::Stream::File("/dev/null");
    options.timeoutMs = 600000;   // only a program that hangs reaches it
    return wl::test::RunChild(program, arguments, std::move(options)).exitCode == 0;
}

void Time(benchmark::State& state, const char* program, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        if (!Run(program, arguments)) {
            state.SkipWithError("the program failed");
            break;
        }
    }
}

std::string Picture(const char* name) { return std::string("/tmp/waterlevel-bench-") + std::to_string(getpid()) + name; }

void Plain(benchmark::State& state) { Time(state, WATERLEVEL_CALC_PROGRAM, {"1", "10", "5", "1.5"}); }
void Reference(benchmark::State& state) {
    const char* reference = std::getenv("WATERLEVEL_REFERENCE_CALC");
    if (reference == nullptr) {
        state.SkipWithError("WATERLEVEL_REFERENCE_CALC is not set");
        for (auto _ : state) break;
        return;
    }
    Time(state, reference, {"1", "10", "5", "1.5"});
}
void PlotSvg(benchmark::State& state) {
    Time(state, WATERLEVEL_CALC_PROGRAM, {"--plot", Picture(".svg"), "1", "10", "50", "20"});
}
void PlotPng(benchmark::State& state) {
    Time(state, WATERLEVEL_CALC_PROGRAM, {"--plot", Picture(".png"), "1", "10", "50", "20"});
}
void PlotLargestSvg(benchmark::State& state) {
    Time(state, WATERLEVEL_CALC_PROGRAM, {"--plot", Picture("-largest.svg"), "1", "-200", "2147483647", "0.5"});
}
void PlotLargestPng(benchmark::State& state) {
    Time(state, WATERLEVEL_CALC_PROGRAM, {"--plot", Picture("-largest.png"), "1", "-1", "2147483647", "0.5"});
}

BENCHMARK(Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Reference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlotSvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlotPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlotLargestSvg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlotLargestPng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {".svg", ".png", "-largest.svg", "-largest.png"}) unlink(Picture(name).c_str());
    return 0;
}
