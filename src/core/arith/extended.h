#pragma once

// The 80-bit extended-precision format (sign, 15-bit exponent biased by 16383,
// 64-bit significand with an explicit leading bit), computed in software with
// integer arithmetic only, so that every result is the same on every compiler and
// processor and never depends on the floating-point environment.
//
// Rounding is always to nearest, ties to even. Exceptions are reported through
// FpFlags, which the operations only ever set; underflow and inexact results are
// not reported (tiny results become subnormal or zero).

#include <cstdint>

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

    // Exact conversions.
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
// and NaNs convert without a flag.
double ToDouble(const Extended& a, FpFlags& flags);

// The ordered comparison a > b on doubles: a NaN operand sets `invalid`, and the
// result is then false.
bool GreaterThan(double a, double b, FpFlags& flags);

// Rounds the nonnegative binary value (high * 2^64 + low + s) * 2^exponent2 to the
// extended format with the given sign, where s is a positive amount below one
// unit of `low` when `sticky` is set and zero otherwise. Handles normalisation,
// extended subnormals, and overflow to infinity (which sets `overflow`).
// For the exact text conversions.
Extended RoundToExtended(bool negative, uint64_t high, uint64_t low, int64_t exponent2,
                         bool sticky, FpFlags& flags);

}  // namespace wl
