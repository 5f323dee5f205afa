#include "numtext/decimal_to_binary.h"

namespace wl::numtext_detail {

namespace {

Extended WithSign(Extended e, bool negative) {
    e.sign = negative;
    return e;
}

Extended Round(u128 mantissa, int64_t exponent2, bool sticky) {
    FpFlags flags;   // overflow gives infinity, which is the wanted result
    return RoundToExtended(false, static_cast<uint64_t>(mantissa >> 64),
                           static_cast<uint64_t>(mantissa), exponent2, sticky, flags);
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

namespace {

// M * 10^E with its big factor worked out once, for comparisons with binary values
// H * 2^f: for E >= 0 the integer M * 5^E, for E < 0 the divisor 5^-E.
class ExactDecimal {
public:
    ExactDecimal(u128 digits, int32_t exponent)
        : digits_(digits), exponent_(exponent), big_(Pow5(exponent >= 0 ? exponent : -exponent)) {
        if (exponent >= 0) big_.Mul128(digits);
    }

    // -1, 0 or 1 as M * 10^E is below, equal to or above binary * 2^exponent2.
    int CompareWith(u128 binary, int32_t exponent2) const {
        if (exponent_ >= 0) {
            // M * 5^E * 2^E against H * 2^f
            const int64_t leftBits = big_.BitLength() + static_cast<int64_t>(exponent_);
            const int64_t rightBits = BitLength128(binary) + static_cast<int64_t>(exponent2);
            if (leftBits != rightBits) return leftBits < rightBits ? -1 : 1;
            // Equal lengths: the shifts below keep both within that length.
            const int32_t common = exponent_ < exponent2 ? exponent_ : exponent2;
            BigInt left = big_;
            left.ShiftLeft(exponent_ - common);
            BigInt right(binary);
            right.ShiftLeft(exponent2 - common);
            return Compare(left, right);
        }
        // M against H * 5^k * 2^(f + k), k = -E
        const int64_t shift = static_cast<int64_t>(exponent2) - exponent_;
        const int64_t leftBits = BitLength128(digits_);
        const int64_t rightBits =
            big_.BitLength() + BitLength128(binary) + shift;   // the product's length, or one more
        if (leftBits < rightBits - 1) return -1;
        if (leftBits > rightBits) return 1;
        BigInt right = big_;
        right.Mul128(binary);
        BigInt left(digits_);
        if (shift >= 0) {
            right.ShiftLeft(static_cast<int>(shift));
        } else {
            left.ShiftLeft(static_cast<int>(-shift));
        }
        return Compare(left, right);
    }

private:
    u128 digits_;
    int32_t exponent_;
    BigInt big_;
};

}  // namespace

int CompareDecimalWithBinary(u128 digits, int32_t exponent, u128 binary, int32_t exponent2) {
    if (digits == 0) return binary == 0 ? 0 : -1;
    if (binary == 0) return 1;
    return ExactDecimal(digits, exponent).CompareWith(binary, exponent2);
}

Extended DecimalToExtendedExact(bool negative, u128 digits, int32_t exponent, Extended guess) {
    bool infinite = false;
    if (digits == 0) return Extended::Zero(negative);
    if (binary_detail::BeyondRange(DecimalDigitCount(digits), exponent, infinite))
        return infinite ? Extended::Infinity(negative) : Extended::Zero(negative);

    const ExactDecimal value(digits, exponent);
    Extended c = guess.IsNaN() ? Extended::Zero() : WithSign(guess, false);
    if (c.IsZero()) c = Extended::Zero();
    bool moved = false;
    // Upwards while the value lies above the halfway point to the next magnitude.
    while (!c.IsInfinity()) {
        const u128 half = (static_cast<u128>(c.significand) << 1) | 1;
        const int cmp = value.CompareWith(half, Exp2Of(c.exponent) - 1);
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
        const int cmp = value.CompareWith(half, Exp2Of(below.exponent) - 1);
        if (cmp > 0) break;
        if (cmp == 0) return WithSign((below.significand & 1) != 0 ? c : below, negative);
        c = below;
    }
    return WithSign(c, negative);
}

Extended DecimalToExtendedNear(bool negative, u128 digits, int32_t exponent, u128 a, int64_t exponent2) {
    // Both ends of [A, A + 15] alike: every value between rounds the same way.
    const Extended low = Round(a, exponent2, false);
    constexpr u128 kAllOnes128 = ~static_cast<u128>(0);
    if (a <= kAllOnes128 - 15) {
        const Extended high = Round(a + 15, exponent2, false);
        if (low == high) return WithSign(low, negative);
    }
    return DecimalToExtendedExact(negative, digits, exponent, low);
}

}  // namespace wl::numtext_detail
