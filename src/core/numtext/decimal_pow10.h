#pragma once

// Powers of ten as 128-bit binary approximations, built by the compiler from exact
// big integers.
//
// Block j (kMinBlock <= j <= kMaxBlock) describes 10^(32 j) = t * 2^exp2 where
// the real t lies in [mantissa, mantissa + 3) and mantissa is normalised
// (2^127 <= mantissa < 2^128). For j >= 0 the mantissa is the truncated top of the
// exact power (t - mantissa < 1); for j < 0 it is floor(2^255 / (top + 1)) for
// the top 128 bits of 10^(32 |j|), which stays below the real t by less than 3.

#include <array>
#include <cstdint>

#include "numtext/bigint.h"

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

constexpr std::array<Pow10Block, kPow10BlockCount> BuildPow10Blocks() {
    std::array<Pow10Block, kPow10BlockCount> blocks{};
    BigInt power(1);   // 10^(32 j) for j = 0, 1, 2, ...
    const int maxAbs = -kPow10MinBlock > kPow10MaxBlock ? -kPow10MinBlock : kPow10MaxBlock;
    for (int j = 0; j <= maxAbs; ++j) {
        const int bits = power.BitLength();
        u128 top;
        int shift;   // power = (top + fraction) * 2^shift
        if (bits <= 128) {
            top = power.Bits128(0) << (128 - bits);
            shift = bits - 128;
        } else {
            top = power.Bits128(bits - 128);
            shift = bits - 128;
        }
        if (j <= kPow10MaxBlock) blocks[j - kPow10MinBlock] = Pow10Block{top, shift};
        if (j > 0 && -j >= kPow10MinBlock) {
            // 10^(-32 j) = 2^-shift / (top + fraction) = (2^255 / (top + fraction)) * 2^(-255 - shift)
            const u128 allOnes = ~static_cast<u128>(0);
            const u128 mantissa =
                top == allOnes ? static_cast<u128>(1) << 127 : DividePow2_255(top + 1);
            blocks[-j - kPow10MinBlock] = Pow10Block{mantissa, -255 - shift};
        }
        power.MulSmall(10000000000000000ull);
        power.MulSmall(10000000000000000ull);
    }
    return blocks;
}

inline constexpr std::array<Pow10Block, kPow10BlockCount> kPow10Blocks = BuildPow10Blocks();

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

}  // namespace wl::numtext_detail
