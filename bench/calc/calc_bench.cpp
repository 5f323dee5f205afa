// The clicks of the batch of the largest count of hours, against two references
// measured in the same run:
//  (1) a plain x87 long double loop that takes the same shortcut (we may take at
//      most 1.2 times its time, measured in turns with ours: the paired figure);
//  (2) stepping every hour with the label text built every hour, as the window's
//      handler does, its cost per hour measured on a sample of 10^7 hours and
//      multiplied by the hours it would step (we must be 10 000 times faster).
// The slowest single click must take at most 3 ms; its time is given as a ratio
// against the x87 loop on the same click too. A summary with the ratios follows the
// benchmark table; the program exits with 1 when a goal is missed.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "calc/water_level.h"

namespace {

constexpr int32_t kHours = 2147483647;
const wl::NumberFormat kFormat{',', ','};

struct Click {
    wl::ClickInput input;
    double H, K;   // the stored level and threshold
    int32_t P;
    bool overflows;          // the run ends in an overflow
    int64_t steppedHours;    // the hours that stepping every hour goes through
};

std::vector<Click> MakeClicks() {
    struct Level {
        const char* text;
        double value;
    };
    const Level settling[] = {{"1", 1}, {"1e300", 1e300}, {"1e-300", 1e-300}, {"5", 5},
                              {"-3", -3}, {"1e-320", 1e-320}, {"7,25", 7.25}};
    const int32_t falling[] = {0, -1, -7, -50, -100, -150, -199, -200, -250};
    const Level growing[] = {{"1e-300", 1e-300}, {"1e-320", 1e-320}, {"2", 2}, {"1e-100", 1e-100}};
    std::vector<Click> clicks;
    auto add = [&](const Level& level, int32_t P, const char* threshold, double K) {
        Click c{{level.text, std::to_string(P), std::to_string(kHours), threshold}, level.value, K, P, false, 0};
        wl::ClickHours click;
        wl::CalculateClick(c.input, kFormat, {.hours = &click});
        const wl::HoursOutcome& out = click.hours;
        c.overflows = out.failure != wl::HourFailure::None;
        c.steppedHours = out.completed + (c.overflows ? 1 : 0);
        clicks.push_back(c);
    };
    for (const Level& level : settling) {
        for (int32_t P : falling) add(level, P, "0", 0);
    }
    for (const Level& level : growing) {
        for (int32_t P : {1, 2, 3}) add(level, P, "1", 1);
    }
    return clicks;
}

const std::vector<Click>& Clicks() {
    static const std::vector<Click> clicks = MakeClicks();
    return clicks;
}

enum class Subset { All, Settling, Overflowing };

bool InSubset(const Click& c, Subset subset) {
    return subset == Subset::All || (subset == Subset::Overflowing) == c.overflows;
}

// Ours: the whole click, texts in and label texts out, as each line of --batch.
void BM_Ours(benchmark::State& state, Subset subset) {
    for (auto _ : state) {
        for (const Click& c : Clicks()) {
            if (!InSubset(c, subset)) continue;
            wl::ClickResult result = wl::CalculateClick(c.input, kFormat);
            benchmark::DoNotOptimize(result);
        }
    }
}

// Reference (1): the hours in x87 long double, with the same shortcut.
struct X87Outcome {
    double H;
    int32_t J;
    bool failed;
};

X87Outcome X87Hours(double H, double K, int32_t P, int32_t N) {
    int32_t J = 0;
    const long double rise = P;
    for (int32_t I = 1; I <= N; ++I) {
        long double t = rise * H;
        t /= 100.0L;
        t += H;
        const double next = static_cast<double>(t);
        if (std::isnan(next) || (std::isinf(next) && !std::isinf(H))) return {H, J, true};
        const double previous = H;
        H = next;
        if (std::isnan(H) || std::isnan(K)) return {H, J, true};
        if (H > K && J == 0) J = I;
        const uint64_t now = std::bit_cast<uint64_t>(H);
        const uint64_t before = std::bit_cast<uint64_t>(previous);
        if (now == before) break;
        if (I >= 2 && now == (before ^ (uint64_t{1} << 63)) && (now << 1) != 0) {
            if ((N - I) % 2 != 0) H = previous;
            break;
        }
        if (I == N) break;
    }
    return {H, J, false};
}

void BM_X87(benchmark::State& state, Subset subset) {
    for (auto _ : state) {
        for (const Click& c : Clicks()) {
            if (!InSubset(c, subset)) continue;
            X87Outcome out = X87Hours(c.H, c.K, c.P, kHours);
            benchmark::DoNotOptimize(out);
        }
    }
}

// Reference (2): every hour stepped and its label text built, on a sample of 10^7
// hours spread over the clicks (each stepped from its start, again after an overflow).
constexpr int64_t kSampleHours = 10'000'000;

void BM_SteppingWithLabels(benchmark::State& state) {
    const std::vector<Click>& clicks = Clicks();
    const int64_t perClick = kSampleHours / static_cast<int64_t>(clicks.size());
    int64_t hours = 0;
    for (auto _ : state) {
        for (const Click& c : clicks) {
            double H = c.H;
            int32_t J = 0;
            std::string label12;
            const wl::PercentStep step(c.P);
            for (int64_t i = 1, I = 1; i <= perClick; ++i, ++I) {
                wl::FpFlags flags;
                const double next = step(H, flags);
                if (flags.Any()) {   // the click has ended; step it again from its start
                    H = c.H;
                    J = 0;
                    I = 0;
                    continue;
                }
                H = next;
                if (wl::GreaterThan(H, c.K, flags) && J == 0) J = static_cast<int32_t>(I);
                label12 = wl::ThresholdText(J, c.input.threshold);
                benchmark::DoNotOptimize(label12);
            }
            hours += perClick;
        }
    }
    state.counters["ns_per_hour"] = benchmark::Counter(
        static_cast<double>(hours), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

void BM_SlowestClick(benchmark::State& state, const char* level, const char* rise) {
    const wl::ClickInput input{level, rise, std::to_string(kHours), "0"};
    for (auto _ : state) {
        wl::ClickResult result = wl::CalculateClick(input, kFormat);
        benchmark::DoNotOptimize(result);
    }
}

// Ours and the x87 loop on all the clicks in turns within one benchmark, the fastest
// turn of each kept, so that a busy machine slows neither more than the other.
void BM_PairedAll(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double bestOurs = 1e300;
    double bestX87 = 1e300;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Click& c : Clicks()) {
            wl::ClickResult result = wl::CalculateClick(c.input, kFormat);
            benchmark::DoNotOptimize(result);
        }
        const auto t1 = Clock::now();
        for (const Click& c : Clicks()) {
            X87Outcome out = X87Hours(c.H, c.K, c.P, kHours);
            benchmark::DoNotOptimize(out);
        }
        const auto t2 = Clock::now();
        bestOurs = std::min(bestOurs, std::chrono::duration<double>(t1 - t0).count());
        bestX87 = std::min(bestX87, std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["ours_ms"] = bestOurs * 1e3;
    state.counters["x87_ms"] = bestX87 * 1e3;
    state.counters["ratio"] = bestOurs / bestX87;
}

// The x87 loop on one of the slowest clicks.
void BM_X87SlowestClick(benchmark::State& state, double level, int32_t rise) {
    for (auto _ : state) {
        X87Outcome out = X87Hours(level, 0, rise, kHours);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK_CAPTURE(BM_Ours, all, Subset::All)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, settling, Subset::Settling)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours, overflowing, Subset::Overflowing)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_X87, all, Subset::All)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_X87, settling, Subset::Settling)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_X87, overflowing, Subset::Overflowing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairedAll)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SteppingWithLabels)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SlowestClick, rise_1_from_smallest_normal, "2,2250738585072014e-308", "1")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SlowestClick, fall_1_from_largest_double, "1,7976931348623157e308", "-1")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_X87SlowestClick, rise_1_from_smallest_normal, DBL_MIN, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_X87SlowestClick, fall_1_from_largest_double, DBL_MAX, -1)->Unit(benchmark::kMillisecond);

// Keeps the seconds per iteration of every run for the summary.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> counters;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            for (const auto& [name, counter] : run.counters) counters[run.benchmark_name() + "/" + name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double HoursStepped(Subset subset) {
    double hours = 0;
    for (const Click& c : Clicks()) {
        if (InSubset(c, subset)) hours += static_cast<double>(c.steppedHours);
    }
    return hours;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    auto get = [&](const std::string& name) {
        const auto it = recorder.seconds.find(name);
        return it == recorder.seconds.end() ? NAN : it->second;
    };
    bool met = true;
    std::printf("\nSummary (%zu clicks with N = %d; %zu settle, %zu overflow)\n", Clicks().size(), kHours,
                static_cast<size_t>(std::count_if(Clicks().begin(), Clicks().end(), [](const Click& c) { return !c.overflows; })),
                static_cast<size_t>(std::count_if(Clicks().begin(), Clicks().end(), [](const Click& c) { return c.overflows; })));
    const double sampleSeconds = get("BM_SteppingWithLabels/iterations:1");
    const double perHour = sampleSeconds / static_cast<double>(kSampleHours / static_cast<int64_t>(Clicks().size()) *
                                                                static_cast<int64_t>(Clicks().size()));
    std::printf("  stepping with a label every hour: %.2f ns per hour (sample of 10^7 hours)\n", perHour * 1e9);
    const struct {
        const char* name;
        Subset subset;
    } subsets[] = {{"all", Subset::All}, {"settling", Subset::Settling}, {"overflowing", Subset::Overflowing}};
    for (const auto& s : subsets) {
        const double ours = get(std::string("BM_Ours/") + s.name);
        const double x87 = get(std::string("BM_X87/") + s.name);
        const double hours = HoursStepped(s.subset);
        const double reference = perHour * hours;
        const double againstX87 = ours / x87;
        const double speedup = reference / ours;
        const bool goal = s.subset == Subset::All;
        std::printf("  %-11s ours %.3f ms, x87 with shortcut %.3f ms: %.2fx its time\n", s.name, ours * 1e3, x87 * 1e3,
                    againstX87);
        std::printf("  %-11s stepping every hour would take %.4g s for %.4g hours: %.4gx faster%s\n", s.name, reference,
                    hours, speedup, goal ? (speedup >= 10000 ? " (goal >= 10000x: met)" : " (goal >= 10000x: MISSED)") : "");
        if (goal) met = met && speedup >= 10000;
    }
    const double paired = recorder.counters["BM_PairedAll/iterations:20/ratio"];
    std::printf("  all, paired  ours %.3f ms, x87 with shortcut %.3f ms (fastest of 20 turns each): %.2fx its time%s\n",
                recorder.counters["BM_PairedAll/iterations:20/ours_ms"], recorder.counters["BM_PairedAll/iterations:20/x87_ms"],
                paired, paired <= 1.2 ? " (goal <= 1.2x: met)" : " (goal <= 1.2x: MISSED)");
    met = met && paired <= 1.2;
    for (const char* click : {"rise_1_from_smallest_normal", "fall_1_from_largest_double"}) {
        const double t = get(std::string("BM_SlowestClick/") + click);
        const double x87 = get(std::string("BM_X87SlowestClick/") + click);
        std::printf("  slowest click %s: %.3f ms, %.2fx the x87 loop's %.3f ms%s\n", click, t * 1e3, t / x87, x87 * 1e3,
                    t <= 0.003 ? " (goal <= 3 ms: met)" : " (goal <= 3 ms: MISSED)");
        met = met && t <= 0.003;
    }
    return met ? 0 : 1;
}
