#pragma once

// The binary rounding of a decimal value M * 10^E to the extended format, to
// nearest with halves to even, correctly rounded for every M and E.
//
// The fast path multiplies M by a 128-bit approximation of 10^E (from below, by
// a bounded amount) and so knows a short interval [A, A + 15] that holds the
// exact product. When no rounding boundary lies in it, which is all but a
// vanishing share of texts, A's rounding is the result. Otherwise the exact path
// decides by comparing M * 10^E with the halfway point between two neighbouring
// extended values in big-integer arithmetic.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "arith/extended.h"
#include "numtext/bigint.h"
#include "numtext/decimal_pow10.h"
#include "wl_assert.h"

namespace wl::numtext_detail {

// M (1 <= M < 10^28, `digitCount` its decimal digits) times 10^exponent, with the
// sign. Any exponent is accepted; values beyond the range give infinity, values
// below half the smallest subnormal give zero.
Extended DecimalToExtended(bool negative, u128 digits, int32_t digitCount, int32_t exponent);

// The exact path alone: starting from `guess` (any nonnegative value or infinity,
// ideally a neighbour of the result), steps to the correctly rounded magnitude of
// M * 10^exponent and returns it with the sign. Each step costs a big-integer
// comparison.
Extended DecimalToExtendedExact(bool negative, u128 digits, int32_t exponent, Extended guess);

// -1, 0 or 1 as M * 10^exponent is below, equal to or above binary * 2^exponent2,
// for |exponent| < 5120.
int CompareDecimalWithBinary(u128 digits, int32_t exponent, u128 binary, int32_t exponent2);

// The rest of the fast path when A's low bits do not decide: results below the
// normal range, and intervals that hold a rounding boundary.
Extended DecimalToExtendedNear(bool negative, u128 digits, int32_t exponent, u128 a, int64_t exponent2);

// ---------------------------------------------------------------------------
// The fast path, inline.

namespace binary_detail {

// A 256-bit product, least significant limb first.
struct Wide {
    uint64_t w[4];
};

inline Wide Multiply(u128 a, u128 b) {
    const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
    const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
    const u128 p00 = MulWide(a0, b0);
    const u128 p01 = MulWide(a0, b1);
    const u128 p10 = MulWide(a1, b0);
    const u128 p11 = MulWide(a1, b1);
    const u128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    const u128 upper = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
    return Wide{{static_cast<uint64_t>(p00), static_cast<uint64_t>(middle),
                 static_cast<uint64_t>(upper), static_cast<uint64_t>(upper >> 64)}};
}

inline int BitLength(const Wide& x) {
    for (int i = 3; i >= 0; --i)
        if (x.w[i] != 0) return 64 * i + std::bit_width(x.w[i]);
    return 0;
}

// 128 bits from bit `from` (0 <= from <= 128) upwards.
inline u128 Bits128(const Wide& x, int from) {
    WL_ASSERT(from >= 0 && from <= 128);
    const int limb = from / 64;
    const int bit = from % 64;
    auto limbAt = [&](int i) { return i < 4 ? x.w[i] : uint64_t{0}; };
    uint64_t lo = limbAt(limb);
    uint64_t hi = limbAt(limb + 1);
    if (bit != 0) {
        lo = (lo >> bit) | (hi << (64 - bit));
        hi = (hi >> bit) | (limbAt(limb + 2) << (64 - bit));
    }
    return MakeU128(hi, lo);
}

inline bool AnyBitBelow(const Wide& x, int bits) {
    for (int i = 0; i < 4 && bits > 0; ++i, bits -= 64) {
        const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        if ((x.w[i] & mask) != 0) return true;
    }
    return false;
}

// Beyond these the value is certainly infinite or below half the smallest
// subnormal (about 1.8e-4951): the largest finite value is about 1.19e4932.
inline bool BeyondRange(int32_t digitCount, int32_t exponent, bool& infinite) {
    if (exponent + digitCount - 1 >= 4933) {   // value >= 10^4933
        infinite = true;
        return true;
    }
    if (exponent + digitCount <= -4951) {      // value < 10^-4951
        infinite = false;
        return true;
    }
    return false;
}

// power * 2^exponent2 approximates 10^e from below, by less than 7 units of power:
// power * 2^exponent2 <= 10^e < (power + 7) * 2^exponent2, 2^127 <= power < 2^128,
// for -4992 <= e < 4960.
[[gnu::always_inline]] inline void ApproximatePow10(int32_t e, u128& power, int64_t& exponent2) {
    WL_ASSERT(e >= -4992 && e < 4960);
    if (e < 0 && e >= -kPow10DirectNegative) {
        const Pow10Block& entry = kPow10Negative[static_cast<size_t>(-e)];
        power = entry.mantissa;   // below by less than 3 units
        exponent2 = entry.exp2;
        return;
    }
    // 10^e = 10^(32 j) * 5^r * 2^r with 0 <= r < 32. The block's mantissa is below
    // the real one by less than 3 units; times 5^r and truncated to 128 bits, by
    // less than 7.
    const int32_t block = e >= 0 ? e / kPow10BlockDigits : -((-e + kPow10BlockDigits - 1) / kPow10BlockDigits);
    const int32_t r = e - block * kPow10BlockDigits;
    const Pow10Block& entry = kPow10Blocks[static_cast<size_t>(block - kPow10MinBlock)];
    const Wide scaled = Multiply(entry.mantissa, kPow5Exact[static_cast<size_t>(r)]);
    const int s = BitLength(scaled) - 128;
    power = Bits128(scaled, s);
    exponent2 = static_cast<int64_t>(entry.exp2) + s + r;
}

}  // namespace binary_detail

[[gnu::always_inline]] inline Extended DecimalToExtended(bool negative, u128 digits, int32_t digitCount,
                                                      int32_t exponent) {
    using namespace binary_detail;
    if (digits == 0) return Extended::Zero(negative);
    // 10^(digitCount - 1) <= M < 10^digitCount <= 10^28, with 10^n = 5^n * 2^n.
    WL_ASSERT(digitCount >= 1 && digitCount <= 28 &&
              (kPow5Exact[static_cast<size_t>(digitCount - 1)] << (digitCount - 1)) <= digits &&
              digits < (kPow5Exact[static_cast<size_t>(digitCount)] << digitCount));
    bool infinite = false;
    if (BeyondRange(digitCount, exponent, infinite))
        return infinite ? Extended::Infinity(negative) : Extended::Zero(negative);
    FpFlags flags;   // overflow gives infinity, which is the wanted result

    if (exponent >= 0 && exponent < static_cast<int32_t>(kPow5Exact.size())) {
        // 10^e = 5^e * 2^e exactly: the product is exact and rounds once.
        const Wide product = Multiply(digits, kPow5Exact[static_cast<size_t>(exponent)]);
        const int bits = BitLength(product);
        const int from = bits > 128 ? bits - 128 : 0;
        const u128 top = Bits128(product, from);
        return RoundToExtended(negative, static_cast<uint64_t>(top >> 64), static_cast<uint64_t>(top),
                               from + exponent, AnyBitBelow(product, from), flags);
    }

    u128 power;
    int64_t powerExp2;
    ApproximatePow10(exponent, power, powerExp2);
    // digits * power is below the real product by less than 7 * digits, which is
    // less than 14 units once truncated to 128 bits: the value lies in [A, A + 15].
    const Wide product = Multiply(digits, power);
    const int z = BitLength(product) - 128;
    const u128 a = Bits128(product, z);
    const int64_t exponent2 = z + powerExp2;
    // A normal result: the low 64 bits of A decide, unless [A, A + 15] holds the
    // halfway point.
    const int64_t biased = exponent2 + 127 + Extended::kBias;
    if (biased >= 1 && biased < Extended::kMaxExponent) {
        constexpr uint64_t kHalf = uint64_t{1} << 63;
        const uint64_t rest = static_cast<uint64_t>(a);
        if (rest < kHalf - 15 || rest > kHalf)
            return RoundToExtended(negative, static_cast<uint64_t>(a >> 64), rest, exponent2, false, flags);
    }
    return DecimalToExtendedNear(negative, digits, exponent, a, exponent2);
}

}  // namespace wl::numtext_detail
