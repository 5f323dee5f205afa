// The hour of the calculation, level := level + (percent x level) / 100 rounded to
// double, in the software extended format and with the x87 `long double` as the
// reference, each as a dependent chain (every level feeds the next hour), together
// with the threshold test. The counter "ns_per_hour" (seconds per hour, with a unit prefix) is the figure to compare.
//
// Runs restart from the initial level every 40 000 hours, well before a growing
// level overflows or a falling one leaves the normal range.

#include "arith/extended.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>

namespace {

constexpr int kHoursPerIteration = 1000;
constexpr int kIterationsPerRun = 40;

struct Start {
    int32_t percent;
    double level;
};

Start StartOf(const benchmark::State& state) {
    switch (state.range(0)) {
        case 0: return {1, 1.0};
        case 1: return {-1, 1.0};
        case 2: return {2, 1e-300};
        default: return {-199, 5.0};
    }
}

void SetCounters(benchmark::State& state) {
    state.counters["ns_per_hour"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kHoursPerIteration,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HourSoftware(benchmark::State& state) {
    const Start start = StartOf(state);
    const wl::Extended percent = wl::Extended::FromCount(start.percent);
    double level = start.level;
    const double threshold = 1e300;
    int32_t firstAbove = 0;
    int iteration = 0;
    for (auto _ : state) {
        if (++iteration == kIterationsPerRun) {
            iteration = 0;
            level = start.level;
        }
        for (int hour = 1; hour <= kHoursPerIteration; ++hour) {
            wl::FpFlags flags;
            const wl::Extended h = wl::Extended::FromDouble(level);
            const double next = wl::ToDouble(
                wl::Add(wl::DivideBy100(wl::Multiply(percent, h, flags), flags), h, flags), flags);
            if (flags.Any()) [[unlikely]] {
                state.SkipWithError("floating-point failure");
                return;
            }
            level = next;
            if (wl::GreaterThan(level, threshold, flags) && firstAbove == 0) firstAbove = hour;
        }
        benchmark::DoNotOptimize(level);
    }
    benchmark::DoNotOptimize(firstAbove);
    SetCounters(state);
}

void BM_HourX87(benchmark::State& state) {
    const Start start = StartOf(state);
    volatile int32_t percentSource = start.percent;
    const int32_t percent = percentSource;
    double level = start.level;
    volatile double thresholdSource = 1e300;
    const double threshold = thresholdSource;
    int32_t firstAbove = 0;
    int iteration = 0;
    for (auto _ : state) {
        if (++iteration == kIterationsPerRun) {
            iteration = 0;
            level = start.level;
        }
        for (int hour = 1; hour <= kHoursPerIteration; ++hour) {
            const long double h = level;
            level = static_cast<double>(static_cast<long double>(percent) * h / 100.0L + h);
            if (level > threshold && firstAbove == 0) firstAbove = hour;
        }
        benchmark::DoNotOptimize(level);
    }
    benchmark::DoNotOptimize(firstAbove);
    SetCounters(state);
}

// The operations one at a time, on independent operands (throughput).
void BM_Operations(benchmark::State& state) {
    wl::Extended values[64];
    for (int i = 0; i < 64; ++i) values[i] = wl::Extended::FromDouble(1.0 + i * 0.37);
    wl::FpFlags flags;
    wl::Extended acc = values[0];
    int i = 0;
    for (auto _ : state) {
        const wl::Extended& v = values[i++ & 63];
        switch (state.range(0)) {
            case 0: acc = wl::Multiply(v, values[(i + 7) & 63], flags); break;
            case 1: acc = wl::DivideBy100(v, flags); break;
            case 2: acc = wl::Add(v, values[(i + 7) & 63], flags); break;
            case 3: acc = wl::Divide(v, values[(i + 7) & 63], flags); break;
            default: acc.significand ^= static_cast<uint64_t>(wl::ToDouble(v, flags)); break;
        }
        benchmark::DoNotOptimize(acc);
    }
}

}  // namespace

BENCHMARK(BM_HourSoftware)->ArgName("start")->DenseRange(0, 3);
BENCHMARK(BM_HourX87)->ArgName("start")->DenseRange(0, 3);
BENCHMARK(BM_Operations)->ArgName("op")->DenseRange(0, 4);

BENCHMARK_MAIN();
