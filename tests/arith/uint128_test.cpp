// The portable 128-bit integer. Where the compiler has unsigned __int128, every
// operator is checked against it on generated operands (the edges of both halves
// and of the 32-bit digits that the multiplication and division work in, and random
// values of every length); everywhere the results must satisfy the identities of
// integer arithmetic, which hold whichever type `u128` is.

#include "arith/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace wl {
namespace {

// Both halves are zero-padded to 16 digits, so two texts are equal exactly when the values are.
// The tests rely on this and compare Hex strings, which also makes a failure readable. The text
// takes 35 characters and a terminator, within the 48 bytes.
std::string Hex(uint64_t high, uint64_t low) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "0x%016llX_%016llX", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return buffer;
}

std::string Hex(const PortableU128& v) { return Hex(v.High(), v.Low()); }

// Values at the edges: of the whole, of each half, and of the 32-bit digits.
std::vector<uint64_t> EdgeHalves() {
    return {0,
            1,
            2,
            3,
            10,
            0x7FFFFFFFu,
            0x80000000u,
            0xFFFFFFFFu,
            uint64_t{1} << 32,
            (uint64_t{1} << 32) + 1,
            0x00000001FFFFFFFFu,
            0x7FFFFFFFFFFFFFFFu,
            0x8000000000000000u,
            0x8000000000000001u,
            0x80000000FFFFFFFFu,
            0xFFFFFFFF00000000u,
            0xFFFFFFFF00000001u,
            0xFFFFFFFFFFFFFFFEu,
            0xFFFFFFFFFFFFFFFFu,
            0xA3D70A3D70A3D70Au};
}

// A random 64-bit value of random length, with runs of ones now and then.
uint64_t RandomHalf(std::mt19937_64& rng) {
    // The count stays in 0..63, since shifting a 64-bit value by 64 is undefined. A count of s
    // leaves at most 64 - s significant bits, which is what varies the length.
    const uint64_t v = rng() >> (rng() % 64);
    switch (rng() % 4) {
        // Inverting a short value gives a long run of leading ones, so carries and borrows travel
        // far.
        case 0: return ~v;
        // A shift of at most 32 keeps all 32 ones inside the 64 bits.
        case 1: return v | (uint64_t{0xFFFFFFFF} << (rng() % 33));
        default: return v;
    }
}

struct Operands {
    std::vector<PortableU128> values;
};

// Every pair of edge values as halves, then random values of every length.
Operands Generate(int randomCount) {
    Operands o;
    const std::vector<uint64_t> edges = EdgeHalves();
    // The 20 edge values give 400 pairs, placed first, so values[0] is zero and zero operands do
    // reach the checks.
    for (uint64_t high : edges)
        for (uint64_t low : edges) o.values.push_back(PortableU128::FromHalves(high, low));
    // The seed is fixed, so a failing operand comes back on the next run.
    std::mt19937_64 rng(20261221);
    for (int i = 0; i < randomCount; ++i) {
        // About a third of the values fit in 64 bits. The high half is drawn in its own statement
        // because two draws among the arguments of one call would have no fixed order.
        const uint64_t high = rng() % 3 == 0 ? 0 : RandomHalf(rng);
        o.values.push_back(PortableU128::FromHalves(high, RandomHalf(rng)));
    }
    return o;
}

TEST(PortableU128, InConstantExpressions) {
    // 5^55 and 10^28, as the power tables build them.
    constexpr PortableU128 pow5 = [] {
        // 5^55 needs 128 bits and 5^56 would no longer fit, so the loop ends at the largest power
        // of five the type can hold.
        PortableU128 p = 1;
        for (int i = 0; i < 55; ++i) p *= 5;
        return p;
    }();
    // The divisor is 5^27, so dividing by it twice leaves 5^(55 - 54) = 5.
    static_assert(pow5 % 5 == 0 && pow5 / 7450580596923828125ull / 7450580596923828125ull == 5);
    constexpr PortableU128 ten28 = PortableU128(10000000000000000000ull) * 1000000000ull;
    static_assert(ten28 / 10 * 10 == ten28 && ten28 % 7 == 4 && (ten28 >> 64) == 542101086);
    // 10^28 has 94 bits: shifted left by 34 it just fills the 128, while 35 pushes its top bit out
    // and the way back cannot restore it.
    static_assert((ten28 << 34 >> 34) == ten28 && (ten28 << 35 >> 35) != ten28);
    // A negative int must be sign-extended through both halves; adding 1 to all ones then wraps to
    // 0.
    static_assert(PortableU128(-1) == ~PortableU128(0) && PortableU128(-1) + 1 == 0);
    static_assert(static_cast<uint32_t>(PortableU128::FromHalves(5, 0x1234567800000009u)) == 9);
    static_assert([] {
        uint64_t r = 0;
        // Divides 3 * 2^64 + 7 by 10. The high half 3 is below the divisor, so the quotient fits
        // in 64 bits; the remainder comes back through r.
        return u128_detail::DivideHalves(3, 7, 10, r) == 0x4CCCCCCCCCCCCCCDu && r == 5;
    }());
    // The checks above are made by the compiler, so a wrong result stops the build and nothing is
    // left to run.
    SUCCEED();
}

#ifdef __SIZEOF_INT128__

// `__extension__` keeps pedantic builds from warning about a type outside ISO C++.
__extension__ typedef unsigned __int128 Native;

// Built from the halves with native operators only, so the expected values don't depend on the
// arithmetic under test. The cast has to precede the shift by 64.
Native ToNative(const PortableU128& v) { return (static_cast<Native>(v.High()) << 64) | v.Low(); }

std::string Hex(Native v) { return Hex(static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)); }

// Runs `check` on every pair of operands and reports the first few differences.
template <typename Check>
void ForEachPair(const Operands& o, size_t stride, Check check) {
    int failures = 0;
    const size_t n = o.values.size();
    for (size_t i = 0; i < n && failures < 10; ++i) {
        // Operand i meets the partners i % stride, i % stride + stride and so on, which include
        // itself. With 2400 values and a stride of 7 that is about 343 partners each; the changing
        // start lets different rows meet different partners.
        for (size_t j = i % stride; j < n && failures < 10; j += stride) {
            // An empty string means that the two types agree.
            const std::string what = check(o.values[i], o.values[j]);
            if (!what.empty()) {
                ADD_FAILURE() << what << " for a = " << Hex(o.values[i]) << ", b = " << Hex(o.values[j]);
                ++failures;
            }
        }
    }
}

TEST(PortableU128AgainstInt128, ArithmeticBitsAndComparisons) {
    const Operands o = Generate(2000);
    ForEachPair(o, 7, [](const PortableU128& a, const PortableU128& b) -> std::string {
        const Native x = ToNative(a);
        const Native y = ToNative(b);
        struct Result {
            const char* op;
            PortableU128 got;
            Native want;
        };
        // Both sides wrap modulo 2^128, so overflowing sums and products and a - b with a < b are
        // compared too. The unary entries ignore b.
        const Result results[] = {
            {"+", a + b, x + y}, {"-", a - b, x - y}, {"*", a * b, x * y},
            {"&", a & b, x & y}, {"|", a | b, x | y}, {"^", a ^ b, x ^ y},
            {"~", ~a, ~x},       {"unary -", -a, -x},
        };
        for (const Result& r : results)
            if (ToNative(r.got) != r.want) return std::string(r.op) + " gives " + Hex(r.got) + ", not " + Hex(r.want);
        if ((a == b) != (x == y) || (a != b) != (x != y) || (a < b) != (x < y) || (a <= b) != (x <= y) ||
            (a > b) != (x > y) || (a >= b) != (x >= y))
            return "a comparison differs";
        // Division by zero is undefined for the native type, and zero is among the operands.
        if (b != 0) {
            if (ToNative(a / b) != x / y) return "/ gives " + Hex(a / b) + ", not " + Hex(x / y);
            if (ToNative(a % b) != x % y) return "% gives " + Hex(a % b) + ", not " + Hex(x % y);
        }
        return "";
    });
}

TEST(PortableU128AgainstInt128, ShiftsByEveryCount) {
    const Operands o = Generate(300);
    for (const PortableU128& a : o.values) {
        const Native x = ToNative(a);
        // Counts stop at 127 because a native shift by 128 is undefined. The range covers 0 and
        // 64, where bits stop or start moving as whole halves.
        for (int n = 0; n < 128; ++n) {
            ASSERT_EQ(Hex(a << n), Hex(x << n)) << Hex(a) << " << " << n;
            ASSERT_EQ(Hex(a >> n), Hex(x >> n)) << Hex(a) << " >> " << n;
        }
    }
}

TEST(PortableU128AgainstInt128, ConversionsFromAndToIntegers) {
    // Narrowed to 32 bits, some of these change: -4294967296 and INT64_MIN become 0, INT64_MAX
    // becomes -1.
    const int64_t signedValues[] = {0, 1, -1, -2, INT64_MIN, INT64_MAX, -4294967296};
    for (int64_t v : signedValues) {
        EXPECT_EQ(Hex(PortableU128(v)), Hex(static_cast<Native>(v))) << v;
        EXPECT_EQ(Hex(PortableU128(static_cast<int32_t>(v))), Hex(static_cast<Native>(static_cast<int32_t>(v)))) << v;
    }
    // Binding the loop to a member of the temporary keeps the whole Operands object alive until
    // the loop ends.
    for (const PortableU128& a : Generate(200).values) {
        const Native x = ToNative(a);
        EXPECT_EQ(static_cast<uint64_t>(a), static_cast<uint64_t>(x));
        EXPECT_EQ(static_cast<uint32_t>(a), static_cast<uint32_t>(x));
        EXPECT_EQ(static_cast<int>(a), static_cast<int>(x));
        // A value with only high bits set, such as the halves 1 and 0, must still be true.
        EXPECT_EQ(static_cast<bool>(a), static_cast<bool>(x));
        EXPECT_EQ(!a, !x);
    }
}

TEST(PortableU128AgainstInt128, IncrementsAndCompoundAssignments) {
    for (const PortableU128& a : Generate(200).values) {
        const Native x = ToNative(a);
        PortableU128 p = a;
        Native q = x;
        // The four steps go to a + 1, a + 2, a + 1 and back to a, checking the returned old or new
        // value each time. An a of all ones wraps to 0 and back.
        EXPECT_EQ(ToNative(p++), q++);
        EXPECT_EQ(ToNative(++p), ++q);
        EXPECT_EQ(ToNative(p--), q--);
        EXPECT_EQ(ToNative(--p), --q);
        p *= 10;
        q *= 10;
        // Adding 2^64 - 1 carries into the high half unless the low half is 0.
        p += 0xFFFFFFFFFFFFFFFFu;
        q += 0xFFFFFFFFFFFFFFFFu;
        p -= 3;
        q -= 3;
        p >>= 3;
        q >>= 3;
        p <<= 61;
        q <<= 61;
        p |= 5;
        q |= 5;
        p ^= 0x1234;
        q ^= 0x1234;
        // After the shift by 61 the low bits are 5 ^ 0x1234 = 0x1231, where bit 1 is already
        // clear, so p must not change. The complement is taken in 128 bits; a mask with an empty
        // high half would wipe out the upper bits.
        p &= ~PortableU128(2);
        q &= ~static_cast<Native>(2);
        p /= 7;
        q /= 7;
        // The divisor 2^32 + 1 is just too long for one 32-bit digit.
        p %= 0x100000001u;
        q %= 0x100000001u;
        EXPECT_EQ(Hex(p), Hex(q)) << Hex(a);
    }
}

#else

// Has the name of the comparison test in the other branch, so the report shows it as skipped
// instead of lacking it.
TEST(PortableU128AgainstInt128, ArithmeticBitsAndComparisons) {
    GTEST_SKIP() << "this compiler has no unsigned __int128 to compare the portable type with; "
                    "the identities below and the whole suite check it here";
}

#endif

// Division and multiplication by their defining identities, on `u128` itself (the
// portable type where the compiler has no other) and on the portable type.
template <typename U>
void CheckIdentities(const Operands& o) {
    int failures = 0;
    for (size_t i = 0; i < o.values.size() && failures < 10; ++i) {
        for (size_t j = i % 5; j < o.values.size() && failures < 10; j += 5) {
            // Assembled with U's own shift and or, since U may be a built-in type without
            // FromHalves.
            const U a = static_cast<U>(o.values[i].High()) << 64 | o.values[i].Low();
            const U b = static_cast<U>(o.values[j].High()) << 64 | o.values[j].Low();
            bool ok = true;
            if (b != 0) {
                const U q = a / b;
                const U r = a % b;
                // The bound on r is needed: for 7 / 2, q = 0 and r = 7 would satisfy the sum
                // alone.
                ok = r < b && q * b + r == a;
            }
            // These hold modulo 2^128, so no operand needs excluding. With b all ones, b + 1 wraps
            // to 0 and a * b + a is -a + a, also 0.
            ok = ok && (a + b) - b == a && (a - b) + b == a && a * (b + 1) == a * b + a && (a ^ b ^ b) == a;
            if (!ok) {
                ADD_FAILURE() << "an identity fails for a = " << Hex(o.values[i]) << ", b = " << Hex(o.values[j]);
                ++failures;
            }
        }
    }
}

TEST(U128Identities, DivisionAndMultiplication) {
    const Operands o = Generate(1500);
    CheckIdentities<u128>(o);
    // Where u128 is the portable type itself, this repeats the call above.
    CheckIdentities<PortableU128>(o);
}

// The 64 x 64-bit product that the hot paths use.
TEST(U128Identities, WideProduct) {
    std::vector<uint64_t> halves = EdgeHalves();
    std::mt19937_64 rng(7);
    for (int i = 0; i < 3000; ++i) halves.push_back(RandomHalf(rng));
    int failures = 0;
    for (size_t i = 0; i < halves.size() && failures < 10; ++i) {
        for (size_t j = i % 11; j < halves.size() && failures < 10; j += 11) {
            const uint64_t a = halves[i];
            const uint64_t b = halves[j];
            // The full product always fits: for two operands of 2^64 - 1 it is 2^128 - 2^65 + 1.
            // Its low half is 1, which is also what the wrapping 64-bit a * b gives.
            const u128 p = MulWide(a, b);
            // p = a * b, through the full product and through the halves.
            const bool ok = p == static_cast<u128>(a) * static_cast<u128>(b) && Low64(p) == a * b;
            if (!ok) {
                ADD_FAILURE() << "a = " << Hex(0, a) << ", b = " << Hex(0, b);
                ++failures;
            }
        }
    }
}

}  // namespace
}  // namespace wl
