// TextToLevel beside the C library's strtold (C locale) on the same values spelled
// with ".": typical texts, the two slow cases (a 255-character text near the
// bottom of the normal range and a 28-digit extended subnormal), and a
// 255-character invalid text.

#include <benchmark/benchmark.h>
#include <locale.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "numtext/decimal_to_binary.h"
#include "numtext/numtext.h"

namespace {

struct Case {
    const char* name;
    std::string text;     // with "," as the decimal separator
    std::string dotted;   // the same with "."
};

std::string Dotted(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> v;
        auto add = [&](const char* name, std::string text) { v.push_back({name, text, Dotted(text)}); };
        add("12,5", "12,5");
        add("0,000123", "0,000123");
        add("1e-7", "1e-7");
        add("long_normal_255", "1234567890123456789012345678," + std::string(220, '0') + "e-4950");
        add("subnormal_28", "1,234567890123456789012345678e-4945");
        add("invalid_255", std::string(254, '7') + "x");
        return v;
    }();
    return cases;
}

wl::NumberFormat CommaFormat() {
    wl::NumberFormat f;
    f.DecimalSeparator = ',';
    f.ThousandSeparator = '.';
    return f;
}

void BM_TextToLevel(benchmark::State& state, const Case& c) {
    const wl::NumberFormat format = CommaFormat();
    for (auto _ : state) {
        try {
            wl::Extended e = wl::TextToLevel(c.text, format);
            benchmark::DoNotOptimize(e);
        } catch (const wl::Failure& failure) {
            benchmark::DoNotOptimize(failure.what());
        }
    }
}

void BM_Strtold(benchmark::State& state, const Case& c) {
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    for (auto _ : state) {
        char* end = nullptr;
        long double v = strtold_l(c.dotted.c_str(), &end, cLocale);
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(end);
    }
    freelocale(cLocale);
}

// Both in turns within one benchmark: batches of each, timed alternately, and the
// fastest batch of each kept, so that a busy machine slows neither more than the
// other. Reports nanoseconds per text for both and their ratio.
void BM_Paired(benchmark::State& state, const Case& c) {
    const wl::NumberFormat format = CommaFormat();
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    constexpr int kBatch = 64;
    using Clock = std::chrono::steady_clock;
    double bestOurs = 1e300;
    double bestReference = 1e300;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            try {
                wl::Extended e = wl::TextToLevel(c.text, format);
                benchmark::DoNotOptimize(e);
            } catch (const wl::Failure& failure) {
                benchmark::DoNotOptimize(failure.what());
            }
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            char* end = nullptr;
            long double v = strtold_l(c.dotted.c_str(), &end, cLocale);
            benchmark::DoNotOptimize(v);
            benchmark::DoNotOptimize(end);
        }
        const auto t2 = Clock::now();
        const double ours = std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch;
        const double reference = std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch;
        bestOurs = std::min(bestOurs, ours);
        bestReference = std::min(bestReference, reference);
    }
    freelocale(cLocale);
    state.counters["TextToLevel_ns"] = bestOurs;
    state.counters["strtold_ns"] = bestReference;
    state.counters["ratio"] = bestOurs / bestReference;
}

// The exact big-integer path alone (taken only by texts within about 2^-124 of a
// halfway point), at both ends of the exponent range: two comparisons from the
// right starting value.
void BM_ExactPath(benchmark::State& state, int exponent) {
    using namespace wl::numtext_detail;
    const wl::u128 digits = wl::MulWide(1234567890123456789ull, 1000000000ull) + 12345678;
    const wl::Extended start = DecimalToExtended(false, digits, 28, exponent);
    for (auto _ : state) {
        wl::Extended e = DecimalToExtendedExact(false, digits, exponent, start);
        benchmark::DoNotOptimize(e);
    }
}

}  // namespace

// Each case beside its reference, one after the other, so that both see the same
// machine load.
int main(int argc, char** argv) {
    for (const Case& c : Cases()) {
        benchmark::RegisterBenchmark((std::string("TextToLevel/") + c.name).c_str(), BM_TextToLevel, c);
        benchmark::RegisterBenchmark((std::string("strtold_l/") + c.name).c_str(), BM_Strtold, c);
    }
    for (const Case& c : Cases())
        benchmark::RegisterBenchmark((std::string("paired/") + c.name).c_str(), BM_Paired, c);
    for (int exponent : {-4972, -4950, -300, -20, 300, 4900})
        benchmark::RegisterBenchmark(("exact_path/e" + std::to_string(exponent)).c_str(), BM_ExactPath, exponent);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
