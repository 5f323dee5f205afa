#pragma once

// The 80-bit extended-precision format (sign, 15-bit exponent biased by 16383,
// 64-bit significand with an explicit leading bit), computed in software with
// integer arithmetic only, so that every result is the same on every compiler and
// processor and never depends on the floating-point environment.
//
// Rounding is always to nearest, ties to even. Exceptions are reported through
// FpFlags, which the operations only ever set; underflow and inexact results are
// not reported (tiny results become subnormal or zero).
//
// NaNs follow the x87 unit: an invalid operation gives the default NaN (the
// "indefinite"); a NaN operand comes out quieted (bit 62 set); of two NaN
// operands the one with the larger significand wins, the positive one when the
// significands are equal. A signalling NaN operand (bit 62 clear) sets `invalid`.
//
// Encodings that the operations never produce are read by their numeric value:
// significand x 2^(max(exponent, 1) - 16383 - 63). So a pseudo-denormal (exponent
// 0, bit 63 set) is the normal number it equals, and an unnormal (exponent
// nonzero, bit 63 clear) is normalised, a zero significand giving zero. With the
// exponent 0x7FFF, a value is an infinity when bits 0..62 are clear and a NaN
// otherwise, whatever bit 63 holds. Every result is in canonical form.
//
// The hot paths (normal operands and results) are inline below; the rare cases
// go to out-of-line functions in extended.cpp.

#include <bit>
#include <cstdint>
#include <cstring>

#include "arith/uint128.h"
#include "wl_assert.h"

namespace wl {

struct FpFlags {
    bool invalid = false;
    bool overflow = false;
    bool Any() const { return invalid || overflow; }
};

struct Extended {
    static constexpr int kBias = 16383;
    static constexpr uint16_t kMaxExponent = 0x7FFF;   // infinities and NaNs

    bool sign = false;           // true for negative values, -0 included
    uint16_t exponent = 0;       // biased exponent, 0 .. 0x7FFF
    uint64_t significand = 0;    // explicit leading bit (bit 63) for normal values

    // Exact conversions. A NaN double keeps its sign and payload (a signalling
    // NaN stays signalling; the operations then report it).
    static Extended FromCount(int32_t count);
    static Extended FromDouble(double value);

    static Extended Zero(bool negative = false);
    static Extended Infinity(bool negative = false);
    // The quiet NaN that an invalid operation produces (the x87 "indefinite").
    static Extended DefaultNaN();

    bool IsNaN() const;
    bool IsInfinity() const;
    bool IsZero() const;

    // Bitwise identity (distinguishes -0 from +0 and NaN payloads).
    friend bool operator==(const Extended&, const Extended&) = default;
};

// Each rounded to a 64-bit significand, to nearest, ties to even, with IEEE 754's
// signed-zero rules. 0 x inf and inf - inf set `invalid` and give the default NaN;
// results beyond the extended range set `overflow` and give an infinity.
Extended Multiply(const Extended& a, const Extended& b, FpFlags& flags);
Extended Add(const Extended& a, const Extended& b, FpFlags& flags);
// a / 100, rounded as a division by Extended::FromCount(100) is, without a general
// division.
Extended DivideBy100(const Extended& a, FpFlags& flags);

// Rounds to a double (nearest, ties to even, subnormal results allowed). A finite
// value beyond the double range sets `overflow` and gives an infinity; infinities
// and NaNs convert without a flag (except a signalling NaN, which sets `invalid`
// and comes out quieted; a NaN keeps its sign and the top 52 bits of its fraction).
double ToDouble(const Extended& a, FpFlags& flags);

// The ordered comparison a > b on doubles: a NaN operand sets `invalid`, and the
// result is then false.
bool GreaterThan(double a, double b, FpFlags& flags);

// The percent step of a double, x + (count x x) / 100, with the result and the flags of
//   ToDouble(Add(DivideBy100(Multiply(Extended::FromCount(count), X, flags), flags), X, flags), flags)
// for X = Extended::FromDouble(x): each operation rounded to the extended format, the
// sum to a double. The count is fixed when the step is made; what depends on it alone
// is worked out then. For a finite nonzero x and 1 <= |count| <= 2047 other than 100
// the three operations are fused into one pass over 64-bit words (see FusedStep for
// why it rounds as they do); every other case, and the rare results that the pass
// leaves (an overflow, a result below 2^-1074), go through the operations themselves.
class PercentStep {
public:
    explicit PercentStep(int32_t count);
    double operator()(double x, FpFlags& flags) const;

    // Whether x takes the fused pass (for the tests that compare the two): a finite
    // nonzero x with a count that allows it.
    bool Fused(double x) const;

private:
    // The fused pass for x = (-1)^sign m 2^(e - 1075), m in [2^52, 2^53).
    bool FusedStep(uint64_t sign, uint64_t m, int32_t e, double& result) const;

    Extended count_;
    bool fused_ = false;          // the count allows the fused pass
    bool subtract_ = false;       // the count is negative: the quotient is taken from x
    bool quotientLarger_ = false; // |count| > 100: the quotient outweighs x
    int32_t countBits_ = 0;       // b, the bit length of |count|
    int differenceShift_ = 0;     // k for a difference (see FusedStep)
    // r' = |count| x 2^(11 - b), in [2^10, 2^11), times C = 2^132 / 25 rounded up
    // (DivideBy100's reciprocal), in three words from the lowest; and the least
    // significand m of a double for which r' m >= 2^63.
    uint64_t scaledReciprocal0_ = 0;
    uint64_t scaledReciprocal1_ = 0;
    uint64_t scaledReciprocal2_ = 0;
    uint64_t productCarryAt_ = 0;
};

// Rounds the nonnegative binary value (high * 2^64 + low + s) * 2^exponent2 to the
// extended format with the given sign, where s is a positive amount below one
// unit of `low` when `sticky` is set and zero otherwise. Handles normalisation,
// extended subnormals, and overflow to infinity (which sets `overflow`).
// For the exact text conversions.
// `sticky` is exact when `high` is nonzero (the value has at least 65 significant
// bits, so s lies below the rounding position); when high and low are both zero
// the result is a zero with the sign, whatever `sticky` says.
Extended RoundToExtended(bool negative, uint64_t high, uint64_t low, int64_t exponent2,
                         bool sticky, FpFlags& flags);

// The neighbours of a nonnegative magnitude `a` in canonical form, for stepping
// through the representable values: the next larger one (infinity after the largest
// finite value; `a` is not infinite) and the next smaller one (the largest finite
// value below infinity; `a` is not zero). Subnormals and normals meet seamlessly.
Extended NextUp(const Extended& a);
Extended NextDown(const Extended& a);

// The power of two of the last significand bit for a finite value's exponent field:
// the magnitude is significand x 2^Exp2Of(exponent).
constexpr int32_t Exp2Of(uint16_t exponent) {
    return (exponent == 0 ? 1 : static_cast<int32_t>(exponent)) - Extended::kBias - 63;
}

// ---------------------------------------------------------------------------
// Inline definitions.

namespace arith_detail {

constexpr uint64_t kTop = uint64_t{1} << 63;
constexpr uint64_t kQuiet = uint64_t{1} << 62;

// The out-of-line parts (extended.cpp).
// They take their operands by value and deliver their results through memory, so
// that the inline paths keep values in registers as separate fields.
void RoundPackSlow(bool sign, int32_t exp, uint64_t sig, uint64_t extra, FpFlags& flags,
                   Extended& result);
void MultiplySlow(Extended a, Extended b, FpFlags& flags, Extended& result);
void AddSlow(Extended a, Extended b, FpFlags& flags, Extended& result);
void DivideBy100Slow(Extended a, FpFlags& flags, Extended& result);
double ToDoubleSlow(Extended a, FpFlags& flags);
double PercentStepSlow(Extended level, Extended count, FpFlags& flags);

#define WL_ARITH_HOT [[gnu::always_inline]] inline

// A finite nonzero value in canonical normal form: bit 63 set, exponent 1 .. 0x7FFE.
WL_ARITH_HOT bool IsNormal(const Extended& a) {
    return static_cast<uint16_t>(a.exponent - 1) < 0x7FFE && (a.significand & kTop) != 0;
}

// The steps that every operation is made of, each written once: a shift right that
// keeps what it drops as a sticky bit, the rounding decision, the rounding to a
// double, the two normalisations of a 128-bit result (by one bit, and by its
// leading zeros), and the rounding and packing into the format.

// v shifted right by `count` (any count), with bit 0 set when a nonzero bit was
// shifted out. The result rounds as the exact v / 2^count does to any position
// whose half lies above bit 0: the dropped part is less than one unit of bit 0, so
// setting bit 0 for it keeps the part below the rounding position below, at or
// above that half exactly when the exact part is, and nonzero when it is.
WL_ARITH_HOT u128 ShiftRightJam(u128 v, uint32_t count) {
    const uint64_t high = High64(v);
    const uint64_t low = Low64(v);
    // (x << (63 - c)) << 1 is x << (64 - c) for c in 1 .. 63 and zero for c = 0.
    if (count < 64) {
        const uint64_t lost = (low << (63 - count)) << 1;
        return MakeU128(high >> count,
                        (low >> count) | ((high << (63 - count)) << 1) | static_cast<uint64_t>(lost != 0));
    }
    if (count < 128) {
        const uint32_t c = count - 64;
        const uint64_t lost = ((high << (63 - c)) << 1) | low;
        return static_cast<uint64_t>((high >> c) | static_cast<uint64_t>(lost != 0));
    }
    return static_cast<uint64_t>((high | low) != 0);
}

// Whether a value kept to `keep` with the part `rest` below it rounds up, to nearest
// with ties to even, where `half` is half a unit of keep's last bit (and `rest` is
// below twice that): 1 or 0.
WL_ARITH_HOT uint64_t RoundsUp(uint64_t keep, uint64_t rest, uint64_t half) {
    // Without a branch on the (unpredictable) rounding direction.
    return (static_cast<uint64_t>(rest > half) | (static_cast<uint64_t>(rest == half) & keep)) & 1;
}

// The bits of the double nearest sig x 2^(de - 1023 - 63) without its sign, for a
// significand with bit 63 set and a biased double exponent de: true with
// `magnitude` set for a result in the double range down to de = -51, false for one
// that overflows or lies lower. A normal result keeps 53 bits, a subnormal one
// 52 + de: all of them down to the unit 2^-1074. The hidden bit of `keep` adds one
// to the exponent field, so a carry out of the significand moves the exponent up
// by itself; in a subnormal a carry to 2^52 is the smallest normal double.
WL_ARITH_HOT bool RoundPackDouble(int32_t de, uint64_t sig, uint64_t& magnitude) {
    if (static_cast<uint32_t>(de - 1) < 0x7FE) [[likely]] {
        const uint64_t keep = sig >> 11;
        magnitude = (static_cast<uint64_t>(de - 1) << 52) + keep + RoundsUp(keep, sig & 0x7FF, 0x400);
        return magnitude < (uint64_t{0x7FF} << 52);
    }
    if (de > 0 || de < -51) return false;
    const int shift = 12 - de;   // 12 .. 63
    const uint64_t keep = sig >> shift;
    magnitude = keep + RoundsUp(keep, sig & ((uint64_t{1} << shift) - 1), uint64_t{1} << (shift - 1));
    return true;
}

// A value (high, low) in [2^126, 2^128), shifted left by one bit unless bit 127 is
// set: `sig` its top 64 bits with bit 63 set, `extra` the 64 below them, and `carry`
// 1 when bit 127 was set (the exponent is then one higher). The one bit that a
// product or a quotient of two significands in [2^63, 2^64), or a sum of two at bit
// 126, can be away from bit 127; nothing is lost.
struct Normalised {
    uint64_t sig;
    uint64_t extra;
    uint64_t carry;
};

WL_ARITH_HOT Normalised NormaliseByOne(uint64_t high, uint64_t low) {
    // A choice that the compiler may make a branch, which the processor predicts
    // well: from hour to hour a level changes by the same factor, so the results of
    // its operations cross the bound seldom.
    const uint64_t carry = high >> 63;
    return Normalised{carry != 0 ? high : (high << 1) | (low >> 63), carry != 0 ? low : low << 1, carry};
}

// Rounds (sig + extra / 2^64) x 2^(exp - 16383 - 63), with bit 63 of sig set, to
// the format. `exp` may lie outside 1 .. 0x7FFE (subnormal results, overflow).
// Bits below `extra` that are not zero must be folded into its bit 0.
WL_ARITH_HOT Extended RoundPack(bool sign, int32_t exp, uint64_t sig, uint64_t extra, FpFlags& flags) {
    WL_ASSERT((sig & kTop) != 0);
    if (static_cast<uint32_t>(exp - 1) < 0x7FFE) [[likely]] {
        sig += RoundsUp(sig, extra, kTop);
        if (sig == 0) [[unlikely]] {
            sig = kTop;
            ++exp;
            if (exp == 0x7FFF) {
                Extended result;
                RoundPackSlow(sign, exp, sig, 0, flags, result);
                return result;
            }
        }
        return Extended{sign, static_cast<uint16_t>(exp), sig};
    }
    Extended result;
    RoundPackSlow(sign, exp, sig, extra, flags, result);
    return result;
}

// Rounds a nonzero v x 2^(exp - 16383 - 127), plus a positive amount below one
// unit of v's bit 0 when `sticky` is 1, as RoundPack rounds: `exp` is the exponent
// field that v would have with bit 127 leading. v is shifted left by its leading
// zeros, which loses nothing, and `sticky` goes into bit 0 of `extra`. That stands
// for the amount exactly when v has 65 significant bits or more: bit 0 of `extra`
// then lies at or below v's bit 0, 63 bits or more below the half of the rounding
// position. With fewer bits the amount may reach that half, and the bit says only
// that it is positive.
WL_ARITH_HOT Extended NormRoundPack(bool sign, int32_t exp, u128 v, uint64_t sticky, FpFlags& flags) {
    const uint64_t high = High64(v);
    const int lz = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(Low64(v));
    v <<= lz;
    return RoundPack(sign, exp - lz, High64(v), Low64(v) | sticky, flags);
}

}  // namespace arith_detail

inline Extended Extended::Zero(bool negative) { return Extended{negative, 0, 0}; }
inline Extended Extended::Infinity(bool negative) {
    return Extended{negative, kMaxExponent, arith_detail::kTop};
}
inline Extended Extended::DefaultNaN() {
    return Extended{true, kMaxExponent, arith_detail::kTop | arith_detail::kQuiet};
}

inline bool Extended::IsNaN() const {
    return exponent == kMaxExponent && (significand << 1) != 0;
}
inline bool Extended::IsInfinity() const {
    return exponent == kMaxExponent && (significand << 1) == 0;
}
inline bool Extended::IsZero() const { return exponent != kMaxExponent && significand == 0; }

WL_ARITH_HOT Extended Extended::FromCount(int32_t count) {
    if (count == 0) return Zero();
    const bool negative = count < 0;
    uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(count))
                                  : static_cast<uint64_t>(count);
    const int shift = std::countl_zero(magnitude);
    return Extended{negative, static_cast<uint16_t>(kBias + 63 - shift), magnitude << shift};
}

WL_ARITH_HOT Extended Extended::FromDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint32_t e = static_cast<uint32_t>(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (e - 1 < 0x7FE) [[likely]] {
        return Extended{negative, static_cast<uint16_t>(e - 1023 + kBias),
                        arith_detail::kTop | (fraction << 11)};
    }
    if (e == 0x7FF) return Extended{negative, kMaxExponent, arith_detail::kTop | (fraction << 11)};
    if (fraction == 0) return Zero(negative);
    // A double subnormal: fraction x 2^-1074, a normal extended value.
    const int shift = std::countl_zero(fraction);
    return Extended{negative, static_cast<uint16_t>(kBias - 1074 + 63 - shift), fraction << shift};
}

namespace arith_detail {

// The product of two finite nonzero values with bit 63 of both significands set;
// the exponents may lie outside the normal range (subnormal operands, unpacked).
WL_ARITH_HOT Extended MultiplyCore(bool sign, int32_t ea, uint64_t ma, int32_t eb, uint64_t mb,
                             FpFlags& flags) {
    WL_ASSERT((ma & kTop) != 0 && (mb & kTop) != 0);
    const u128 product = MulWide(ma, mb);   // in [2^126, 2^128)
    const Normalised n = NormaliseByOne(High64(product), Low64(product));
    return RoundPack(sign, ea + eb - Extended::kBias + static_cast<int32_t>(n.carry), n.sig, n.extra, flags);
}

// C = ceil(2^132 / 25) in two halves, the reciprocal that DivideBy100Core multiplies
// by (tests/verify/verify_divide_by_100.cpp checks it and the argument below).
inline constexpr uint64_t kReciprocal25High = 0xA3D70A3D70A3D70Au;
inline constexpr uint64_t kReciprocal25Low = 0x3D70A3D70A3D70A4u;

// a / 100 for a finite nonzero a with bit 63 of m set.
//
// With C = ceil(2^132 / 25) = 2^132 / 25 + c (0 < c < 1), T = floor(m C / 2^64) is
// floor(m 2^68 / 25) or one more, since m c / 2^64 < 1; it is exact when 25 divides
// m, the only case in which the quotient is exact. Otherwise the bits of m / 25 recur
// with a period of 20 and never hold a run of 20 equal bits, so the low bits of T,
// at least 59 below the rounding position (more for a subnormal result), decide the
// rounding as the exact quotient would: no tie, no representable value, and no
// boundary between them lies within one unit of T.
WL_ARITH_HOT Extended DivideBy100Core(bool sign, int32_t e, uint64_t m, FpFlags& flags) {
    WL_ASSERT((m & kTop) != 0);
    const u128 t = MulWide(m, kReciprocal25High) + High64(MulWide(m, kReciprocal25Low));
    // t lies in [2^126, 2^128); a / 100 = t x 2^(e - 16383 - 133).
    const Normalised n = NormaliseByOne(High64(t), Low64(t));
    return RoundPack(sign, e - 7 + static_cast<int32_t>(n.carry), n.sig, n.extra, flags);
}

// The sum of two finite nonzero values with bit 63 of both significands set.
WL_ARITH_HOT Extended AddCore(bool sa, int32_t ea, uint64_t ma, bool sb, int32_t eb, uint64_t mb,
                        FpFlags& flags) {
    WL_ASSERT((ma & kTop) != 0 && (mb & kTop) != 0);
    // Order by magnitude: |x| >= |y|.
    const bool aLarger = ea > eb || (ea == eb && ma >= mb);
    const bool xs = aLarger ? sa : sb;
    const int32_t xe = aLarger ? ea : eb;
    const uint64_t xm = aLarger ? ma : mb;
    const int32_t d = aLarger ? ea - eb : eb - ea;
    const uint64_t ym = aLarger ? mb : ma;
    // Both at bit 126 of 128 (63 guard bits below), y shifted right by d; bits that
    // fall off are folded into bit 0, far below the rounding position. Exact for
    // d <= 63, as ym has 63 zero bits below it.
    const u128 big = MakeU128(xm >> 1, xm << 63);
    const u128 small = ShiftRightJam(MakeU128(ym >> 1, ym << 63), static_cast<uint32_t>(d));
    if (sa == sb) {
        const u128 sum = big + small;   // in [2^126, 2^128)
        const Normalised n = NormaliseByOne(High64(sum), Low64(sum));
        return RoundPack(xs, xe + static_cast<int32_t>(n.carry), n.sig, n.extra, flags);
    }
    const u128 difference = big - small;
    if (difference == 0) return Extended::Zero(false);   // x - x = +0 when rounding to nearest
    // Its leading bit is 126 or 125, as bit 126 of big leads, unless d <= 1, where
    // nothing was folded.
    return NormRoundPack(xs, xe + 1, difference, 0, flags);
}

}  // namespace arith_detail

WL_ARITH_HOT Extended Multiply(const Extended& a, const Extended& b, FpFlags& flags) {
    using namespace arith_detail;
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return MultiplyCore(a.sign != b.sign, a.exponent, a.significand, b.exponent, b.significand,
                            flags);
    }
    Extended result;
    MultiplySlow(a, b, flags, result);
    return result;
}

WL_ARITH_HOT Extended DivideBy100(const Extended& a, FpFlags& flags) {
    using namespace arith_detail;
    if (IsNormal(a)) [[likely]] return DivideBy100Core(a.sign, a.exponent, a.significand, flags);
    Extended result;
    DivideBy100Slow(a, flags, result);
    return result;
}

WL_ARITH_HOT Extended Add(const Extended& a, const Extended& b, FpFlags& flags) {
    using namespace arith_detail;
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return AddCore(a.sign, a.exponent, a.significand, b.sign, b.exponent, b.significand, flags);
    }
    Extended result;
    AddSlow(a, b, flags, result);
    return result;
}

WL_ARITH_HOT double ToDouble(const Extended& a, FpFlags& flags) {
    using namespace arith_detail;
    uint64_t magnitude;
    if (IsNormal(a) && RoundPackDouble(int32_t{a.exponent} - Extended::kBias + 1023, a.significand, magnitude))
        [[likely]] {
        const uint64_t bits = (static_cast<uint64_t>(a.sign) << 63) | magnitude;
        double result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }
    return ToDoubleSlow(a, flags);
}

WL_ARITH_HOT bool GreaterThan(double a, double b, FpFlags& flags) {
    uint64_t ba;
    uint64_t bb;
    std::memcpy(&ba, &a, sizeof ba);
    std::memcpy(&bb, &b, sizeof bb);
    constexpr uint64_t kMagnitude = ~(uint64_t{1} << 63);
    constexpr uint64_t kInfinityBits = uint64_t{0x7FF} << 52;
    if ((ba & kMagnitude) > kInfinityBits || (bb & kMagnitude) > kInfinityBits) [[unlikely]] {
        flags.invalid = true;
        return false;
    }
    // The magnitude bits order the values of one sign; -0 and +0 both map to 0.
    const auto key = [](uint64_t bits) {
        const int64_t magnitude = static_cast<int64_t>(bits & kMagnitude);
        return (bits >> 63) != 0 ? -magnitude : magnitude;
    };
    return key(ba) > key(bb);
}

inline PercentStep::PercentStep(int32_t count) : count_(Extended::FromCount(count)) {
    const uint32_t r = count < 0 ? 0u - static_cast<uint32_t>(count) : static_cast<uint32_t>(count);
    fused_ = r >= 1 && r <= 2047 && r != 100;
    if (!fused_) return;
    subtract_ = count < 0;
    quotientLarger_ = r > 100;
    // The smaller of the operands over the larger is near r / 100 or 100 / r, so the
    // difference over the larger is near f = a / b: the least k with f >= 2^-k.
    const uint32_t a = quotientLarger_ ? r - 100 : 100 - r;
    const uint32_t b = quotientLarger_ ? r : 100;
    differenceShift_ = 1;
    while ((a << differenceShift_) < b) ++differenceShift_;
    countBits_ = 32 - std::countl_zero(r);
    const uint64_t scaled = uint64_t{r} << (11 - countBits_);
    const u128 low = MulWide(scaled, arith_detail::kReciprocal25Low);
    const u128 high = MulWide(scaled, arith_detail::kReciprocal25High);
    scaledReciprocal0_ = Low64(low);
    scaledReciprocal1_ = High64(low) + Low64(high);
    scaledReciprocal2_ = High64(high) + static_cast<uint64_t>(scaledReciprocal1_ < High64(low));
    productCarryAt_ = ((uint64_t{1} << 63) + scaled - 1) / scaled;
}

inline bool PercentStep::Fused(double x) const {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return fused_ && (bits << 1) != 0 && ((bits >> 52) & 0x7FF) != 0x7FF;
}

// The fused pass, for x = (-1)^s m 2^(e - 1075) with m in [2^52, 2^53) (a normal
// double, or a subnormal one normalised: e = 1 - shift down to -51, still far inside
// the extended range, as are the product and the quotient) and r = |count| in
// [1, 2047], r != 100, of bit length b.
//
// 1. The product r m is below 2^11 x 2^53 = 2^64, so Multiply rounds nothing. The
//    scaled count r' = r 2^(11 - b) makes A = r' m lie in [2^62, 2^64); the product's
//    normalised significand s1 is A or 2A, exactly.
// 2. The quotient is DivideBy100Core's computation on s1, T = floor(s1 C / 2^64)
//    normalised and rounded (its proof holds as it stands); T is computed as the
//    same integer floor(m (r' C) / 2^(63 + c1)), where c1 says whether A >= 2^63.
// 3. The quotient q is the exact r |x| / 100 rounded once (step 1 was exact), so
//    |q| / |x| lies within a factor 1 +- 2^-63 of r / 100: in (0.0099, 0.991) for
//    r <= 99 and in (1.0099, 20.48) for r >= 101. Of the two significands (bit 63
//    set) the larger value's exponent therefore exceeds the smaller one's by d in
//    0 .. 7 (0 .. 5 for r >= 101). With the larger at bit 126 of 128 and the other
//    shifted right by d, both are exact, so the sum or difference is the exact one,
//    as in Add's path for d <= 63, and it is rounded once to 64 bits as Add rounds
//    it. A difference D keeps the share 1 - rho of the larger operand B 2^63 (B the
//    larger significand, rho the smaller operand over the larger), where rho lies
//    within a factor 1 +- 2^-63 of r / 100 (r <= 99) or 100 / r (r >= 101); so
//    D / 2^126 = (B / 2^63)(1 - rho) lies in [f, 2f) but for a relative 2^-56 at
//    most, with f = (100 - r) / 100 or (r - 100) / r, above 0.0099. For the least k
//    with f >= 2^-k (1 .. 7) that is within [2^-k, 2^(2 - k)): shifted left by k,
//    the difference has its leading bit at 127 or 126. The slack cannot move it out:
//    f is a power of two only for r = 50, 75 and 200, whose quotients x / 2, 3x / 4
//    and 2x are exact (no slack), and every other f = a / b lies at least
//    1 / (2^7 b) > 2^-56 from one. The pass checks it all the same.
// 4. That sum is rounded to a double as ToDouble rounds it: to 53 bits for a normal
//    result, to the bits of a subnormal one.
// tests/verify/verify_percent_step.cpp checks the bounds of steps 1 to 3 for every
// count. Nothing in these steps raises a flag (ToDouble reports no underflow). Returns
// false, having set nothing, where a significand carries out of its 64 bits on
// rounding, or the result overflows or lies below 2^-1074: the operations themselves
// answer those. (Neither rounding carries for any count and level, as the same program
// shows; the two checks stay, as cheap as they are, for the bounds they rest on.)
WL_ARITH_HOT bool PercentStep::FusedStep(uint64_t sign, uint64_t m, int32_t e, double& result) const {
    using namespace arith_detail;
    // 1, 2. The quotient T = floor(s1 C / 2^64) of DivideBy100Core for the product's
    //    significand s1 = A 2^(1 - c1), c1 = [A >= 2^63], is floor(m K / 2^(63 + c1))
    //    with K = r' C: one product of m by a constant, and c1 read off m itself.
    //    The product's field is e + b + c1 + 15359 (its value r m 2^(e - 1075) is
    //    s1 2^(b + c1 - 12 + e - 1075)); the quotient rounded to q has the field
    //    e + b + c1 + c2 + 15352.
    const u128 p0 = MulWide(m, scaledReciprocal0_);
    const uint64_t w0 = Low64(p0);
    const uint64_t p0High = High64(p0);
    const u128 middle = MulWide(m, scaledReciprocal1_) + p0High;
    const uint64_t w1 = Low64(middle);
    const uint64_t w2 = High64(middle) + m * scaledReciprocal2_;
    // Here, as in NormaliseByOne, a choice that the compiler may make a branch,
    // which the processor predicts well: from hour to hour a level changes by the
    // same factor, so its significand crosses each bound seldom.
    const uint64_t c1 = static_cast<uint64_t>(m >= productCarryAt_);
    const uint64_t th = c1 != 0 ? w2 : (w2 << 1) | (w1 >> 63);
    const uint64_t tl = c1 != 0 ? w1 : (w1 << 1) | (w0 >> 63);
    const Normalised quotient = NormaliseByOne(th, tl);
    const uint64_t c2 = quotient.carry;
    const uint64_t q = quotient.sig + RoundsUp(quotient.sig, quotient.extra, kTop);
    if (q == 0) [[unlikely]] return false;
    // 3. The larger significand at bit 126, the smaller d bits below it. x's field is
    //    e + 15360, so the quotient's lies b + c1 + c2 - 8 above it.
    const uint64_t xm = m << 11;
    const int32_t above = countBits_ + static_cast<int32_t>(c1 + c2) - 8;
    const int32_t xField = e + 15360;
    const uint64_t big = quotientLarger_ ? q : xm;
    const uint64_t small = quotientLarger_ ? xm : q;
    const int d = quotientLarger_ ? above : -above;
    const int32_t bigField = quotientLarger_ ? xField + above : xField;
    WL_ASSERT(d >= 0 && d <= 7);
    const uint64_t bh = big >> 1;
    const uint64_t bl = big << 63;
    const uint64_t sh = small >> (d + 1);
    const uint64_t sl = small << (63 - d);
    Normalised sum;
    int32_t field;
    if (!subtract_) {
        const uint64_t lo = bl + sl;
        const uint64_t hi = bh + sh + static_cast<uint64_t>(lo < bl);
        sum = NormaliseByOne(hi, lo);
        field = bigField;
    } else {
        const uint64_t lo = bl - sl;
        const uint64_t hi = bh - sh - static_cast<uint64_t>(bl < sl);
        // Shifted left by k, the difference has its leading bit at 127 or 126 (see
        // above), then normalised as a sum is.
        const int k = differenceShift_;
        const uint64_t shiftedHi = (hi << k) | (lo >> (64 - k));
        const uint64_t shiftedLo = lo << k;
        if ((hi >> (64 - k)) != 0 || (shiftedHi >> 62) == 0) [[unlikely]] return false;
        sum = NormaliseByOne(shiftedHi, shiftedLo);
        field = bigField - k;
    }
    field += static_cast<int32_t>(sum.carry);
    const uint64_t sig = sum.sig + RoundsUp(sum.sig, sum.extra, kTop);
    if (sig == 0) [[unlikely]] return false;
    // 4. To a double, as ToDouble rounds it.
    uint64_t magnitude;
    if (!RoundPackDouble(field - Extended::kBias + 1023, sig, magnitude)) [[unlikely]] return false;
    const uint64_t out = ((sign ^ static_cast<uint64_t>(subtract_ && quotientLarger_)) << 63) | magnitude;
    std::memcpy(&result, &out, sizeof result);
    return true;
}

WL_ARITH_HOT double PercentStep::operator()(double x, FpFlags& flags) const {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t e = static_cast<uint32_t>(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (fused_) [[likely]] {
        double result;
        if (e - 1 < 0x7FE) [[likely]] {
            if (FusedStep(bits >> 63, fraction | (uint64_t{1} << 52), static_cast<int32_t>(e), result)) [[likely]] {
                return result;
            }
        } else if (e == 0 && fraction != 0) {
            // A subnormal level, fraction x 2^-1074, normalised as FromDouble does.
            const int shift = std::countl_zero(fraction) - 11;
            if (FusedStep(bits >> 63, fraction << shift, 1 - shift, result)) return result;
        }
    }
    return arith_detail::PercentStepSlow(Extended::FromDouble(x), count_, flags);
}

#undef WL_ARITH_HOT

}  // namespace wl
