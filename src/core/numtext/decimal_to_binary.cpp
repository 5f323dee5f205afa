#include "numtext/decimal_to_binary.h"

#include "numtext/decimal_pow10.h"

namespace wl::numtext_detail {

namespace {

constexpr u128 kAllOnes128 = ~static_cast<u128>(0);

// An extended magnitude is significand * 2^Exp2Of(exponent field).
constexpr int32_t Exp2Of(uint16_t field) {
    return field == 0 ? 1 - Extended::kBias - 63 : static_cast<int32_t>(field) - Extended::kBias - 63;
}

constexpr uint64_t kTopBit = uint64_t{1} << 63;

Extended Magnitude(uint16_t exponent, uint64_t significand) {
    Extended e;
    e.sign = false;
    e.exponent = exponent;
    e.significand = significand;
    return e;
}

Extended WithSign(Extended e, bool negative) {
    e.sign = negative;
    return e;
}

// The next larger magnitude (infinity after the largest finite value).
Extended NextUp(const Extended& c) {
    if (c.significand == ~uint64_t{0}) {
        const uint16_t exp = static_cast<uint16_t>(c.exponent + 1);
        return Magnitude(exp, kTopBit);   // exponent 0x7FFF with the top bit: infinity
    }
    const uint64_t sig = c.significand + 1;
    // A subnormal that reaches the top bit is the smallest normal value.
    return Magnitude(c.exponent == 0 && sig == kTopBit ? 1 : c.exponent, sig);
}

// The next smaller magnitude; `c` is positive (infinity included).
Extended NextDown(const Extended& c) {
    if (c.exponent == Extended::kMaxExponent) return Magnitude(Extended::kMaxExponent - 1, ~uint64_t{0});
    if (c.exponent >= 1 && c.significand == kTopBit) {
        if (c.exponent == 1) return Magnitude(0, kTopBit - 1);
        return Magnitude(static_cast<uint16_t>(c.exponent - 1), ~uint64_t{0});
    }
    return Magnitude(c.exponent, c.significand - 1);
}

// A 256-bit product, least significant limb first.
struct Wide {
    uint64_t w[4];
};

Wide Multiply(u128 a, u128 b) {
    const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
    const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
    const u128 p00 = static_cast<u128>(a0) * b0;
    const u128 p01 = static_cast<u128>(a0) * b1;
    const u128 p10 = static_cast<u128>(a1) * b0;
    const u128 p11 = static_cast<u128>(a1) * b1;
    const u128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    const u128 upper = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
    return Wide{{static_cast<uint64_t>(p00), static_cast<uint64_t>(middle),
                 static_cast<uint64_t>(upper), static_cast<uint64_t>(upper >> 64)}};
}

int BitLength(const Wide& x) {
    for (int i = 3; i >= 0; --i)
        if (x.w[i] != 0) return 64 * i + BitLength64(x.w[i]);
    return 0;
}

// 128 bits from bit `from` (0 <= from <= 128) upwards.
u128 Bits128(const Wide& x, int from) {
    const int limb = from / 64;
    const int bit = from % 64;
    auto limbAt = [&](int i) { return i < 4 ? x.w[i] : uint64_t{0}; };
    uint64_t lo = limbAt(limb);
    uint64_t hi = limbAt(limb + 1);
    if (bit != 0) {
        lo = (lo >> bit) | (hi << (64 - bit));
        hi = (hi >> bit) | (limbAt(limb + 2) << (64 - bit));
    }
    return (static_cast<u128>(hi) << 64) | lo;
}

bool AnyBitBelow(const Wide& x, int bits) {
    for (int i = 0; i < 4 && bits > 0; ++i, bits -= 64) {
        const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        if ((x.w[i] & mask) != 0) return true;
    }
    return false;
}

Extended Round(u128 mantissa, int64_t exponent2, bool sticky) {
    FpFlags flags;   // overflow gives infinity, which is the wanted result
    return RoundToExtended(false, static_cast<uint64_t>(mantissa >> 64),
                           static_cast<uint64_t>(mantissa), exponent2, sticky, flags);
}

// Beyond these the value is certainly infinite or below half the smallest
// subnormal (about 1.8e-4951): the largest finite value is about 1.19e4932.
bool BeyondRange(int32_t digitCount, int32_t exponent, bool& infinite) {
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

int DecimalDigitCount(u128 v) {
    int n = 0;
    while (v != 0) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

int CompareDecimalWithBinary(u128 digits, int32_t exponent, u128 binary, int32_t exponent2) {
    if (exponent >= 0) {
        // digits * 5^e * 2^e against binary * 2^exponent2
        BigInt left(digits);
        left.MulPow5(exponent);
        const int64_t leftBits = left.BitLength() + static_cast<int64_t>(exponent);
        const int64_t rightBits = BitLength128(binary) + static_cast<int64_t>(exponent2);
        if (leftBits != rightBits) return leftBits < rightBits ? -1 : 1;
        BigInt right(binary);
        const int32_t common = exponent < exponent2 ? exponent : exponent2;
        left.ShiftLeft(exponent - common);
        right.ShiftLeft(exponent2 - common);
        return Compare(left, right);
    }
    // digits against binary * 5^k * 2^(exponent2 + k), k = -exponent
    const int32_t k = -exponent;
    BigInt right(binary);
    right.MulPow5(k);
    const int64_t shift = static_cast<int64_t>(exponent2) + k;
    const int64_t leftBits = BitLength128(digits);
    const int64_t rightBits = right.BitLength() + shift;
    if (leftBits != rightBits) return leftBits < rightBits ? -1 : 1;
    BigInt left(digits);
    if (shift >= 0) {
        right.ShiftLeft(static_cast<int>(shift));
    } else {
        left.ShiftLeft(static_cast<int>(-shift));
    }
    return Compare(left, right);
}

Extended DecimalToExtendedExact(bool negative, u128 digits, int32_t exponent, Extended guess) {
    bool infinite = false;
    if (digits == 0) return Extended::Zero(negative);
    if (BeyondRange(DecimalDigitCount(digits), exponent, infinite))
        return infinite ? Extended::Infinity(negative) : Extended::Zero(negative);

    Extended c = guess.IsNaN() ? Extended::Zero() : WithSign(guess, false);
    if (c.IsZero()) c = Magnitude(0, 0);
    bool moved = false;
    // Upwards while the value lies above the halfway point to the next magnitude.
    while (!c.IsInfinity()) {
        const u128 half = (static_cast<u128>(c.significand) << 1) | 1;
        const int cmp = CompareDecimalWithBinary(digits, exponent, half, Exp2Of(c.exponent) - 1);
        if (cmp < 0) break;
        const Extended next = NextUp(c);
        if (cmp == 0) return WithSign((c.significand & 1) != 0 ? next : c, negative);
        c = next;
        moved = true;
    }
    if (moved) return WithSign(c, negative);
    // Downwards while the value lies below the halfway point to the next smaller one.
    while (!(c.exponent == 0 && c.significand == 0)) {
        const Extended below = NextDown(c);
        const u128 half = (static_cast<u128>(below.significand) << 1) | 1;
        const int cmp = CompareDecimalWithBinary(digits, exponent, half, Exp2Of(below.exponent) - 1);
        if (cmp > 0) break;
        if (cmp == 0) return WithSign((below.significand & 1) != 0 ? c : below, negative);
        c = below;
    }
    return WithSign(c, negative);
}

Extended DecimalToExtended(bool negative, u128 digits, int32_t digitCount, int32_t exponent) {
    if (digits == 0) return Extended::Zero(negative);
    bool infinite = false;
    if (BeyondRange(digitCount, exponent, infinite))
        return infinite ? Extended::Infinity(negative) : Extended::Zero(negative);

    if (exponent >= 0 && exponent < static_cast<int32_t>(kPow5Exact.size())) {
        // 10^e = 5^e * 2^e exactly: the product is exact and rounds once.
        const Wide product = Multiply(digits, kPow5Exact[exponent]);
        const int bits = BitLength(product);
        const int from = bits > 128 ? bits - 128 : 0;
        return WithSign(Round(Bits128(product, from), from + exponent, AnyBitBelow(product, from)),
                        negative);
    }

    // 10^e = 10^(32 j) * 5^r * 2^r with 0 <= r < 32.
    const int32_t block = exponent >= 0 ? exponent / kPow10BlockDigits
                                        : -((-exponent + kPow10BlockDigits - 1) / kPow10BlockDigits);
    const int32_t r = exponent - block * kPow10BlockDigits;
    const Pow10Block& entry = kPow10Blocks[static_cast<size_t>(block - kPow10MinBlock)];
    // The block's mantissa is below the real one by less than 3 units; times 5^r and
    // truncated to 128 bits, by less than 7.
    const Wide scaled = Multiply(entry.mantissa, kPow5Exact[r]);
    const int s = BitLength(scaled) - 128;
    const u128 power = Bits128(scaled, s);
    // digits * power is below the real product by less than 7 * digits, which is
    // less than 14 units once truncated to 128 bits: the value lies in [A, A + 15].
    const Wide product = Multiply(digits, power);
    const int z = BitLength(product) - 128;
    const u128 a = Bits128(product, z);
    const int64_t exponent2 = static_cast<int64_t>(z) + entry.exp2 + s + r;
    const Extended low = Round(a, exponent2, false);
    if (a <= kAllOnes128 - 15) {
        const Extended high = Round(a + 15, exponent2, false);
        if (low == high) return WithSign(low, negative);
    }
    return DecimalToExtendedExact(negative, digits, exponent, low);
}

}  // namespace wl::numtext_detail
