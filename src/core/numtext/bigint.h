#pragma once

// A fixed-capacity unsigned big integer for the exact decimal-to-binary
// conversion: enough limbs for 10^5000 with a 128-bit factor and some shifting.
// Everything is constexpr so that the power-of-ten tables can be built by the
// compiler with the same code that the slow path runs.
//
// Callers keep their values below the capacity, with room to spare: the largest
// value ever held is M * 5^k (M < 2^128, k < 5120), below 2^12017, and the exact
// comparisons shift only values whose lengths differ by at most one bit, so no
// value exceeds about 12 100 bits. Going beyond the capacity is a broken invariant
// (WL_ASSERT); without the checks the excess limbs are dropped, never written out
// of bounds.

#include <bit>
#include <cstdint>

#include "arith/uint128.h"
#include "wl_assert.h"

namespace wl::numtext_detail {

inline constexpr uint64_t kPow5Small[28] = {
    1ull,
    5ull,
    25ull,
    125ull,
    625ull,
    3125ull,
    15625ull,
    78125ull,
    390625ull,
    1953125ull,
    9765625ull,
    48828125ull,
    244140625ull,
    1220703125ull,
    6103515625ull,
    30517578125ull,
    152587890625ull,
    762939453125ull,
    3814697265625ull,
    19073486328125ull,
    95367431640625ull,
    476837158203125ull,
    2384185791015625ull,
    11920928955078125ull,
    59604644775390625ull,
    298023223876953125ull,
    1490116119384765625ull,
    7450580596923828125ull,
};

constexpr int BitLength128(u128 v) {
    const uint64_t hi = static_cast<uint64_t>(v >> 64);
    return hi != 0 ? 64 + std::bit_width(hi) : std::bit_width(static_cast<uint64_t>(v));
}

class BigInt {
public:
    static constexpr int kMaxLimbs = 272;   // 17408 bits

    constexpr BigInt() = default;
    constexpr explicit BigInt(u128 value) { Assign(value); }

    constexpr void Assign(u128 value) {
        limbs_[0] = static_cast<uint64_t>(value);
        limbs_[1] = static_cast<uint64_t>(value >> 64);
        size_ = limbs_[1] != 0 ? 2 : (limbs_[0] != 0 ? 1 : 0);
    }

    constexpr int Size() const { return size_; }
    constexpr uint64_t Limb(int i) const { return i < size_ ? limbs_[i] : 0; }

    constexpr int BitLength() const {
        return size_ == 0 ? 0 : (size_ - 1) * 64 + std::bit_width(limbs_[size_ - 1]);
    }

    constexpr void MulSmall(uint64_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            const u128 product = MulWide(limbs_[i], factor) + carry;
            limbs_[i] = Low64(product);
            carry = High64(product);
        }
        Push(carry);
        Trim();
    }

    // Multiplies by a value of up to 128 bits.
    constexpr void Mul128(u128 factor) {
        const uint64_t low = static_cast<uint64_t>(factor);
        const uint64_t high = static_cast<uint64_t>(factor >> 64);
        if (high == 0) {
            MulSmall(low);
            return;
        }
        BigInt upper = *this;
        upper.MulSmall(high);
        upper.ShiftLeft(64);
        MulSmall(low);
        Add(upper);
    }

    constexpr void Add(const BigInt& other) {
        const int n = size_ > other.size_ ? size_ : other.size_;
        uint64_t carry = 0;
        for (int i = 0; i < n && i < kMaxLimbs; ++i) {
            const u128 sum = static_cast<u128>(Limb(i)) + other.Limb(i) + carry;
            limbs_[i] = static_cast<uint64_t>(sum);
            carry = static_cast<uint64_t>(sum >> 64);
        }
        size_ = n < kMaxLimbs ? n : kMaxLimbs;
        Push(carry);
        Trim();
    }

    static constexpr BigInt FromLimbs(const uint64_t* limbs, int count) {
        WL_ASSERT(count >= 0 && count <= kMaxLimbs);
        BigInt result;
        for (int i = 0; i < count && i < kMaxLimbs; ++i) result.limbs_[i] = limbs[i];
        result.size_ = count < kMaxLimbs ? count : kMaxLimbs;
        result.Trim();
        return result;
    }

    constexpr void MulPow5(int exponent) {
        while (exponent >= 27) {
            MulSmall(kPow5Small[27]);
            exponent -= 27;
        }
        if (exponent > 0) MulSmall(kPow5Small[exponent]);
    }

    constexpr void ShiftLeft(int bits) {
        if (size_ == 0 || bits <= 0) return;
        WL_ASSERT(BitLength() + bits <= kMaxLimbs * 64);
        const int limbShift = bits / 64;
        const int bitShift = bits % 64;
        int newSize = size_ + limbShift + 1;
        if (newSize > kMaxLimbs) newSize = kMaxLimbs;
        for (int i = newSize - 1; i >= 0; --i) {
            const int src = i - limbShift;
            uint64_t v = 0;
            if (src >= 0 && src < size_) v = limbs_[src] << bitShift;
            if (bitShift != 0 && src - 1 >= 0 && src - 1 < size_)
                v |= limbs_[src - 1] >> (64 - bitShift);
            limbs_[i] = v;
        }
        size_ = newSize;
        Trim();
    }

    // The 128 bits from bit position `from` upwards (bits beyond the value are zero).
    constexpr u128 Bits128(int from) const {
        WL_ASSERT(from >= 0);
        u128 result = 0;
        for (int k = 0; k < 2; ++k) {
            const int pos = from + 64 * k;
            const int limb = pos / 64;
            const int bit = pos % 64;
            uint64_t v = Limb(limb) >> bit;
            if (bit != 0) v |= Limb(limb + 1) << (64 - bit);
            result |= static_cast<u128>(v) << (64 * k);
        }
        return result;
    }

    friend constexpr int Compare(const BigInt& a, const BigInt& b) {
        if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
        for (int i = a.size_ - 1; i >= 0; --i)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

private:
    // Appends a top limb; a zero one is trimmed again by the caller.
    constexpr void Push(uint64_t limb) {
        WL_ASSERT(size_ < kMaxLimbs || limb == 0);
        if (size_ < kMaxLimbs) limbs_[size_++] = limb;
    }
    constexpr void Trim() {
        while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
    }

    uint64_t limbs_[kMaxLimbs] = {};
    int size_ = 0;
};

}  // namespace wl::numtext_detail
