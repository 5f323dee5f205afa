// The hour of the calculation, level := level + (percent x level) / 100 rounded to
// double, in the software extended format and with the x87 `long double` as the
// reference, each as a dependent chain (every level feeds the next hour), together
// with the threshold test. The counter "ns_per_hour" (seconds per hour, with a unit prefix) is the figure to compare.
// BM_HourPaired runs the operations, PercentStep (the same hour in one pass, as the
// calculation takes it) and the x87 unit in turns, and gives the ratios against the
// x87 unit.
//
// Runs restart from the initial level every 40 000 hours, well before a growing
// level overflows or a falling one leaves the normal range.

#include "arith/extended.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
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

// The three in turns within one benchmark: a batch of hours of each, timed
// alternately, and the fastest batch of each kept, so that a busy machine slows
// none more than the others. Reports nanoseconds per hour for each and the ratios
// of the software ones against the x87 unit.
void BM_HourPaired(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Start start = StartOf(state);
    const wl::Extended percent = wl::Extended::FromCount(start.percent);
    const wl::PercentStep step(start.percent);
    volatile int32_t percentSource = start.percent;
    const int32_t x87Percent = percentSource;
    double composedLevel = start.level;
    double fusedLevel = start.level;
    double x87Level = start.level;
    double best[3] = {1e300, 1e300, 1e300};
    int iteration = 0;
    for (auto _ : state) {
        if (++iteration == kIterationsPerRun) {
            iteration = 0;
            composedLevel = fusedLevel = x87Level = start.level;
        }
        wl::FpFlags flags;
        const auto t0 = Clock::now();
        for (int hour = 1; hour <= kHoursPerIteration; ++hour) {
            const wl::Extended h = wl::Extended::FromDouble(composedLevel);
            composedLevel = wl::ToDouble(wl::Add(wl::DivideBy100(wl::Multiply(percent, h, flags), flags), h, flags), flags);
        }
        const auto t1 = Clock::now();
        for (int hour = 1; hour <= kHoursPerIteration; ++hour) fusedLevel = step(fusedLevel, flags);
        const auto t2 = Clock::now();
        for (int hour = 1; hour <= kHoursPerIteration; ++hour) {
            const long double h = x87Level;
            x87Level = static_cast<double>(static_cast<long double>(x87Percent) * h / 100.0L + h);
        }
        const auto t3 = Clock::now();
        if (flags.Any() || composedLevel != fusedLevel || fusedLevel != x87Level) [[unlikely]] {
            state.SkipWithError("the three hours differ");
            return;
        }
        benchmark::DoNotOptimize(x87Level);
        const Clock::time_point times[4] = {t0, t1, t2, t3};
        for (int i = 0; i < 3; ++i) {
            const double ns = std::chrono::duration<double, std::nano>(times[i + 1] - times[i]).count();
            best[i] = std::min(best[i], ns / kHoursPerIteration);
        }
    }
    state.counters["operations_ns"] = best[0];
    state.counters["fused_ns"] = best[1];
    state.counters["x87_ns"] = best[2];
    state.counters["operations_ratio"] = best[0] / best[2];
    state.counters["fused_ratio"] = best[1] / best[2];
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
            default: acc.significand ^= static_cast<uint64_t>(wl::ToDouble(v, flags)); break;
        }
        benchmark::DoNotOptimize(acc);
    }
}

}  // namespace

BENCHMARK(BM_HourSoftware)->ArgName("start")->DenseRange(0, 3);
BENCHMARK(BM_HourX87)->ArgName("start")->DenseRange(0, 3);
BENCHMARK(BM_HourPaired)->ArgName("start")->DenseRange(0, 3);
BENCHMARK(BM_Operations)->ArgName("op")->DenseRange(0, 3);

BENCHMARK_MAIN();
