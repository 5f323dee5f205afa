#pragma once

// Powers of ten as 128-bit binary approximations, built by the compiler from exact
// big integers.
//
// Block j (kMinBlock <= j <= kMaxBlock) describes 10^(32 j) = t * 2^exp2 where
// the real t lies in [mantissa, mantissa + 3) and mantissa is normalised
// (2^127 <= mantissa < 2^128). For j >= 0 the mantissa is the truncated top of the
// exact power (t - mantissa < 1); for j < 0 it is floor(2^255 / (top + 1)) for
// the top 128 bits of 10^(32 |j|), which stays below the real t by less than 3.
// tests/verify/verify_pow10_table.cpp checks every entry against its bound.

#include <array>
#include <cstdint>

#include "numtext/bigint.h"
#include "wl_assert.h"

namespace wl::numtext_detail {

struct Pow10Block {
    u128 mantissa;
    int32_t exp2;
};

inline constexpr int kPow10BlockDigits = 32;
inline constexpr int kPow10MinBlock = -156;   // down to 10^-4992
inline constexpr int kPow10MaxBlock = 154;    // up to 10^4928 (times 10^31 at most)
inline constexpr int kPow10BlockCount = kPow10MaxBlock - kPow10MinBlock + 1;

// floor(2^255 / divisor) for 2^127 < divisor <= 2^128 - 1, by binary long division.
constexpr u128 DividePow2_255(u128 divisor) {
    WL_ASSERT((divisor >> 127) != 0 && divisor != (static_cast<u128>(1) << 127));
    u128 remainder = 0;
    u128 quotient = 0;
    for (int bit = 255; bit >= 0; --bit) {
        const bool carry = (remainder >> 127) != 0;
        remainder = (remainder << 1) | (bit == 255 ? 1 : 0);
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            if (bit < 128) quotient |= static_cast<u128>(1) << bit;
        }
    }
    return quotient;
}

// The entries for 10^n and 10^-n from the exact big integer 10^n.
struct Pow10Pair {
    Pow10Block positive;
    Pow10Block negative;
};

constexpr Pow10Pair Pow10Entries(const BigInt& power) {
    const int bits = power.BitLength();
    // power = (top + fraction) * 2^shift, 0 <= fraction < 1
    const int shift = bits - 128;
    const u128 top = bits <= 128 ? power.Bits128(0) << (128 - bits) : power.Bits128(bits - 128);
    // 10^-n = 2^-shift / (top + fraction) = (2^255 / (top + fraction)) * 2^(-255 - shift)
    const u128 allOnes = ~static_cast<u128>(0);
    const u128 reciprocal = top == allOnes ? static_cast<u128>(1) << 127 : DividePow2_255(top + 1);
    return Pow10Pair{Pow10Block{top, shift}, Pow10Block{reciprocal, -255 - shift}};
}

constexpr std::array<Pow10Block, kPow10BlockCount> BuildPow10Blocks() {
    std::array<Pow10Block, kPow10BlockCount> blocks{};
    BigInt power(1);   // 10^(32 j) for j = 0, 1, 2, ...
    const int maxAbs = -kPow10MinBlock > kPow10MaxBlock ? -kPow10MinBlock : kPow10MaxBlock;
    for (int j = 0; j <= maxAbs; ++j) {
        const Pow10Pair pair = Pow10Entries(power);
        if (j <= kPow10MaxBlock) blocks[j - kPow10MinBlock] = pair.positive;
        if (j > 0 && -j >= kPow10MinBlock) blocks[-j - kPow10MinBlock] = pair.negative;
        power.MulSmall(10000000000000000ull);
        power.MulSmall(10000000000000000ull);
    }
    return blocks;
}

inline constexpr std::array<Pow10Block, kPow10BlockCount> kPow10Blocks = BuildPow10Blocks();

// 10^-n for 1 <= n <= kPow10DirectNegative, on the same terms as the blocks, so
// that everyday fractions need one multiplication.
inline constexpr int kPow10DirectNegative = 40;

constexpr std::array<Pow10Block, kPow10DirectNegative + 1> BuildPow10DirectNegative() {
    std::array<Pow10Block, kPow10DirectNegative + 1> entries{};
    BigInt power(1);
    for (int n = 0; n <= kPow10DirectNegative; ++n) {
        entries[n] = Pow10Entries(power).negative;
        power.MulSmall(10);
    }
    return entries;
}

inline constexpr std::array<Pow10Block, kPow10DirectNegative + 1> kPow10Negative =
    BuildPow10DirectNegative();

// 5^e exactly, for 0 <= e <= 55 (5^55 < 2^128).
constexpr std::array<u128, 56> BuildPow5Exact() {
    std::array<u128, 56> powers{};
    u128 p = 1;
    for (int e = 0; e < 56; ++e) {
        powers[e] = p;
        p *= 5;
    }
    return powers;
}

inline constexpr std::array<u128, 56> kPow5Exact = BuildPow5Exact();

// 5^(256 i) for 0 <= i < kPow5BigCount, exactly, for the exact path: any 5^k up to
// 5^5119 is one of them times at most ten small factors.
inline constexpr int kPow5BigStep = 256;
inline constexpr int kPow5BigCount = 20;

constexpr int Pow5BigTotalLimbs() {
    int total = 0;
    BigInt p(1);
    for (int i = 0; i < kPow5BigCount; ++i) {
        total += p.Size();
        p.MulPow5(kPow5BigStep);
    }
    return total;
}

struct Pow5BigTable {
    std::array<uint64_t, Pow5BigTotalLimbs()> limbs;
    std::array<int, kPow5BigCount + 1> offsets;   // entry i is limbs[offsets[i] .. offsets[i + 1])
};

constexpr Pow5BigTable BuildPow5BigTable() {
    Pow5BigTable table{};
    BigInt p(1);
    int at = 0;
    for (int i = 0; i < kPow5BigCount; ++i) {
        table.offsets[i] = at;
        for (int k = 0; k < p.Size(); ++k) table.limbs[at++] = p.Limb(k);
        p.MulPow5(kPow5BigStep);
    }
    table.offsets[kPow5BigCount] = at;
    return table;
}

inline constexpr Pow5BigTable kPow5Big = BuildPow5BigTable();

// 5^k exactly, 0 <= k < kPow5BigStep * kPow5BigCount.
constexpr BigInt Pow5(int k) {
    WL_ASSERT(k >= 0 && k < kPow5BigStep * kPow5BigCount);
    const int i = k / kPow5BigStep;
    BigInt result = BigInt::FromLimbs(kPow5Big.limbs.data() + kPow5Big.offsets[i],
                                      kPow5Big.offsets[i + 1] - kPow5Big.offsets[i]);
    result.MulPow5(k - i * kPow5BigStep);
    return result;
}

}  // namespace wl::numtext_detail
