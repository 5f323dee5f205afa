#include "arith/extended.h"

#include <algorithm>
#include <bit>

namespace wl {

namespace arith_detail {
namespace {

enum class Kind { Zero, Finite, Infinity, NaN };

// A value by its numeric meaning: for Finite, significand with bit 63 set and an
// unbounded exponent, value = significand x 2^(exponent - 16383 - 63).
struct Unpacked {
    Kind kind;
    bool sign;
    int32_t exponent;
    uint64_t significand;
};

Unpacked Unpack(const Extended& a) {
    if (a.exponent == Extended::kMaxExponent) {
        return {(a.significand << 1) == 0 ? Kind::Infinity : Kind::NaN, a.sign, 0, 0};
    }
    if (a.significand == 0) return {Kind::Zero, a.sign, 0, 0};
    const int shift = std::countl_zero(a.significand);
    const int32_t e = std::max<int32_t>(a.exponent, 1);
    return {Kind::Finite, a.sign, e - shift, a.significand << shift};
}

bool IsSignalling(const Extended& a) { return a.IsNaN() && (a.significand & kQuiet) == 0; }

Extended Quieted(const Extended& a) {
    return Extended{a.sign, Extended::kMaxExponent, a.significand | kTop | kQuiet};
}

// The result for operands of which at least one is a NaN.
Extended PropagateNaN(const Extended& a, const Extended& b, FpFlags& flags) {
    if (IsSignalling(a) || IsSignalling(b)) flags.invalid = true;
    if (a.IsNaN() && b.IsNaN()) {
        if (a.significand != b.significand) {
            return Quieted(a.significand > b.significand ? a : b);
        }
        return Quieted(a.sign ? b : a);
    }
    return Quieted(a.IsNaN() ? a : b);
}

Extended PropagateNaN(const Extended& a, FpFlags& flags) {
    if (IsSignalling(a)) flags.invalid = true;
    return Quieted(a);
}

Extended InvalidOperation(FpFlags& flags) {
    flags.invalid = true;
    return Extended::DefaultNaN();
}

// A finite value in canonical form (exact).
Extended Canonical(const Unpacked& u, FpFlags& flags) {
    return RoundPack(u.sign, u.exponent, u.significand, 0, flags);
}

double DoubleFromBits(uint64_t bits) {
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

constexpr uint64_t kDoubleFraction = (uint64_t{1} << 52) - 1;

}  // namespace

namespace {

Extended RoundPackOutOfRange(bool sign, int32_t exp, uint64_t sig, uint64_t extra, FpFlags& flags) {
    if (exp >= Extended::kMaxExponent) {
        flags.overflow = true;
        return Extended::Infinity(sign);
    }
    if (exp >= 1) return RoundPack(sign, exp, sig, extra, flags);
    // Below the normal range: shift to the subnormal position (exponent field 0,
    // which scales like 1), folding what falls off into bit 0 of `extra`.
    const int64_t count = int64_t{1} - exp;
    const u128 shifted = ShiftRightJam(MakeU128(sig, extra), static_cast<uint32_t>(std::min<int64_t>(count, 128)));
    sig = High64(shifted) + RoundsUp(High64(shifted), Low64(shifted), kTop);
    // A carry into bit 63 makes the smallest normal number.
    return Extended{sign, static_cast<uint16_t>((sig & kTop) != 0 ? 1 : 0), sig};
}

}  // namespace

void RoundPackSlow(bool sign, int32_t exp, uint64_t sig, uint64_t extra, FpFlags& flags,
                   Extended& result) {
    result = RoundPackOutOfRange(sign, exp, sig, extra, flags);
}

namespace {

Extended Multiplied(Extended a, Extended b, FpFlags& flags) {
    if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b, flags);
    const Unpacked ua = Unpack(a);
    const Unpacked ub = Unpack(b);
    const bool sign = a.sign != b.sign;
    if (ua.kind == Kind::Infinity || ub.kind == Kind::Infinity) {
        if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) return InvalidOperation(flags);
        return Extended::Infinity(sign);
    }
    if (ua.kind == Kind::Zero || ub.kind == Kind::Zero) return Extended::Zero(sign);
    return MultiplyCore(sign, ua.exponent, ua.significand, ub.exponent, ub.significand, flags);
}

Extended Added(Extended a, Extended b, FpFlags& flags) {
    if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b, flags);
    const Unpacked ua = Unpack(a);
    const Unpacked ub = Unpack(b);
    if (ua.kind == Kind::Infinity) {
        if (ub.kind == Kind::Infinity && a.sign != b.sign) return InvalidOperation(flags);
        return Extended::Infinity(a.sign);
    }
    if (ub.kind == Kind::Infinity) return Extended::Infinity(b.sign);
    if (ua.kind == Kind::Zero) {
        if (ub.kind == Kind::Zero) return Extended::Zero(a.sign && b.sign);
        return Canonical(ub, flags);
    }
    if (ub.kind == Kind::Zero) return Canonical(ua, flags);
    return AddCore(ua.sign, ua.exponent, ua.significand, ub.sign, ub.exponent, ub.significand,
                   flags);
}

Extended DividedBy100(Extended a, FpFlags& flags) {
    const Unpacked u = Unpack(a);
    switch (u.kind) {
        case Kind::NaN: return PropagateNaN(a, flags);
        case Kind::Infinity: return Extended::Infinity(a.sign);
        case Kind::Zero: return Extended::Zero(a.sign);
        case Kind::Finite: break;
    }
    return DivideBy100Core(u.sign, u.exponent, u.significand, flags);
}

}  // namespace

void MultiplySlow(Extended a, Extended b, FpFlags& flags, Extended& result) {
    result = Multiplied(a, b, flags);
}

void AddSlow(Extended a, Extended b, FpFlags& flags, Extended& result) {
    result = Added(a, b, flags);
}

void DivideBy100Slow(Extended a, FpFlags& flags, Extended& result) {
    result = DividedBy100(a, flags);
}

double ToDoubleSlow(Extended a, FpFlags& flags) {
    const uint64_t signBit = static_cast<uint64_t>(a.sign) << 63;
    const Unpacked u = Unpack(a);
    switch (u.kind) {
        case Kind::NaN:
            if (IsSignalling(a)) flags.invalid = true;
            return DoubleFromBits(signBit | (uint64_t{0x7FF} << 52) |
                                  (((a.significand | kQuiet) >> 11) & kDoubleFraction));
        case Kind::Infinity: return DoubleFromBits(signBit | (uint64_t{0x7FF} << 52));
        case Kind::Zero: return DoubleFromBits(signBit);
        case Kind::Finite: break;
    }
    const int32_t e = u.exponent - Extended::kBias + 1023;   // biased double exponent
    uint64_t magnitude;
    if (RoundPackDouble(e, u.significand, magnitude)) return DoubleFromBits(signBit | magnitude);
    if (e >= 1) {
        flags.overflow = true;
        return DoubleFromBits(signBit | (uint64_t{0x7FF} << 52));
    }
    // Below the smallest subnormal, 2^-1074: for e = -52 the value lies in
    // [2^-1075, 2^-1074) and rounds up to it unless it is the tie; lower, to zero.
    return DoubleFromBits(signBit | (e == -52 ? RoundsUp(0, u.significand, kTop) : 0));
}

double PercentStepSlow(Extended level, Extended count, FpFlags& flags) {
    return ToDouble(Add(DivideBy100(Multiply(count, level, flags), flags), level, flags), flags);
}

}  // namespace arith_detail

Extended RoundToExtended(bool negative, uint64_t high, uint64_t low, int64_t exponent2,
                         bool sticky, FpFlags& flags) {
    if (high == 0 && low == 0) return Extended::Zero(negative);
    // The exponent field with bit 127 leading, held where the result is certainly
    // zero or infinite: a field below -128 rounds to zero, one of 0x7FFF or more
    // overflows.
    const int64_t exp = exponent2 + 127 + Extended::kBias;
    const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(exp, -1000, 0x10000));
    return arith_detail::NormRoundPack(negative, clamped, MakeU128(high, low), sticky ? 1 : 0, flags);
}

Extended NextUp(const Extended& a) {
    using arith_detail::kTop;
    WL_ASSERT(!a.sign && a.exponent < Extended::kMaxExponent);
    if (a.significand == ~uint64_t{0}) {
        // Exponent 0x7FFF with the top bit after the largest finite value: infinity.
        return Extended{false, static_cast<uint16_t>(a.exponent + 1), kTop};
    }
    const uint64_t sig = a.significand + 1;
    // A subnormal that reaches the top bit is the smallest normal value.
    return Extended{false, static_cast<uint16_t>(a.exponent == 0 && sig == kTop ? 1 : a.exponent), sig};
}

Extended NextDown(const Extended& a) {
    using arith_detail::kTop;
    WL_ASSERT(!a.sign && !a.IsNaN() && !a.IsZero());
    if (a.exponent == Extended::kMaxExponent) return Extended{false, Extended::kMaxExponent - 1, ~uint64_t{0}};
    if (a.exponent >= 1 && a.significand == kTop) {
        if (a.exponent == 1) return Extended{false, 0, kTop - 1};
        return Extended{false, static_cast<uint16_t>(a.exponent - 1), ~uint64_t{0}};
    }
    return Extended{false, a.exponent, a.significand - 1};
}

}  // namespace wl
