// PercentStep, the hour's step in one pass, against the three operations it fuses
// (Multiply, DivideBy100, Add, then ToDouble): the same bits and the same flags for
// every level and count, on every processor and with either 128-bit integer. The
// levels and counts are generated with a fixed seed and aimed at what the fused
// pass rests on: the edges of its counts (1, 99, 101, 2047 and their neighbours
// outside it), the ends of the normal doubles (where it hands over), quotients that
// are exact (significands that 25 divides), and sums that tie in the rounding to a
// double after the rounding to 64 bits.
// The whole hours against the x87 unit are in tests/calc.

#include "arith/extended.h"

#include <gtest/gtest.h>

#include "case_count.h"
#include "oracle.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <string>

namespace wl {
namespace {

using test::Bits;
using test::FromBits;

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;

// The step through the three operations, PercentStep's way outside the fused pass.
double Composed(int32_t count, double x, FpFlags& flags) {
    return arith_detail::PercentStepSlow(Extended::FromDouble(x), Extended::FromCount(count), flags);
}

std::string Show(int32_t count, double x) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "count %d, level %016llX (%a)", count,
                  static_cast<unsigned long long>(Bits(x)), x);
    return buffer;
}

std::string ShowFlags(const FpFlags& f) {
    return std::string(f.invalid ? "I" : "-") + (f.overflow ? "O" : "-");
}

class Gen {
public:
    explicit Gen(uint64_t seed) : rng_(seed) {}

    int Below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    bool Coin() { return (rng_() & 1) != 0; }

    int32_t Count() {
        static const int32_t kEdges[] = {
            1, -1, 2, -2, 3, 99, -99, 101, -101, 100, -100, 200, -200, 199, -199, 201, -201,
            1023, -1023, 1024, -1024, 2047, -2047, 2048, -2048, 0,
            std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
        };
        switch (Below(4)) {
            case 0: return kEdges[Below(sizeof kEdges / sizeof kEdges[0])];
            case 1: return Below(401) - 200;
            default: return Below(4095) - 2047;
        }
    }

    // A level for the step with `count`: mostly normal doubles of every exponent,
    // some at the ends of the range, some with a significand that 25 divides, some
    // whose step ties in the rounding to a double.
    double Level(int32_t count) {
        const uint64_t sign = Coin() ? kSignBit : 0;
        switch (Below(12)) {
            case 0: {   // the ends of the normal range, and past them
                const uint64_t e = static_cast<uint64_t>(Below(2) == 0 ? Below(12) : 2046 - Below(12));
                return FromBits(sign | (e << 52) | (rng_() & kFraction));
            }
            case 10: return FromBits(sign | (rng_() >> (12 + Below(52))));   // subnormal, zero now and then
            case 1: {   // a significand that 25 divides: an exact quotient
                const uint64_t m = ((uint64_t{1} << 52) / 25 + (rng_() % ((uint64_t{1} << 53) / 25 - (uint64_t{1} << 52) / 25))) * 25;
                const uint64_t e = static_cast<uint64_t>(1 + Below(2046));
                return FromBits(sign | (e << 52) | (m & kFraction));
            }
            case 2: {   // a short significand: sums with long runs of zeros
                const uint64_t f = (rng_() & kFraction) & ~((uint64_t{1} << Below(53)) - 1);
                return FromBits(sign | (static_cast<uint64_t>(1 + Below(2046)) << 52) | f);
            }
            case 3:
            case 4: return Tie(count, sign);
            case 5: {   // where the product's significand reaches 2^63 (as 2^(11 - b) |count| m)
                const uint64_t r = static_cast<uint64_t>(count < 0 ? -int64_t{count} : int64_t{count});
                if (r == 0 || r > 2047) break;
                const uint64_t scaled = r << (11 - (64 - std::countl_zero(r)));
                const uint64_t m = ((uint64_t{1} << 63) + scaled - 1) / scaled - 1 + static_cast<uint64_t>(Below(3));
                const uint64_t e = static_cast<uint64_t>(1 + Below(2046));
                return FromBits(sign | (e << 52) | (m & kFraction));
            }
            default: break;
        }
        return FromBits(sign | (static_cast<uint64_t>(1 + Below(2046)) << 52) | (rng_() & kFraction));
    }

private:
    // A level whose step ties in the rounding to a double: the exact sum
    // x (100 + count) / 100 is an integer multiple of x's last unit (x's significand
    // m is a multiple of 100 / gcd(100, count), so the quotient is exact too) whose
    // bits below the double's 53 are one half of its last unit. Other ties there are
    // none: an inexact sum recurs with a period of 20 bits, with no run of ten zeros.
    // Counts whose sums never reach 54 bits give a level of any significand.
    double Tie(int32_t count, uint64_t sign) {
        const uint64_t e = static_cast<uint64_t>(1023 - 60 + Below(121)) << 52;
        const int64_t sum = int64_t{100} + count;
        const uint64_t factor = static_cast<uint64_t>(sum < 0 ? -sum : sum);
        const uint64_t step = 100 / std::gcd(uint64_t{100}, factor == 0 ? 100 : factor);
        const uint64_t first = ((uint64_t{1} << 52) + step - 1) / step;
        const uint64_t last = ((uint64_t{1} << 53) - 1) / step;
        for (int attempt = 0; attempt < 64; ++attempt) {
            const uint64_t m = step * (first + rng_() % (last - first + 1));
            const u128 exact = MulWide(m, factor) / 100;
            const int length = High64(exact) != 0 ? 128 - std::countl_zero(High64(exact))
                                                  : 64 - std::countl_zero(Low64(exact));
            if (length < 54) break;   // the sum is a double
            const u128 half = u128{1} << (length - 54);
            if ((exact & ((half << 1) - 1)) == half) return FromBits(sign | e | (m & kFraction));
        }
        return FromBits(sign | e | (rng_() & kFraction));
    }

    std::mt19937_64 rng_;
};

TEST(PercentStep, SameAsTheOperationsItFuses) {
    Gen gen(19);
    const size_t steps = test::CaseCount(4000000, "steps");
    long mismatches = 0;
    size_t fused = 0;
    for (size_t i = 0; i < steps; ++i) {
        const int32_t count = gen.Count();
        const double x = gen.Level(count);
        const PercentStep step(count);
        FpFlags got;
        FpFlags want;
        const double result = step(x, got);
        const double expected = Composed(count, x, want);
        if (step.Fused(x)) ++fused;
        if (Bits(result) != Bits(expected) || got.invalid != want.invalid || got.overflow != want.overflow) {
            if (mismatches++ < 12) {
                ADD_FAILURE() << Show(count, x) << ": step " << std::hex << Bits(result) << " " << ShowFlags(got)
                              << ", operations " << Bits(expected) << " " << ShowFlags(want);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The generated cases reach both the fused pass and the operations.
    EXPECT_GT(fused, steps / 2);
    EXPECT_LT(fused, steps);
}

// Hours chained as a click runs them, from levels where they reach the ends of the
// double range: growing to an overflow, falling through the subnormals to a fixed
// point, and a level that turns into its negative.
TEST(PercentStep, ChainedHoursSameAsTheOperations) {
    struct Run {
        int32_t count;
        double level;
        int hours;
    };
    const Run runs[] = {
        {1, 2.2250738585072014e-308, 150000}, {-1, 1.7976931348623157e308, 150000}, {3, -1e-300, 50000},
        {-7, 1e300, 20000},   {-199, 5, 100000}, {-150, 7.25, 5000}, {2047, 1e-300, 300},
        {-2047, 1e-300, 300}, {101, -1, 200000},  {99, 1e-320, 100000}, {-250, 3, 2000},
    };
    for (const Run& run : runs) {
        const PercentStep step(run.count);
        double a = run.level;
        double b = run.level;
        for (int hour = 1; hour <= run.hours; ++hour) {
            FpFlags got;
            FpFlags want;
            const double before = a;
            a = step(a, got);
            b = Composed(run.count, b, want);
            ASSERT_EQ(Bits(a), Bits(b)) << Show(run.count, before) << " in hour " << hour;
            ASSERT_EQ(got.overflow, want.overflow) << Show(run.count, before) << " in hour " << hour;
            ASSERT_EQ(got.invalid, want.invalid) << Show(run.count, before) << " in hour " << hour;
            if (got.Any()) break;
        }
    }
}

}  // namespace
}  // namespace wl
