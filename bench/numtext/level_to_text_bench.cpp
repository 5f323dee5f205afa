// LevelToText with two decimals beside std::to_chars of the same doubles at 17
// significant digits (the digits LevelToText starts from).

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "numtext/numtext.h"

namespace {

const std::vector<double>& TypicalLevels() {
    static const std::vector<double> levels = {0.87, 1.61051, 12345.678, 1e-5, 1e300, 1.005, 2.675, 100.0,
                                               9.995, 123456789.12345, 0.0, -3.25, 1e10, 42.0, 7.389056098930650};
    return levels;
}

void BM_LevelToText(benchmark::State& state) {
    const auto& levels = TypicalLevels();
    wl::NumberFormat format;
    format.DecimalSeparator = ',';
    for (auto _ : state) {
        for (double v : levels) {
            std::string text = wl::LevelToText(v, 2, format);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * levels.size()));
}
BENCHMARK(BM_LevelToText);

void BM_ToChars17(benchmark::State& state) {
    const auto& levels = TypicalLevels();
    for (auto _ : state) {
        for (double v : levels) {
            char buffer[40];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 16);
            benchmark::DoNotOptimize(buffer);
            benchmark::DoNotOptimize(result.ptr);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * levels.size()));
}
BENCHMARK(BM_ToChars17);

// The same per value, to see where the time goes.
void BM_LevelToTextOne(benchmark::State& state) {
    const double v = TypicalLevels()[static_cast<size_t>(state.range(0))];
    wl::NumberFormat format;
    for (auto _ : state) {
        std::string text = wl::LevelToText(v, 2, format);
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(wl::LevelToText(v, 2, format));
}
BENCHMARK(BM_LevelToTextOne)->DenseRange(0, 4);

void BM_ToChars17One(benchmark::State& state) {
    const double v = TypicalLevels()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        char buffer[40];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 16);
        benchmark::DoNotOptimize(buffer);
        benchmark::DoNotOptimize(result.ptr);
    }
}
BENCHMARK(BM_ToChars17One)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
