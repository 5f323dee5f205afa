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

#include <cstdint>
#include <cstring>

namespace wl {

struct FpFlags {
    bool invalid = false;
    bool overflow = false;
    bool divideByZero = false;
    bool Any() const { return invalid || overflow || divideByZero; }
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
// signed-zero rules. 0 x inf, inf - inf, 0 / 0, inf / inf set `invalid` and give the
// default NaN; x / 0 sets `divideByZero`; results beyond the extended range set
// `overflow` and give an infinity.
Extended Multiply(const Extended& a, const Extended& b, FpFlags& flags);
Extended Divide(const Extended& a, const Extended& b, FpFlags& flags);
Extended Add(const Extended& a, const Extended& b, FpFlags& flags);
// The same result as Divide(a, Extended::FromCount(100)), without a general division.
Extended DivideBy100(const Extended& a, FpFlags& flags);

// Rounds to a double (nearest, ties to even, subnormal results allowed). A finite
// value beyond the double range sets `overflow` and gives an infinity; infinities
// and NaNs convert without a flag (except a signalling NaN, which sets `invalid`
// and comes out quieted; a NaN keeps its sign and the top 52 bits of its fraction).
double ToDouble(const Extended& a, FpFlags& flags);

// The ordered comparison a > b on doubles: a NaN operand sets `invalid`, and the
// result is then false.
bool GreaterThan(double a, double b, FpFlags& flags);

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

// ---------------------------------------------------------------------------
// Inline definitions.

namespace arith_detail {

__extension__ typedef unsigned __int128 u128;

constexpr uint64_t kTop = uint64_t{1} << 63;
constexpr uint64_t kQuiet = uint64_t{1} << 62;

// The out-of-line parts (extended.cpp).
Extended RoundPackSlow(bool sign, int32_t exp, uint64_t sig, uint64_t extra, FpFlags& flags);
Extended MultiplySlow(const Extended& a, const Extended& b, FpFlags& flags);
Extended AddSlow(const Extended& a, const Extended& b, FpFlags& flags);
Extended DivideBy100Slow(const Extended& a, FpFlags& flags);
double ToDoubleSlow(const Extended& a, FpFlags& flags);

// A finite nonzero value in canonical normal form: bit 63 set, exponent 1 .. 0x7FFE.
inline bool IsNormal(const Extended& a) {
    return static_cast<uint16_t>(a.exponent - 1) < 0x7FFE && (a.significand & kTop) != 0;
}

// Rounds (sig + extra / 2^64) x 2^(exp - 16383 - 63), with bit 63 of sig set, to
// the format. `exp` may lie outside 1 .. 0x7FFE (subnormal results, overflow).
// Bits below `extra` that are not zero must be folded into its bit 0.
inline Extended RoundPack(bool sign, int32_t exp, uint64_t sig, uint64_t extra, FpFlags& flags) {
    if (exp >= 1 && exp < 0x7FFF) [[likely]] {
        if (extra > kTop || (extra == kTop && (sig & 1) != 0)) {
            ++sig;
            if (sig == 0) {
                sig = kTop;
                ++exp;
                if (exp == 0x7FFF) return RoundPackSlow(sign, exp, sig, 0, flags);
            }
        }
        return Extended{sign, static_cast<uint16_t>(exp), sig};
    }
    return RoundPackSlow(sign, exp, sig, extra, flags);
}

inline int CountLeadingZeros(uint64_t x) { return __builtin_clzll(x); }   // x != 0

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

inline Extended Extended::FromCount(int32_t count) {
    if (count == 0) return Zero();
    const bool negative = count < 0;
    uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(count))
                                  : static_cast<uint64_t>(count);
    const int shift = arith_detail::CountLeadingZeros(magnitude);
    return Extended{negative, static_cast<uint16_t>(kBias + 63 - shift), magnitude << shift};
}

inline Extended Extended::FromDouble(double value) {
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
    const int shift = arith_detail::CountLeadingZeros(fraction);
    return Extended{negative, static_cast<uint16_t>(kBias - 1074 + 63 - shift), fraction << shift};
}

namespace arith_detail {

// The product of two finite nonzero values with bit 63 of both significands set;
// the exponents may lie outside the normal range (subnormal operands, unpacked).
inline Extended MultiplyCore(bool sign, int32_t ea, uint64_t ma, int32_t eb, uint64_t mb,
                             FpFlags& flags) {
    const u128 product = static_cast<u128>(ma) * mb;
    int32_t exp = ea + eb - Extended::kBias;
    uint64_t sig = static_cast<uint64_t>(product >> 64);
    uint64_t extra = static_cast<uint64_t>(product);
    if ((sig & kTop) != 0) {
        ++exp;
    } else {
        sig = (sig << 1) | (extra >> 63);
        extra <<= 1;
    }
    return RoundPack(sign, exp, sig, extra, flags);
}

// a / 100 for a finite nonzero a with bit 63 of m set.
inline Extended DivideBy100Core(bool sign, int32_t e, uint64_t m, FpFlags& flags) {
    // a / 100 = (a / 25) / 4. With m = 25 q + r: m x 2^64 / 25 = q x 2^64 +
    // floor(r x 2^64 / 25) + a fraction that is nonzero exactly when r is.
    static constexpr uint64_t kFraction[25] = {
        0x0000000000000000u, 0x0A3D70A3D70A3D70u, 0x147AE147AE147AE1u, 0x1EB851EB851EB851u,
        0x28F5C28F5C28F5C2u, 0x3333333333333333u, 0x3D70A3D70A3D70A3u, 0x47AE147AE147AE14u,
        0x51EB851EB851EB85u, 0x5C28F5C28F5C28F5u, 0x6666666666666666u, 0x70A3D70A3D70A3D7u,
        0x7AE147AE147AE147u, 0x851EB851EB851EB8u, 0x8F5C28F5C28F5C28u, 0x9999999999999999u,
        0xA3D70A3D70A3D70Au, 0xAE147AE147AE147Au, 0xB851EB851EB851EBu, 0xC28F5C28F5C28F5Cu,
        0xCCCCCCCCCCCCCCCCu, 0xD70A3D70A3D70A3Du, 0xE147AE147AE147AEu, 0xEB851EB851EB851Eu,
        0xF5C28F5C28F5C28Fu,
    };
    const uint64_t q = m / 25;
    const uint64_t r = m - q * 25;
    // q lies in [2^63 / 25, 2^64 / 25): 59 or 60 bits, so the shift is 4 or 5.
    const int shift = CountLeadingZeros(q);
    const uint64_t fraction = kFraction[r];
    const uint64_t sig = (q << shift) | (fraction >> (64 - shift));
    const uint64_t extra = (fraction << shift) | (r != 0 ? 1u : 0u);
    return RoundPack(sign, e - 2 - shift, sig, extra, flags);
}

// The sum of two finite nonzero values with bit 63 of both significands set.
inline Extended AddCore(bool sa, int32_t ea, uint64_t ma, bool sb, int32_t eb, uint64_t mb,
                        FpFlags& flags) {
    // Order by magnitude: |x| >= |y|.
    const bool aLarger = ea > eb || (ea == eb && ma >= mb);
    const bool xs = aLarger ? sa : sb;
    const int32_t xe = aLarger ? ea : eb;
    const uint64_t xm = aLarger ? ma : mb;
    const int32_t d = aLarger ? ea - eb : eb - ea;
    const uint64_t ym = aLarger ? mb : ma;
    const u128 big = static_cast<u128>(xm) << 63;   // bit 126 leads
    u128 small = static_cast<u128>(ym) << 63;
    if (d != 0) {
        if (d < 127) {
            // Bits shifted out are folded into bit 0, far below the rounding position.
            const bool lost = (small << (128 - d)) != 0;
            small = (small >> d) | (lost ? 1u : 0u);
        } else {
            small = 1;
        }
    }
    int32_t exp = xe;
    u128 sum;
    if (sa == sb) {
        sum = big + small;   // below 2^128
        if ((sum >> 127) != 0) {
            ++exp;
        } else {
            sum <<= 1;
        }
    } else {
        sum = big - small;
        if (sum == 0) return Extended::Zero(false);   // x - x = +0 when rounding to nearest
        const uint64_t high = static_cast<uint64_t>(sum >> 64);
        const int lz = high != 0 ? CountLeadingZeros(high)
                                 : 64 + CountLeadingZeros(static_cast<uint64_t>(sum));
        // lz >= 1, since bit 126 of big leads; lz <= 2 unless d <= 1, where nothing was folded.
        sum <<= lz;
        exp -= lz - 1;
    }
    return RoundPack(xs, exp, static_cast<uint64_t>(sum >> 64), static_cast<uint64_t>(sum), flags);
}

}  // namespace arith_detail

inline Extended Multiply(const Extended& a, const Extended& b, FpFlags& flags) {
    using namespace arith_detail;
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return MultiplyCore(a.sign != b.sign, a.exponent, a.significand, b.exponent, b.significand,
                            flags);
    }
    return MultiplySlow(a, b, flags);
}

inline Extended DivideBy100(const Extended& a, FpFlags& flags) {
    using namespace arith_detail;
    if (IsNormal(a)) [[likely]] return DivideBy100Core(a.sign, a.exponent, a.significand, flags);
    return DivideBy100Slow(a, flags);
}

inline Extended Add(const Extended& a, const Extended& b, FpFlags& flags) {
    using namespace arith_detail;
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return AddCore(a.sign, a.exponent, a.significand, b.sign, b.exponent, b.significand, flags);
    }
    return AddSlow(a, b, flags);
}

inline double ToDouble(const Extended& a, FpFlags& flags) {
    using namespace arith_detail;
    if (IsNormal(a)) {
        const int32_t e = int32_t{a.exponent} - Extended::kBias + 1023;
        if (e >= 1 && e < 0x7FF) [[likely]] {
            uint64_t keep = a.significand >> 11;   // 53 bits
            const uint64_t rest = a.significand & 0x7FF;
            uint64_t biased = static_cast<uint64_t>(e);
            if (rest > 0x400 || (rest == 0x400 && (keep & 1) != 0)) {
                ++keep;
                if (keep == (uint64_t{1} << 53)) {
                    keep >>= 1;
                    ++biased;
                }
            }
            if (biased < 0x7FF) [[likely]] {
                const uint64_t bits = (static_cast<uint64_t>(a.sign) << 63) | (biased << 52) |
                                      (keep & ((uint64_t{1} << 52) - 1));
                double result;
                std::memcpy(&result, &bits, sizeof result);
                return result;
            }
        }
    }
    return ToDoubleSlow(a, flags);
}

}  // namespace wl
