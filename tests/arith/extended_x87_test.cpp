// The software extended format against this machine's x87 unit, where `long double`
// is the 80-bit format: every result compared bit for bit, and the invalid and
// overflow flags compared with the unit's exception flags (which must show no
// division by zero).
// The operands are generated with a fixed seed and aimed at the hard places:
// subnormals of both formats, the ends of the extended and double ranges, ties,
// cancellation, signed zeros, infinities and NaNs.

#include "arith/extended.h"

#include <gtest/gtest.h>

#include "oracle.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>

namespace wl {
namespace {

constexpr uint64_t kTop = uint64_t{1} << 63;
constexpr uint64_t kQuiet = uint64_t{1} << 62;
constexpr int kPairs = 1000000;

#define REQUIRE_X87()                                                                          \
    do {                                                                                       \
        WL_SKIP_UNLESS_X87_LONG_DOUBLE();                                                      \
        ASSERT_EQ(std::fegetround(), FE_TONEAREST);                                            \
    } while (false)

using test::Bits;
using test::FromBits;
using test::FromLongDouble;
using test::ToLongDouble;

std::string Show(const Extended& x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%d,%04X,%016llX}", x.sign ? 1 : 0, x.exponent,
                  static_cast<unsigned long long>(x.significand));
    return buf;
}

std::string Show(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(Bits(d)));
    return buf;
}

std::string Show(const FpFlags& f) {
    return std::string(f.invalid ? "I" : "-") + (f.overflow ? "O" : "-");
}

bool SameFlags(const FpFlags& a, const FpFlags& b) {
    return a.invalid == b.invalid && a.overflow == b.overflow;
}

// The unit's exception flags around one operation. None of the operations divides
// by zero.
void ClearHardwareFlags() { test::ClearFpFlags(); }

FpFlags HardwareFlags() {
    const int raised = test::RaisedFpFlags(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO);
    FpFlags f;
    f.invalid = (raised & FE_INVALID) != 0;
    f.overflow = (raised & FE_OVERFLOW) != 0;
    EXPECT_EQ(raised & FE_DIVBYZERO, 0) << "the unit divided by zero";
    return f;
}

template <class T>
struct Outcome {
    T value;
    FpFlags flags;
};

enum class Op { Mul, Add, DivideBy100 };   // DivideBy100 ignores its second operand

Outcome<Extended> Hardware(Op op, const Extended& a, const Extended& b) {
    volatile long double x = ToLongDouble(a);
    volatile long double y = ToLongDouble(b);
    ClearHardwareFlags();
    volatile long double z;
    switch (op) {
        case Op::Mul: z = x * y; break;
        case Op::Add: z = x + y; break;
        case Op::DivideBy100: z = x / 100.0L; break;
    }
    const FpFlags flags = HardwareFlags();
    return {FromLongDouble(z), flags};
}

Outcome<Extended> Software(Op op, const Extended& a, const Extended& b) {
    FpFlags flags;
    Extended r;
    switch (op) {
        case Op::Mul: r = Multiply(a, b, flags); break;
        case Op::Add: r = Add(a, b, flags); break;
        case Op::DivideBy100: r = DivideBy100(a, flags); break;
    }
    return {r, flags};
}

// Collects mismatches and reports the first few.
class Mismatches {
public:
    explicit Mismatches(const char* what) : what_(what) {}
    ~Mismatches() { EXPECT_EQ(count_, 0) << what_ << ": " << count_ << " mismatches"; }
    void Add(const std::string& detail) {
        if (count_++ < 12) ADD_FAILURE() << what_ << ": " << detail;
    }

private:
    const char* what_;
    long count_ = 0;
};

// Operand generator.
class Gen {
public:
    explicit Gen(uint64_t seed) : rng_(seed) {}

    uint64_t Bits64() { return rng_(); }
    int Below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
    bool Coin() { return (rng_() & 1) != 0; }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }

    // A significand with bit 63 set, sometimes with only a few significant bits.
    uint64_t Significand() {
        uint64_t s = rng_() | kTop;
        switch (Below(8)) {
            case 6:
            case 7: {   // sparse: a few bits anywhere, so that products and sums have
                        // far-apart bits (sticky bits that alone decide a rounding)
                s = kTop;
                for (int n = Below(4); n >= 0; --n) s |= uint64_t{1} << Below(64);
                return s;
            }
            case 0: return s & ~((uint64_t{1} << Below(64)) - 1);   // trailing zeros
            case 1: return s | ((uint64_t{1} << Below(64)) - 1);    // trailing ones
            case 2: return Below(4) == 0 ? kTop : ~uint64_t{0};
            default: return s;
        }
    }

    double Double() {
        switch (Below(10)) {
            case 0: return SpecialDouble();
            case 1: {   // subnormal
                const uint64_t f = rng_() >> (12 + Below(52));
                return FromBits((Coin() ? kTop : 0) | (f == 0 ? 1 : f));
            }
            case 2: {   // a short significand, any exponent
                const uint64_t f = (rng_() >> 12) & ~((uint64_t{1} << Below(53)) - 1);
                return FromBits((Coin() ? kTop : 0) | (static_cast<uint64_t>(Between(1, 2046)) << 52) | f);
            }
            case 3: {   // moderate magnitudes, as levels usually are
                const uint64_t e = static_cast<uint64_t>(Between(1023 - 40, 1023 + 40));
                return FromBits((Coin() ? kTop : 0) | (e << 52) | (rng_() >> 12));
            }
            default: return FromBits(rng_());   // every exponent, NaNs and infinities rarely
        }
    }

    double SpecialDouble() {
        static const uint64_t kSpecial[] = {
            0, kTop, 0x7FF0000000000000u, 0xFFF0000000000000u, 0x7FF8000000000000u,
            0xFFF8000000000000u, 0x7FF0000000000001u, 0xFFF4000000000000u, 0x7FFFFFFFFFFFFFFFu,
            0x7FFC000000000123u, 1, 0x8000000000000001u, 0x000FFFFFFFFFFFFFu, 0x0010000000000000u,
            0x7FEFFFFFFFFFFFFFu, 0xFFEFFFFFFFFFFFFFu, 0x3FF0000000000000u, 0xBFF0000000000000u,
            0x4059000000000000u, 0x7FE0000000000000u, 0x0000000000000002u, 0x0008000000000000u,
        };
        return FromBits(kSpecial[Below(sizeof kSpecial / sizeof kSpecial[0])]);
    }

    int32_t Count() {
        static const int32_t kEdges[] = {
            0, 1, -1, 2, -2, 100, -100, -200, 99, 101, -99, -101, 10, 14, 32, -50, -150, -250,
            std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::min() + 1,
            1 << 30, -(1 << 30), 65535, -65536,
        };
        switch (Below(4)) {
            case 0: return kEdges[Below(sizeof kEdges / sizeof kEdges[0])];
            case 1: return Between(-300, 300);
            case 2: return static_cast<int32_t>(static_cast<uint32_t>(rng_()) >> Between(1, 31)) * (Coin() ? 1 : -1);
            default: return static_cast<int32_t>(static_cast<uint32_t>(rng_()));
        }
    }

    Extended Finite(int exponent) {   // exponent field 0 gives a subnormal
        if (exponent <= 0) {
            const uint64_t s = rng_() >> Between(1, 63);
            return Extended{Coin(), 0, s == 0 ? 1 : s};
        }
        return Extended{Coin(), static_cast<uint16_t>(exponent), Significand()};
    }

    Extended NaN() {
        uint64_t s = kTop | (rng_() >> 1);
        if (Coin()) s |= kQuiet;
        if ((s << 1) == 0) s |= 1;
        if (Below(4) == 0) s = Coin() ? (kTop | kQuiet) : (kTop | kQuiet | 1);
        return Extended{Coin(), Extended::kMaxExponent, s};
    }

    Extended Special() {
        switch (Below(9)) {
            case 0: return Extended::Zero(Coin());
            case 1: return Extended::Infinity(Coin());
            case 2: return Extended::DefaultNaN();
            case 3: return NaN();
            case 4: return Extended{Coin(), 0x7FFE, ~uint64_t{0}};
            case 5: return Extended{Coin(), 1, kTop};
            case 6: return Extended{Coin(), 0, 1};
            case 7: return Extended{Coin(), 0, ~uint64_t{0} >> 1};
            default: return Extended{Coin(), 0x3FFF, kTop};
        }
    }

    Extended Any() {
        switch (Below(10)) {
            case 0: return Special();
            case 1: return Finite(0);
            case 2: return Finite(Between(1, 80));
            case 3: return Finite(Between(0x7FFE - 80, 0x7FFE));
            case 4: return Extended::FromCount(Count());
            case 5:
            case 6: return Extended::FromDouble(Double());
            case 7: return Finite(Between(Extended::kBias - 70, Extended::kBias + 70));
            default: {   // random bits in canonical form: every exponent
                const int e = Below(0x8000);
                if (e == 0x7FFF) return Coin() ? Extended::Infinity(Coin()) : NaN();
                return Finite(e);
            }
        }
    }

    // An odd number of exactly `bits` bits, placed at the top of a significand.
    uint64_t OddTop(int bits) {
        const uint64_t v = (rng_() >> (64 - bits)) | (uint64_t{1} << (bits - 1)) | 1;
        return v << (64 - bits);
    }

    std::pair<Extended, Extended> MulPair() {
        switch (Below(8)) {
            case 0: {   // products near the top of the range
                const int ea = Between(Extended::kBias, 0x7FFE);
                const int eb = 0x7FFE + Extended::kBias - ea + Between(-2, 1);
                return {Finite(ea), Finite(std::min(eb, 0x7FFE))};
            }
            case 1: {   // products near and below the bottom of the normal range
                const int ea = Between(1, Extended::kBias);
                const int eb = Extended::kBias - ea + Between(-70, 3);
                return {Finite(ea), Finite(std::max(eb, 0))};
            }
            case 2: {   // products of 65 or 66 bits: exact ties and their neighbours
                const int p = Between(2, 64);
                const int q = 66 - p;
                const int ea = Between(1, 0x7FFE);
                const int eb = std::clamp(Extended::kBias - ea + Between(-100, 100), 1, 0x7FFE);
                return {Extended{Coin(), static_cast<uint16_t>(ea), OddTop(p)},
                        Extended{Coin(), static_cast<uint16_t>(eb), q <= 64 ? OddTop(q) : Significand()}};
            }
            case 3: return {Extended::FromCount(Count()), Extended::FromDouble(Double())};
            default: return {Any(), Any()};
        }
    }

    std::pair<Extended, Extended> AddPair() {
        switch (Below(12)) {
            case 0:
            case 1: {   // close in magnitude, opposite signs: cancellation
                Extended a = Finite(Between(0, 0x7FFE));
                Extended b = a;
                b.sign = !a.sign;
                const int how = Below(4);
                if (how == 0) {
                    b.significand ^= rng_() >> Below(64);
                } else if (how == 1) {
                    b.significand += static_cast<uint64_t>(Between(-3, 3));
                } else if (how == 2 && b.exponent > 1) {
                    b.exponent = static_cast<uint16_t>(b.exponent - 1);
                    b.significand = ~uint64_t{0} - (rng_() >> Below(64));
                }
                if (b.exponent != 0) b.significand |= kTop;
                if (b.exponent == 0) b.significand &= ~kTop;
                if (Coin()) std::swap(a, b);
                return {a, b};
            }
            case 2: {   // b near half a unit of a: ties and near-ties
                const int ea = Between(1, 0x7FFE);
                const Extended a{Coin(), static_cast<uint16_t>(ea), Significand()};
                const int eb = ea - Between(63, 66);
                uint64_t bs = kTop;
                if (Coin()) bs |= rng_() >> Between(1, 63);
                Extended b = eb >= 1 ? Extended{Coin(), static_cast<uint16_t>(eb), bs}
                                     : Extended{Coin(), 0, bs >> std::min(63, 1 - eb)};
                if (b.significand == 0) b.significand = 1;
                return Coin() ? std::pair{a, b} : std::pair{b, a};
            }
            case 3: {   // exact negation and its zero
                const Extended a = Coin() ? Any() : Extended::Zero(Coin());
                Extended b = a;
                b.sign = Coin() ? !a.sign : a.sign;
                return {a, b};
            }
            case 4: {   // sums near the top of the range
                const int ea = Between(0x7FFE - 3, 0x7FFE);
                Extended a = Finite(ea);
                Extended b = Finite(Between(0x7FFE - 70, 0x7FFE));
                b.sign = a.sign;
                return {a, b};
            }
            case 5: return {Finite(Between(0, 2)), Finite(Between(0, 66))};   // subnormal sums
            case 6: {   // a random alignment distance
                const int ea = Between(1, 0x7FFE);
                const int eb = ea - Between(0, 140);
                return {Finite(ea), Finite(std::max(eb, 0))};
            }
            default: return {Any(), Any()};
        }
    }

    Extended ForToDouble() {
        const int lowest = Extended::kBias - 1022 - 66;
        const int highest = Extended::kBias + 1024;
        switch (Below(8)) {
            case 0: return Any();
            case 1: {   // ties and near-ties at the 53rd bit
                Extended x = Finite(Between(lowest, highest));
                x.significand = (x.significand & ~uint64_t{0x7FF}) | 0x400;
                if (Coin()) x.significand += static_cast<uint64_t>(Between(-1, 1));
                x.significand |= kTop;
                return x;
            }
            case 2: {   // ties at a subnormal position of the double format
                const int e = Between(Extended::kBias - 1022 - 64, Extended::kBias - 1023);
                Extended x = Finite(e);
                const int cut = 11 + (Extended::kBias - 1022 - e);   // dropped bits, 12 .. 75
                if (cut < 64) {
                    x.significand = (x.significand & ~((uint64_t{1} << cut) - 1)) | (uint64_t{1} << (cut - 1));
                    if (Coin()) x.significand += static_cast<uint64_t>(Between(-1, 1));
                    x.significand |= kTop;
                }
                return x;
            }
            case 3: return Finite(Between(highest - 3, highest + 1));   // overflow
            default: return Finite(Between(lowest, highest));
        }
    }

private:
    std::mt19937_64 rng_;
};

// What kinds of result the generated operands reached, so that a change of the
// generator cannot quietly stop covering one.
struct Reach {
    long subnormal = 0, smallestNormal = 0, largestFinite = 0, zero = 0, negativeZero = 0, nan = 0;
    long invalid = 0, overflow = 0;

    void Count(const Extended& r, const FpFlags& f) {
        subnormal += r.exponent == 0 && r.significand != 0;
        smallestNormal += r.exponent == 1;
        largestFinite += r.exponent == 0x7FFE;
        zero += r.exponent == 0 && r.significand == 0;
        negativeZero += r.exponent == 0 && r.significand == 0 && r.sign;
        nan += r.IsNaN();
        invalid += f.invalid;
        overflow += f.overflow;
    }

    void Print(const char* name) const {
        std::printf("%s: subnormal %ld, exponent 1 %ld, exponent 7FFE %ld, zero %ld (-0 %ld), NaN %ld, "
                    "invalid %ld, overflow %ld\n",
                    name, subnormal, smallestNormal, largestFinite, zero, negativeZero, nan, invalid,
                    overflow);
    }
};

void CheckBinary(Op op, const char* name, uint64_t seed) {
    Gen gen(seed);
    Mismatches bad(name);
    Reach reach;
    for (int i = 0; i < kPairs; ++i) {
        const auto [a, b] = op == Op::Mul ? gen.MulPair() : gen.AddPair();
        const Outcome<Extended> hw = Hardware(op, a, b);
        const Outcome<Extended> sw = Software(op, a, b);
        reach.Count(hw.value, hw.flags);
        if (!(hw.value == sw.value) || !SameFlags(hw.flags, sw.flags)) {
            bad.Add(Show(a) + " " + name + " " + Show(b) + ": x87 " + Show(hw.value) + " " +
                    Show(hw.flags) + ", ours " + Show(sw.value) + " " + Show(sw.flags));
        }
    }
    reach.Print(name);
    const long floor = kPairs / 1000;
    EXPECT_GT(reach.subnormal, floor) << name;
    EXPECT_GT(reach.smallestNormal, floor / 10) << name;
    EXPECT_GT(reach.largestFinite, floor / 10) << name;
    EXPECT_GT(reach.negativeZero, floor / 10) << name;
    EXPECT_GT(reach.nan, floor) << name;
    EXPECT_GT(reach.invalid, floor / 10) << name;
    EXPECT_GT(reach.overflow, floor) << name;
}

TEST(ExtendedAgainstX87, Multiply) {
    REQUIRE_X87();
    CheckBinary(Op::Mul, "mul", 1);
}

TEST(ExtendedAgainstX87, Add) {
    REQUIRE_X87();
    CheckBinary(Op::Add, "add", 3);
}

TEST(ExtendedAgainstX87, DivideBy100) {
    REQUIRE_X87();
    Gen gen(4);
    Mismatches bad("div100");
    for (int i = 0; i < kPairs; ++i) {
        Extended a;
        switch (gen.Below(4)) {
            case 0: a = Extended::FromDouble(gen.Double()); break;
            case 1: a = gen.Finite(gen.Between(0, 8)); break;   // subnormal quotients
            case 2: a = Extended::FromCount(gen.Count()); break;
            default: a = gen.Any(); break;
        }
        const Outcome<Extended> hw = Hardware(Op::DivideBy100, a, {});
        const Outcome<Extended> sw = Software(Op::DivideBy100, a, {});
        if (!(hw.value == sw.value) || !SameFlags(hw.flags, sw.flags)) {
            bad.Add(Show(a) + " / 100: x87 " + Show(hw.value) + " " + Show(hw.flags) + ", ours " +
                    Show(sw.value) + " " + Show(sw.flags));
        }
    }
}

TEST(ExtendedAgainstX87, ToDouble) {
    REQUIRE_X87();
    Gen gen(5);
    Mismatches bad("to double");
    long subnormal = 0, smallestNormal = 0, overflow = 0;
    for (int i = 0; i < kPairs; ++i) {
        const Extended a = gen.ForToDouble();
        volatile long double x = ToLongDouble(a);
        ClearHardwareFlags();
        volatile double hw = static_cast<double>(x);
        const FpFlags hwFlags = HardwareFlags();
        FpFlags flags;
        const double sw = ToDouble(a, flags);
        const uint64_t magnitude = Bits(hw) & ~kTop;
        subnormal += magnitude != 0 && magnitude < (uint64_t{1} << 52);
        smallestNormal += (magnitude >> 52) == 1;
        overflow += hwFlags.overflow;
        if (Bits(hw) != Bits(sw) || !SameFlags(hwFlags, flags)) {
            bad.Add(Show(a) + ": x87 " + Show(hw) + " " + Show(hwFlags) + ", ours " + Show(sw) + " " +
                    Show(flags));
        }
    }
    std::printf("to double: subnormal %ld, exponent 1 %ld, overflow %ld\n", subnormal, smallestNormal, overflow);
    EXPECT_GT(subnormal, kPairs / 100);
    EXPECT_GT(smallestNormal, kPairs / 10000);
    EXPECT_GT(overflow, kPairs / 100);
}

TEST(ExtendedAgainstX87, FromDoubleAndFromCount) {
    REQUIRE_X87();
    Gen gen(6);
    Mismatches bad("from double");
    Mismatches badCount("from count");
    for (int i = 0; i < kPairs; ++i) {
        const double d = gen.Double();
        volatile double vd = d;
        ClearHardwareFlags();
        volatile long double hw = vd;
        const FpFlags hwFlags = HardwareFlags();
        Extended sw = Extended::FromDouble(d);
        // Loading a signalling NaN quiets it and raises invalid on the x87; ours
        // keeps it, and the operation that uses it raises invalid.
        FpFlags expected;
        if (sw.IsNaN() && (sw.significand & kQuiet) == 0) {
            sw.significand |= kQuiet;
            expected.invalid = true;
        }
        if (!(FromLongDouble(hw) == sw) || !SameFlags(hwFlags, expected)) {
            bad.Add(Show(d) + ": x87 " + Show(FromLongDouble(hw)) + " " + Show(hwFlags) + ", ours " + Show(sw));
        }

        const int32_t p = gen.Count();
        volatile int32_t vp = p;
        const long double hp = vp;
        if (!(FromLongDouble(hp) == Extended::FromCount(p))) {
            badCount.Add(std::to_string(p) + ": x87 " + Show(FromLongDouble(hp)) + ", ours " +
                         Show(Extended::FromCount(p)));
        }
    }
}

// The signalling ordered comparison of the processor (COMISD raises invalid for
// every NaN operand); a plain `a > b` may compile to a quiet comparison instead.
#if defined(__x86_64__)
bool HardwareGreater(double a, double b) {
    bool above;
    __asm__ volatile("comisd %2, %1" : "=@cca"(above) : "x"(a), "x"(b) : "cc");
    return above;
}
#endif

TEST(ExtendedAgainstX87, GreaterThan) {
    REQUIRE_X87();
#if !defined(__x86_64__)
    GTEST_SKIP() << "the signalling comparison is reached through x86-64 code only";
#else
    Gen gen(7);
    Mismatches bad("greater than");
    for (int i = 0; i < kPairs; ++i) {
        const double a = gen.Double();
        const double b = gen.Below(8) == 0 ? a : gen.Below(8) == 0 ? -a : gen.Double();
        volatile double va = a;
        volatile double vb = b;
        ClearHardwareFlags();
        const bool hw = HardwareGreater(va, vb);
        const FpFlags hwFlags = HardwareFlags();
        FpFlags flags;
        const bool sw = GreaterThan(a, b, flags);
        if (hw != sw || !SameFlags(hwFlags, flags)) {
            bad.Add(Show(a) + " > " + Show(b) + ": hardware " + std::to_string(hw) + " " + Show(hwFlags) +
                    ", ours " + std::to_string(sw) + " " + Show(flags));
        }
    }
#endif
}

// The hour of the calculation, level + (percent x level) / 100 rounded to double, as
// PercentStep takes it both ways: through the three operations (its way outside the
// fused pass, here for every count) and as the calculation steps it.
TEST(ExtendedAgainstX87, HourStep) {
    REQUIRE_X87();
    Gen gen(8);
    Mismatches bad("hour step");
    for (int i = 0; i < kPairs; ++i) {
        // Half of the counts within the fused pass's reach.
        const int32_t p = gen.Coin() ? gen.Count() : gen.Between(-2047, 2047);
        const double h = gen.Below(16) == 0 ? gen.SpecialDouble() : gen.Double();
        volatile int32_t vp = p;
#if defined(__i386__)
        // Here a double travels through the x87 registers on its way to memory, which
        // quiets a signalling NaN before the unit sees it as an operand. The level goes
        // in as its 80-bit value instead (the same value, see FromDoubleAndFromCount),
        // and a signalling NaN then raises invalid in the product.
        const long double h80 = ToLongDouble(Extended::FromDouble(h));
        ClearHardwareFlags();
        const long double level = h80;
#else
        volatile double vh = h;
        ClearHardwareFlags();
        const long double level = vh;
#endif
        volatile double hw = static_cast<double>(static_cast<long double>(vp) * level / 100.0L + level);
        const FpFlags hwFlags = HardwareFlags();

        FpFlags flags;
        const double sw = arith_detail::PercentStepSlow(Extended::FromDouble(h), Extended::FromCount(p), flags);
        // A signalling NaN level raises invalid on the x87 load already; here in the product.
        if (Bits(hw) != Bits(sw) || !SameFlags(hwFlags, flags)) {
            bad.Add("P=" + std::to_string(p) + " H=" + Show(h) + ": x87 " + Show(hw) + " " + Show(hwFlags) +
                    ", ours " + Show(sw) + " " + Show(flags));
        }
        // The same hour in one pass, as the calculation takes it.
#if defined(__i386__)
        // A signalling NaN level would be quieted on its way in as a double (see above).
        const bool signalling = (Bits(h) & 0x7FF0000000000000u) == 0x7FF0000000000000u &&
                                (Bits(h) & 0x000FFFFFFFFFFFFFu) != 0 && (Bits(h) & 0x0008000000000000u) == 0;
        if (signalling) continue;
#endif
        FpFlags fusedFlags;
        const double fused = PercentStep(p)(h, fusedFlags);
        if (Bits(hw) != Bits(fused) || !SameFlags(hwFlags, fusedFlags)) {
            bad.Add("P=" + std::to_string(p) + " H=" + Show(h) + ": x87 " + Show(hw) + " " + Show(hwFlags) +
                    ", PercentStep " + Show(fused) + " " + Show(fusedFlags));
        }
    }
}

}  // namespace
}  // namespace wl
