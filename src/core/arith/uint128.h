#pragma once

// The unsigned 128-bit integer of the arithmetic and the number conversions: `u128`.
//
// Where the compiler has `unsigned __int128` (GCC and Clang on 64-bit targets) `u128`
// is that type; elsewhere (32-bit targets, MSVC), or when WATERLEVEL_PORTABLE_U128 is
// defined, it is PortableU128 below, two 64-bit halves with the same operators, so
// that one text of the arithmetic serves both. Both are usable in constant
// expressions: the power-of-ten tables are built by the compiler.
//
// Arithmetic is modulo 2^128 as for any unsigned type. Shift counts lie in 0 .. 127;
// a division by zero is the caller's fault on both paths.
//
// The helpers at the end (MulWide, High64, Low64, MakeU128) say what the
// hot paths need in the words that the portable type does fastest: a 64 x 64-bit
// product must not go through a full 128 x 128-bit multiplication.

#include <bit>
#include <compare>
#include <cstdint>
#include <type_traits>

#include "wl_assert.h"

namespace wl {

namespace u128_detail {

// The full product of two 64-bit values as {high, low}, from 32-bit halves.
struct Halves {
    uint64_t high;
    uint64_t low;
};

constexpr Halves MultiplyHalves(uint64_t a, uint64_t b) {
    constexpr uint64_t kMask = 0xFFFFFFFFu;
    const uint64_t a0 = a & kMask, a1 = a >> 32;
    const uint64_t b0 = b & kMask, b1 = b >> 32;
    const uint64_t p00 = a0 * b0;
    const uint64_t p01 = a0 * b1;
    const uint64_t p10 = a1 * b0;
    const uint64_t p11 = a1 * b1;
    // Below 3 x 2^32: no carry is lost.
    const uint64_t middle = (p00 >> 32) + (p01 & kMask) + (p10 & kMask);
    return Halves{p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kMask)};
}

// (high * 2^64 + low) / divisor for high < divisor, which keeps the quotient within
// 64 bits; the remainder goes to `remainder`. Long division in base 2^32 with the
// divisor normalised (its top bit set), so that each estimated quotient digit is at
// most two too large.
constexpr uint64_t DivideHalves(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
    WL_ASSERT(high < divisor);
    constexpr uint64_t kBase = uint64_t{1} << 32;
    constexpr uint64_t kMask = kBase - 1;
    const int s = std::countl_zero(divisor);
    const uint64_t v = divisor << s;
    const uint64_t v1 = v >> 32;
    const uint64_t v0 = v & kMask;
    const uint64_t u32 = s == 0 ? high : (high << s) | (low >> (64 - s));
    const uint64_t u10 = low << s;
    const uint64_t u1 = u10 >> 32;
    const uint64_t u0 = u10 & kMask;

    // One quotient digit of (top * 2^32 + next) / v, where top < v.
    const auto digit = [&](uint64_t top, uint64_t next) {
        uint64_t q = top / v1;
        uint64_t r = top - q * v1;
        while (q >= kBase || q * v0 > ((r << 32) | next)) {
            --q;
            r += v1;
            if (r >= kBase) break;
        }
        return q;
    };
    const uint64_t q1 = digit(u32, u1);
    const uint64_t u21 = (u32 << 32) + u1 - q1 * v;   // the partial remainder, below v
    const uint64_t q0 = digit(u21, u0);
    remainder = ((u21 << 32) + u0 - q0 * v) >> s;
    return (q1 << 32) | q0;
}

// The high half of an integer's value as a 128-bit one: all ones for a negative one.
template <typename T>
constexpr uint64_t SignExtension(T value) {
    if constexpr (std::is_signed_v<T>) {
        return value < 0 ? ~uint64_t{0} : 0;
    } else {
        static_cast<void>(value);
        return 0;
    }
}

}  // namespace u128_detail

// Two 64-bit halves with the operators of an unsigned integer type. Conversions
// from the integer types are implicit (a negative value wraps modulo 2^128, as it
// does for unsigned __int128); conversions back are explicit and keep the low bits.
class PortableU128 {
public:
    constexpr PortableU128() = default;
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr PortableU128(T value)   // NOLINT: implicit like an integer promotion
        : low_(static_cast<uint64_t>(value)), high_(u128_detail::SignExtension(value)) {}

    static constexpr PortableU128 FromHalves(uint64_t high, uint64_t low) {
        PortableU128 r;
        r.high_ = high;
        r.low_ = low;
        return r;
    }

    constexpr uint64_t High() const { return high_; }
    constexpr uint64_t Low() const { return low_; }

    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    constexpr explicit operator T() const {
        if constexpr (std::is_same_v<T, bool>) {
            return (high_ | low_) != 0;
        } else {
            return static_cast<T>(low_);
        }
    }

    friend constexpr bool operator==(const PortableU128&, const PortableU128&) = default;
    friend constexpr std::strong_ordering operator<=>(const PortableU128& a, const PortableU128& b) {
        if (a.high_ != b.high_) return a.high_ <=> b.high_;
        return a.low_ <=> b.low_;
    }

    friend constexpr PortableU128 operator+(const PortableU128& a, const PortableU128& b) {
        const uint64_t low = a.low_ + b.low_;
        return FromHalves(a.high_ + b.high_ + static_cast<uint64_t>(low < a.low_), low);
    }
    friend constexpr PortableU128 operator-(const PortableU128& a, const PortableU128& b) {
        return FromHalves(a.high_ - b.high_ - static_cast<uint64_t>(a.low_ < b.low_), a.low_ - b.low_);
    }
    friend constexpr PortableU128 operator*(const PortableU128& a, const PortableU128& b) {
        const u128_detail::Halves p = u128_detail::MultiplyHalves(a.low_, b.low_);
        return FromHalves(p.high + a.low_ * b.high_ + a.high_ * b.low_, p.low);
    }
    friend constexpr PortableU128 operator/(const PortableU128& a, const PortableU128& b) {
        PortableU128 remainder;
        return Divide(a, b, remainder);
    }
    friend constexpr PortableU128 operator%(const PortableU128& a, const PortableU128& b) {
        PortableU128 remainder;
        Divide(a, b, remainder);
        return remainder;
    }

    friend constexpr PortableU128 operator&(const PortableU128& a, const PortableU128& b) {
        return FromHalves(a.high_ & b.high_, a.low_ & b.low_);
    }
    friend constexpr PortableU128 operator|(const PortableU128& a, const PortableU128& b) {
        return FromHalves(a.high_ | b.high_, a.low_ | b.low_);
    }
    friend constexpr PortableU128 operator^(const PortableU128& a, const PortableU128& b) {
        return FromHalves(a.high_ ^ b.high_, a.low_ ^ b.low_);
    }
    constexpr PortableU128 operator~() const { return FromHalves(~high_, ~low_); }
    constexpr PortableU128 operator-() const { return PortableU128() - *this; }
    constexpr bool operator!() const { return (high_ | low_) == 0; }

    // 0 <= n < 128.
    friend constexpr PortableU128 operator<<(const PortableU128& a, int n) {
        WL_ASSERT(n >= 0 && n < 128);
        if (n == 0) return a;
        if (n >= 64) return FromHalves(a.low_ << (n - 64), 0);
        return FromHalves((a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n);
    }
    friend constexpr PortableU128 operator>>(const PortableU128& a, int n) {
        WL_ASSERT(n >= 0 && n < 128);
        if (n == 0) return a;
        if (n >= 64) return FromHalves(0, a.high_ >> (n - 64));
        return FromHalves(a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n)));
    }

    constexpr PortableU128& operator+=(const PortableU128& b) { return *this = *this + b; }
    constexpr PortableU128& operator-=(const PortableU128& b) { return *this = *this - b; }
    constexpr PortableU128& operator*=(const PortableU128& b) { return *this = *this * b; }
    constexpr PortableU128& operator/=(const PortableU128& b) { return *this = *this / b; }
    constexpr PortableU128& operator%=(const PortableU128& b) { return *this = *this % b; }
    constexpr PortableU128& operator&=(const PortableU128& b) { return *this = *this & b; }
    constexpr PortableU128& operator|=(const PortableU128& b) { return *this = *this | b; }
    constexpr PortableU128& operator^=(const PortableU128& b) { return *this = *this ^ b; }
    constexpr PortableU128& operator<<=(int n) { return *this = *this << n; }
    constexpr PortableU128& operator>>=(int n) { return *this = *this >> n; }
    constexpr PortableU128& operator++() { return *this = *this + 1; }
    constexpr PortableU128& operator--() { return *this = *this - 1; }
    constexpr PortableU128 operator++(int) {
        const PortableU128 old = *this;
        ++*this;
        return old;
    }
    constexpr PortableU128 operator--(int) {
        const PortableU128 old = *this;
        --*this;
        return old;
    }

private:
    // a / b with the remainder; b != 0.
    static constexpr PortableU128 Divide(const PortableU128& a, const PortableU128& b, PortableU128& remainder) {
        WL_ASSERT(b != PortableU128());
        if (b.high_ == 0) {
            // Two 128 / 64-bit steps: the high half, then the remainder with the low half.
            const uint64_t qHigh = a.high_ / b.low_;
            uint64_t r = 0;
            const uint64_t qLow = u128_detail::DivideHalves(a.high_ % b.low_, a.low_, b.low_, r);
            remainder = FromHalves(0, r);
            return FromHalves(qHigh, qLow);
        }
        // A divisor of 65 bits or more: the quotient has at most 64 bits. Shift and
        // subtract from the divisor's leading bit aligned with the dividend's.
        if (a < b) {
            remainder = a;
            return PortableU128();
        }
        const int shift = std::countl_zero(b.high_) - std::countl_zero(a.high_);
        PortableU128 d = b << shift;
        PortableU128 r = a;
        uint64_t q = 0;
        for (int i = shift; i >= 0; --i) {
            q <<= 1;
            if (r >= d) {
                r -= d;
                q |= 1;
            }
            d >>= 1;
        }
        remainder = r;
        return FromHalves(0, q);
    }

    // Low half first, as the bytes of a little-endian integer; nothing relies on it.
    uint64_t low_ = 0;
    uint64_t high_ = 0;
};

#if defined(__SIZEOF_INT128__) && !defined(WATERLEVEL_PORTABLE_U128)
#define WATERLEVEL_NATIVE_U128 1
__extension__ typedef unsigned __int128 u128;
#else
using u128 = PortableU128;
#endif

// The halves of a value, and a value from its halves.
constexpr uint64_t High64(u128 v) { return static_cast<uint64_t>(v >> 64); }
constexpr uint64_t Low64(u128 v) { return static_cast<uint64_t>(v); }
constexpr u128 MakeU128(uint64_t high, uint64_t low) { return (static_cast<u128>(high) << 64) | low; }

// The full product of two 64-bit values.
constexpr u128 MulWide(uint64_t a, uint64_t b) {
#ifdef WATERLEVEL_NATIVE_U128
    return static_cast<u128>(a) * b;
#else
    const u128_detail::Halves p = u128_detail::MultiplyHalves(a, b);
    return PortableU128::FromHalves(p.high, p.low);
#endif
}

}  // namespace wl
