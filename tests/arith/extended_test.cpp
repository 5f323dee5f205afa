// Fixed cases of the software extended format: conversions, rounding at the edges
// of both formats, special values and flags. The broad check against the x87 unit
// is in extended_x87_test.cpp.

#include "arith/extended.h"

#include <gtest/gtest.h>

#include "oracle.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace wl {
namespace {

constexpr uint64_t kTop = uint64_t{1} << 63;

Extended X(bool sign, uint16_t exponent, uint64_t significand) {
    return Extended{sign, exponent, significand};
}

using test::Bits;
using test::FromBits;
using test::Describe;

std::string ShowFlags(const FpFlags& f) {
    return std::string(f.invalid ? "I" : "-") + (f.overflow ? "O" : "-");
}

struct Flags {
    bool invalid = false, overflow = false;
};

void ExpectFlags(const FpFlags& got, Flags want, const std::string& what) {
    EXPECT_EQ(got.invalid, want.invalid) << what << " flags " << ShowFlags(got);
    EXPECT_EQ(got.overflow, want.overflow) << what << " flags " << ShowFlags(got);
}

TEST(ExtendedSpecialValues, ConstructorsAndPredicates) {
    EXPECT_EQ(Extended::Zero(), X(false, 0, 0));
    EXPECT_EQ(Extended::Zero(true), X(true, 0, 0));
    EXPECT_EQ(Extended::Infinity(), X(false, 0x7FFF, kTop));
    EXPECT_EQ(Extended::Infinity(true), X(true, 0x7FFF, kTop));
    EXPECT_EQ(Extended::DefaultNaN(), X(true, 0x7FFF, 0xC000000000000000u));

    struct Case {
        Extended x;
        bool nan, inf, zero;
    };
    const std::vector<Case> cases = {
        {X(false, 0, 0), false, false, true},
        {X(true, 0, 0), false, false, true},
        {X(false, 0, 1), false, false, false},                    // smallest subnormal
        {X(false, 0x3FFF, kTop), false, false, false},            // 1
        {X(false, 0x7FFF, kTop), false, true, false},
        {X(true, 0x7FFF, kTop), false, true, false},
        {X(false, 0x7FFF, 0xC000000000000000u), true, false, false},
        {X(false, 0x7FFF, kTop | 1), true, false, false},         // signalling
        {X(true, 0x7FFF, 0xFFFFFFFFFFFFFFFFu), true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.x.IsNaN(), c.nan) << Describe(c.x);
        EXPECT_EQ(c.x.IsInfinity(), c.inf) << Describe(c.x);
        EXPECT_EQ(c.x.IsZero(), c.zero) << Describe(c.x);
    }
}

TEST(ExtendedConversion, FromCount) {
    struct Case {
        int32_t count;
        Extended want;
    };
    const std::vector<Case> cases = {
        {0, X(false, 0, 0)},
        {1, X(false, 0x3FFF, kTop)},
        {-1, X(true, 0x3FFF, kTop)},
        {100, X(false, 0x3FFF + 6, 0xC800000000000000u)},
        {-200, X(true, 0x3FFF + 7, 0xC800000000000000u)},
        {std::numeric_limits<int32_t>::max(), X(false, 0x3FFF + 30, 0xFFFFFFFE00000000u)},
        {std::numeric_limits<int32_t>::min(), X(true, 0x3FFF + 31, kTop)},
        {std::numeric_limits<int32_t>::min() + 1, X(true, 0x3FFF + 30, 0xFFFFFFFE00000000u)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Extended::FromCount(c.count), c.want) << c.count << " gives " << Describe(Extended::FromCount(c.count));
    }
}

TEST(ExtendedConversion, FromDouble) {
    struct Case {
        uint64_t bits;
        Extended want;
    };
    const std::vector<Case> cases = {
        {Bits(0.0), X(false, 0, 0)},
        {Bits(-0.0), X(true, 0, 0)},
        {Bits(1.0), X(false, 0x3FFF, kTop)},
        {Bits(-1.5), X(true, 0x3FFF, 0xC000000000000000u)},
        {Bits(0.1), X(false, 0x3FFB, 0xCCCCCCCCCCCCD000u)},
        {Bits(std::numeric_limits<double>::max()), X(false, 0x43FE, 0xFFFFFFFFFFFFF800u)},
        {Bits(std::numeric_limits<double>::min()), X(false, 0x3C01, kTop)},
        {1, X(false, 0x3FFF - 1074, kTop)},                                  // smallest subnormal
        {0x000FFFFFFFFFFFFFu, X(false, 0x3C00, 0xFFFFFFFFFFFFF000u)},        // largest subnormal
        {0x8000000000000003u, X(true, 0x3FFF - 1073, 0xC000000000000000u)},
        {Bits(std::numeric_limits<double>::infinity()), X(false, 0x7FFF, kTop)},
        {Bits(-std::numeric_limits<double>::infinity()), X(true, 0x7FFF, kTop)},
        {0x7FF8000000000000u, X(false, 0x7FFF, 0xC000000000000000u)},
        {0xFFF8000000000001u, X(true, 0x7FFF, 0xC000000000000800u)},
        {0x7FF0000000000001u, X(false, 0x7FFF, 0x8000000000000800u)},        // stays signalling
    };
    for (const Case& c : cases) {
        const Extended got = Extended::FromDouble(FromBits(c.bits));
        EXPECT_EQ(got, c.want) << std::hex << c.bits << " gives " << Describe(got);
    }
}

TEST(ExtendedConversion, ToDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Extended x;
        uint64_t want;
        Flags flags;
    };
    const std::vector<Case> cases = {
        {X(false, 0, 0), Bits(0.0), {}},
        {X(true, 0, 0), Bits(-0.0), {}},
        {X(false, 0x3FFF, kTop), Bits(1.0), {}},
        // Ties and near-ties at the 53rd bit.
        {X(false, 0x3FFF, kTop | 0x400), Bits(1.0), {}},
        {X(false, 0x3FFF, kTop | 0x401), 0x3FF0000000000001u, {}},
        {X(false, 0x3FFF, kTop | 0x3FF), Bits(1.0), {}},
        {X(false, 0x3FFF, kTop | 0xC00), 0x3FF0000000000002u, {}},
        {X(true, 0x3FFF, 0xFFFFFFFFFFFFFC00u), Bits(-2.0), {}},
        // The top of the double range.
        {X(false, 0x43FE, 0xFFFFFFFFFFFFFBFFu), Bits(std::numeric_limits<double>::max()), {}},
        {X(false, 0x43FE, 0xFFFFFFFFFFFFFC00u), Bits(inf), {false, true}},
        {X(true, 0x43FF, kTop), Bits(-inf), {false, true}},
        {X(false, 0x7FFE, 0xFFFFFFFFFFFFFFFFu), Bits(inf), {false, true}},
        // The bottom: subnormal doubles and the smallest normal one.
        {X(false, 0x3C00, 0xFFFFFFFFFFFFFC00u), 0x0010000000000000u, {}},
        {X(false, 0x3C00, 0xFFFFFFFFFFFFF7FFu), 0x000FFFFFFFFFFFFFu, {}},
        {X(false, 0x3FFF - 1074, kTop), 1, {}},
        {X(false, 0x3FFF - 1075, kTop), 0, {}},                     // half the smallest: tie to 0
        {X(true, 0x3FFF - 1075, kTop | 1), 0x8000000000000001u, {}},
        {X(false, 0x3FFF - 1074, 0xC000000000000000u), 2, {}},      // 1.5 units: tie to 2
        {X(false, 0x3FFF - 1073, 0xA000000000000000u), 2, {}},      // 2.5 units: tie to 2
        {X(false, 0x3FFF - 1076, 0xFFFFFFFFFFFFFFFFu), 0, {}},
        {X(false, 1, kTop), 0, {}},
        {X(true, 0, 1), Bits(-0.0), {}},
        // Special values.
        {X(false, 0x7FFF, kTop), Bits(inf), {}},
        {X(true, 0x7FFF, kTop), Bits(-inf), {}},
        {X(true, 0x7FFF, 0xC000000000000000u), 0xFFF8000000000000u, {}},
        {X(false, 0x7FFF, 0xC000000000000FFFu), 0x7FF8000000000001u, {}},
        {X(false, 0x7FFF, 0x8000000000000001u), 0x7FF8000000000000u, {true, false}},
    };
    for (const Case& c : cases) {
        FpFlags flags;
        const double got = ToDouble(c.x, flags);
        EXPECT_EQ(Bits(got), c.want) << Describe(c.x) << " gives " << std::hex << Bits(got);
        ExpectFlags(flags, c.flags, Describe(c.x));
    }
}

TEST(ExtendedConversion, ToDoubleRoundTripsEveryDoubleKind) {
    const std::vector<uint64_t> bits = {
        0, 1, 2, 0x000FFFFFFFFFFFFFu, 0x0010000000000000u, 0x3FF0000000000001u,
        0x7FEFFFFFFFFFFFFFu, 0x7FF0000000000000u, 0x7FF8000000000000u, 0x7FFFFFFFFFFFFFFFu,
        0x8000000000000000u, 0x8000000000000001u, 0xC00921FB54442D18u, 0xFFEFFFFFFFFFFFFFu,
    };
    for (uint64_t b : bits) {
        FpFlags flags;
        EXPECT_EQ(Bits(ToDouble(Extended::FromDouble(FromBits(b)), flags)), b) << std::hex << b;
        EXPECT_FALSE(flags.Any()) << std::hex << b;
    }
}

TEST(ExtendedRounding, RoundToExtended) {
    struct Case {
        bool negative;
        uint64_t high, low;
        int64_t exponent2;
        bool sticky;
        Extended want;
        Flags flags;
    };
    const std::vector<Case> cases = {
        {false, 0, 0, 0, false, X(false, 0, 0), {}},
        {true, 0, 0, 12345, true, X(true, 0, 0), {}},
        {false, 0, 1, 0, false, X(false, 0x3FFF, kTop), {}},
        {false, 1, 0, -64, false, X(false, 0x3FFF, kTop), {}},
        {true, 0, 10, 0, false, X(true, 0x4002, 0xA000000000000000u), {}},
        // 2^63 + 1/2 units: a tie, kept even; anything more rounds up.
        {false, kTop, kTop, -127, false, X(false, 0x3FFF, kTop), {}},
        {false, kTop, kTop, -127, true, X(false, 0x3FFF, kTop | 1), {}},
        {false, kTop, kTop + 1, -127, false, X(false, 0x3FFF, kTop | 1), {}},
        {false, kTop | 1, kTop, -127, false, X(false, 0x3FFF, kTop | 2), {}},
        {false, kTop, kTop - 1, -127, true, X(false, 0x3FFF, kTop), {}},
        // 10^28, the largest M of the text conversion.
        {false, 0x204FCE5Eu, 0x3E25026110000000u, 0, false, X(false, 0x3FFF + 93, 0x813F3978F8940984u), {}},
        // A carry out of the significand.
        {false, 0xFFFFFFFFFFFFFFFFu, kTop, -64, false, X(false, 0x3FFF + 64, kTop), {}},
        // The top of the range.
        {false, 0xFFFFFFFFFFFFFFFFu, 0, 16383 - 127, false, X(false, 0x7FFE, 0xFFFFFFFFFFFFFFFFu), {}},
        {false, 0xFFFFFFFFFFFFFFFFu, kTop, 16383 - 127, false, X(false, 0x7FFF, kTop), {false, true}},
        {false, 0xFFFFFFFFFFFFFFFFu, kTop - 1, 16383 - 127, true, X(false, 0x7FFE, 0xFFFFFFFFFFFFFFFFu), {}},
        {true, 0, 1, 16384, false, X(true, 0x7FFF, kTop), {false, true}},
        {false, 1, 0, INT64_MAX / 2, false, X(false, 0x7FFF, kTop), {false, true}},
        // The bottom: subnormals, ties at the subnormal position, the carry into the normal range.
        {false, 0, 1, -16382, false, X(false, 1, kTop), {}},
        {false, 0, 1, -16445, false, X(false, 0, 1), {}},
        {false, 0, 1, -16446, false, X(false, 0, 0), {}},
        {false, 0, 3, -16447, false, X(false, 0, 1), {}},
        {false, 0, 3, -16446, false, X(false, 0, 2), {}},
        {false, 0, 5, -16446, false, X(false, 0, 2), {}},
        {false, 0, 1, -16446, true, X(false, 0, 1), {}},   // just above half the smallest subnormal
        {false, kTop, 0, -16446 - 64 - 63, true, X(false, 0, 1), {}},
        {false, kTop, 0, -16446 - 64 - 63, false, X(false, 0, 0), {}},
        {true, 0, 0xFFFFFFFFFFFFFFFFu, -16446, false, X(true, 1, kTop), {}},
        {false, 0, 0xFFFFFFFFFFFFFFFEu, -16446, false, X(false, 0, 0x7FFFFFFFFFFFFFFFu), {}},
        {false, 1, 0, INT64_MIN / 2, true, X(false, 0, 0), {}},
        // Bits far below a subnormal rounding position still break a tie.
        {false, kTop | 1, 1, -16510, false, X(false, 0, 0x4000000000000001u), {}},
        {false, kTop | 1, 0, -16510, false, X(false, 0, 0x4000000000000000u), {}},
        {false, kTop | 1, 0, -16510, true, X(false, 0, 0x4000000000000001u), {}},
        {false, kTop | 2, 1, -16511, false, X(false, 0, 0x2000000000000001u), {}},
        {false, kTop | 2, 0, -16511, false, X(false, 0, 0x2000000000000000u), {}},
        {false, kTop | 6, 0, -16511, false, X(false, 0, 0x2000000000000002u), {}},
    };
    for (const Case& c : cases) {
        FpFlags flags;
        const Extended got = RoundToExtended(c.negative, c.high, c.low, c.exponent2, c.sticky, flags);
        const std::string what = std::to_string(c.high) + ":" + std::to_string(c.low) + " e" +
                                 std::to_string(c.exponent2) + (c.sticky ? "+s" : "");
        EXPECT_EQ(got, c.want) << what << " gives " << Describe(got);
        ExpectFlags(flags, c.flags, what);
    }
}


Extended D(double d) { return Extended::FromDouble(d); }

// The neighbours at every seam of the format: zero and the smallest subnormal,
// subnormals and normals, a change of exponent, the largest finite value and
// infinity, each pair both ways.
TEST(ExtendedRounding, NeighboursOfAMagnitude) {
    struct Pair {
        Extended below, above;
    };
    const Pair pairs[] = {
        {X(false, 0, 0), X(false, 0, 1)},                                  // zero, smallest subnormal
        {X(false, 0, 1), X(false, 0, 2)},
        {X(false, 0, kTop - 1), X(false, 1, kTop)},                        // largest subnormal, smallest normal
        {X(false, 1, kTop), X(false, 1, kTop + 1)},
        {X(false, 0x3FFE, ~uint64_t{0}), X(false, 0x3FFF, kTop)},          // below 1, 1
        {X(false, 0x3FFF, kTop), X(false, 0x3FFF, kTop + 1)},
        {X(false, 0x7FFE, ~uint64_t{0} - 1), X(false, 0x7FFE, ~uint64_t{0})},
        {X(false, 0x7FFE, ~uint64_t{0}), X(false, 0x7FFF, kTop)},          // largest finite, infinity
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(NextUp(p.below), p.above) << Describe(p.below);
        EXPECT_EQ(NextDown(p.above), p.below) << Describe(p.above);
    }
    EXPECT_EQ(Exp2Of(0), Exp2Of(1));   // subnormals scale like the smallest normal exponent
    EXPECT_EQ(Exp2Of(0x3FFF), -63);    // 1 = 2^63 x 2^-63
}

TEST(ExtendedOperations, SpecialValuesSignsAndFlags) {
    const Extended inf = Extended::Infinity();
    const Extended ninf = Extended::Infinity(true);
    const Extended zero = Extended::Zero();
    const Extended nzero = Extended::Zero(true);
    const Extended nan = Extended::DefaultNaN();
    const Extended quiet{false, 0x7FFF, 0xC000000000001234u};
    const Extended signalling{true, 0x7FFF, 0x8000000000001234u};
    const Extended max{false, 0x7FFE, ~uint64_t{0}};
    const Flags none, invalid{true, false}, overflow{false, true};
    enum Op { kMul, kAdd, kDiv100 };
    struct Case {
        Op op;
        Extended a, b, want;
        Flags flags;
    };
    const std::vector<Case> cases = {
        {kMul, zero, D(-5), nzero, none},
        {kMul, nzero, nzero, zero, none},
        {kMul, inf, zero, nan, invalid},
        {kMul, nzero, ninf, nan, invalid},
        {kMul, inf, D(-2), ninf, none},
        {kMul, ninf, ninf, inf, none},
        {kMul, max, D(2), inf, overflow},
        {kMul, max, D(-1.0000000000000002), ninf, overflow},
        {kMul, max, D(1), max, none},
        {kMul, X(false, 1, kTop), D(0.5), X(false, 0, kTop >> 1), none},   // to a subnormal
        {kMul, X(false, 0, 1), D(0.5), zero, none},                        // a tie to zero
        {kMul, X(true, 0, 3), D(0.5), X(true, 0, 2), none},                // 1.5 units: to even
        {kMul, X(false, 0, kTop >> 1), D(2), X(false, 1, kTop), none},     // back to normal
        {kMul, quiet, zero, quiet, none},
        {kMul, signalling, D(1), X(true, 0x7FFF, 0xC000000000001234u), invalid},
        {kMul, quiet, signalling, quiet, invalid},
        {kMul, X(true, 0x7FFF, 0xC000000000000001u), X(false, 0x7FFF, 0xC000000000000001u),
         X(false, 0x7FFF, 0xC000000000000001u), none},   // equal significands: the positive one
        {kAdd, D(1), D(-1), zero, none},
        {kAdd, D(-1), D(1), zero, none},
        {kAdd, nzero, nzero, nzero, none},
        {kAdd, nzero, zero, zero, none},
        {kAdd, zero, nzero, zero, none},
        {kAdd, nzero, X(false, 0, 5), X(false, 0, 5), none},
        {kAdd, inf, ninf, nan, invalid},
        {kAdd, inf, inf, inf, none},
        {kAdd, ninf, D(1e300), ninf, none},
        {kAdd, max, max, inf, overflow},
        {kAdd, max, X(false, 0x7FFE - 64, kTop), inf, overflow},                  // a tie, odd: up
        {kAdd, max, X(false, 0x7FFE - 65, ~uint64_t{0} << 1), max, none},         // below half
        {kAdd, D(1), X(false, 0x3FFF - 64, kTop), D(1), none},                    // a tie, even: down
        {kAdd, X(false, 0x3FFF, kTop | 1), X(false, 0x3FFF - 64, kTop), X(false, 0x3FFF, kTop | 2), none},
        {kAdd, D(1), X(true, 0x3FFF - 64, kTop), X(false, 0x3FFE, ~uint64_t{0}), none},
        {kAdd, D(1), X(true, 0x3FFF - 65, kTop), D(1), none},   // a tie below 1, even: 1
        {kAdd, X(false, 1, kTop), X(true, 0, ~uint64_t{0} >> 1), X(false, 0, 1), none},   // into subnormal
        {kAdd, X(false, 0, ~uint64_t{0} >> 1), X(false, 0, 1), X(false, 1, kTop), none},
        {kDiv100, D(100), {}, D(1), none},
        {kDiv100, D(-0.0), {}, nzero, none},
        {kDiv100, ninf, {}, ninf, none},
        {kDiv100, signalling, {}, X(true, 0x7FFF, 0xC000000000001234u), invalid},
        {kDiv100, X(false, 0, 100), {}, X(false, 0, 1), none},
        {kDiv100, X(false, 0, 50), {}, X(false, 0, 0), none},     // a tie to zero
        {kDiv100, X(false, 0, 150), {}, X(false, 0, 2), none},    // a tie to even
        {kDiv100, X(false, 0, 149), {}, X(false, 0, 1), none},
        {kDiv100, max, {}, X(false, 0x7FFE - 6, 0xA3D70A3D70A3D70Au), none},
    };
    for (const Case& c : cases) {
        FpFlags flags;
        Extended got;
        switch (c.op) {
            case kMul: got = Multiply(c.a, c.b, flags); break;
            case kAdd: got = Add(c.a, c.b, flags); break;
            case kDiv100: got = DivideBy100(c.a, flags); break;
        }
        const std::string what = "op " + std::to_string(c.op) + " " + Describe(c.a) + " " + Describe(c.b);
        EXPECT_EQ(got, c.want) << what << " gives " << Describe(got);
        ExpectFlags(flags, c.flags, what);
    }
}

// Encodings that are never produced are read by their numeric value; results are
// canonical.
TEST(ExtendedOperations, NoncanonicalEncodings) {
    const Extended one = D(1);
    struct Case {
        Extended x, times1;
    };
    const std::vector<Case> cases = {
        {X(false, 0, kTop), X(false, 1, kTop)},                          // pseudo-denormal
        {X(true, 0x3FFF, 0x4000000000000000u), X(true, 0x3FFE, kTop)},   // unnormal: 0.5
        {X(false, 0x1234, 0), X(false, 0, 0)},                           // unnormal zero
        {X(false, 0x7FFF, 0), X(false, 0x7FFF, kTop)},                   // pseudo-infinity
        {X(false, 0x7FFF, 5), X(false, 0x7FFF, 0xC000000000000005u)},   // pseudo-NaN
    };
    for (const Case& c : cases) {
        FpFlags flags;
        const Extended product = Multiply(c.x, one, flags);
        EXPECT_EQ(product, c.times1) << Describe(c.x) << " gives " << Describe(product);
        if (!c.times1.IsNaN()) {
            EXPECT_EQ(Add(c.x, Extended::Zero(), flags), c.times1) << Describe(c.x);
            EXPECT_EQ(DivideBy100(Multiply(c.x, D(100), flags), flags), c.times1) << Describe(c.x);
        }
    }
}

// The hour of the calculation on the cases that decide a threshold in the last bit.
TEST(ExtendedOperations, HourStep) {
    const auto hour = [](int32_t percent, double level) {
        FpFlags flags;
        const Extended h = Extended::FromDouble(level);
        const double next = ToDouble(
            Add(DivideBy100(Multiply(Extended::FromCount(percent), h, flags), flags), h, flags), flags);
        EXPECT_FALSE(flags.Any());
        return next;
    };
    EXPECT_EQ(Bits(hour(10, 1.0)), Bits(1.1));
    EXPECT_EQ(Bits(hour(14, 1.0)), Bits(1.14));
    EXPECT_EQ(Bits(hour(14, 0.5)), Bits(0.57));
    EXPECT_EQ(Bits(hour(32, hour(32, 0.5))), Bits(std::nextafter(0.8712, 1.0)));
    double level = 1.0;
    for (int i = 0; i < 5; ++i) level = hour(10, level);
    EXPECT_GT(level, 1.5);
    EXPECT_LT(level, 1.61052);

    FpFlags flags;
    const double max = std::numeric_limits<double>::max();
    const Extended h = Extended::FromDouble(max);
    const double next =
        ToDouble(Add(DivideBy100(Multiply(Extended::FromCount(1), h, flags), flags), h, flags), flags);
    EXPECT_TRUE(flags.overflow);
    EXPECT_TRUE(std::isinf(next));
}

TEST(ExtendedOperations, GreaterThan) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        bool want, invalid;
    };
    const std::vector<Case> cases = {
        {1, 0, true, false},          {0, 1, false, false},       {1, 1, false, false},
        {0.0, -0.0, false, false},    {-0.0, 0.0, false, false},  {-1, -2, true, false},
        {-2, -1, false, false},       {inf, 1e308, true, false},  {inf, inf, false, false},
        {1, -inf, true, false},       {-inf, -inf, false, false}, {1e-320, 0, true, false},
        {-1e-320, -0.0, false, false}, {1, inf, false, false},    {nan, 1, false, true},
        {1, nan, false, true},        {nan, nan, false, true},    {-nan, inf, false, true},
    };
    for (const Case& c : cases) {
        FpFlags flags;
        EXPECT_EQ(GreaterThan(c.a, c.b, flags), c.want) << c.a << " > " << c.b;
        EXPECT_EQ(flags.invalid, c.invalid) << c.a << " > " << c.b;
    }
}

}  // namespace
}  // namespace wl
