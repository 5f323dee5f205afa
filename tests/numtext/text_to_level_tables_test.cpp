// The power tables that the level-text conversion rests on, checked exactly with
// a small big-number type of the test's own (32-bit limbs, schoolbook
// arithmetic): for every decimal exponent the conversion can meet, the 128-bit
// approximation of 10^e lies below the real power by less than the 7 units that
// the fast path allows for; and every exact power of five matches.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "numtext/decimal_to_binary.h"

namespace {

using wl::u128;

// A nonnegative integer, least significant 32-bit limb first, no leading zeros.
struct Number {
    std::vector<uint32_t> limbs;

    static Number Of(u128 v) {
        Number n;
        while (v != 0) {
            n.limbs.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
        return n;
    }
    void Trim() {
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
    void MulSmall(uint32_t m) {
        uint64_t carry = 0;
        for (uint32_t& l : limbs) {
            const uint64_t p = static_cast<uint64_t>(l) * m + carry;
            l = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    }
    Number Times(const Number& b) const {
        Number r;
        r.limbs.assign(limbs.size() + b.limbs.size() + 1, 0);
        for (size_t i = 0; i < limbs.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < b.limbs.size(); ++j) {
                const uint64_t cur = r.limbs[i + j] + static_cast<uint64_t>(limbs[i]) * b.limbs[j] + carry;
                r.limbs[i + j] = static_cast<uint32_t>(cur);
                carry = cur >> 32;
            }
            size_t k = i + b.limbs.size();
            while (carry != 0) {
                const uint64_t cur = r.limbs[k] + carry;
                r.limbs[k++] = static_cast<uint32_t>(cur);
                carry = cur >> 32;
            }
        }
        r.Trim();
        return r;
    }
    Number Shifted(int64_t bits) const {   // times 2^bits, bits >= 0
        Number r;
        const size_t whole = static_cast<size_t>(bits / 32);
        const int part = static_cast<int>(bits % 32);
        r.limbs.assign(whole, 0);
        uint32_t carry = 0;
        for (uint32_t l : limbs) {
            r.limbs.push_back(part == 0 ? l : (l << part) | carry);
            carry = part == 0 ? 0 : l >> (32 - part);
        }
        if (carry != 0) r.limbs.push_back(carry);
        r.Trim();
        return r;
    }
    friend int Compare(const Number& a, const Number& b) {
        if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
        for (size_t i = a.limbs.size(); i-- > 0;)
            if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
        return 0;
    }
};

// Whether a * 2^ea <= b * 2^eb.
int CompareScaled(const Number& a, int64_t ea, const Number& b, int64_t eb) {
    const int64_t common = ea < eb ? ea : eb;
    return Compare(a.Shifted(ea - common), b.Shifted(eb - common));
}

TEST(TextToLevelTables, Pow10ApproximationsHoldTheirBound) {
    // Every exponent the conversion can meet: the value M * 10^e with 1 <= M < 10^28
    // is only computed for -4980 <= e <= 4932.
    Number ten = Number::Of(1);
    std::vector<Number> powers;   // 10^n for n = 0 .. 4992
    for (int n = 0; n <= 4992; ++n) {
        powers.push_back(ten);
        ten.MulSmall(10);
    }
    int failures = 0;
    for (int e = -4992; e < 4960; ++e) {
        u128 power = 0;
        int64_t exponent2 = 0;
        wl::numtext_detail::binary_detail::ApproximatePow10(e, power, exponent2);
        const bool normalised = (power >> 127) != 0;
        bool below = false;
        bool close = false;
        const Number low = Number::Of(power);
        const Number high = Number::Of(power + 7);
        if (e >= 0) {
            // power * 2^x <= 10^e < (power + 7) * 2^x
            below = CompareScaled(low, exponent2, powers[static_cast<size_t>(e)], 0) <= 0;
            close = CompareScaled(powers[static_cast<size_t>(e)], 0, high, exponent2) < 0;
        } else {
            // power * 10^-e * 2^x <= 1 < (power + 7) * 10^-e * 2^x
            const Number& p = powers[static_cast<size_t>(-e)];
            below = CompareScaled(low.Times(p), exponent2, Number::Of(1), 0) <= 0;
            close = CompareScaled(Number::Of(1), 0, high.Times(p), exponent2) < 0;
        }
        if (!(normalised && below && close) && ++failures <= 10) {
            ADD_FAILURE() << "10^" << e << ": normalised " << normalised << ", below " << below
                          << ", within 7 units " << close;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(TextToLevelTables, PowersOfFive) {
    Number five = Number::Of(1);
    for (int k = 0; k < wl::numtext_detail::kPow5BigStep * wl::numtext_detail::kPow5BigCount; ++k) {
        const wl::numtext_detail::BigInt big = wl::numtext_detail::Pow5(k);
        Number got;
        for (int i = 0; i < big.Size(); ++i) {
            got.limbs.push_back(static_cast<uint32_t>(big.Limb(i)));
            got.limbs.push_back(static_cast<uint32_t>(big.Limb(i) >> 32));
        }
        got.Trim();
        ASSERT_EQ(Compare(got, five), 0) << "5^" << k;
        if (k < 56) {
            ASSERT_EQ(Compare(Number::Of(wl::numtext_detail::kPow5Exact[static_cast<size_t>(k)]), five), 0)
                << "5^" << k;
        }
        five.MulSmall(5);
    }
}

// The exact comparison of M * 10^e with H * 2^f on pairs made equal by
// construction, and their neighbours one unit away on either side.
TEST(TextToLevelTables, ExactComparisonOfEqualValues) {
    using wl::numtext_detail::CompareDecimalWithBinary;
    std::mt19937_64 rng(9);
    for (int i = 0; i < 20000; ++i) {
        const u128 odd = (rng() >> (rng() % 40)) | 1;   // up to 64 bits
        if (i % 2 == 0) {
            // M * 10^e = (M * 5^e) * 2^e, e >= 0, with M * 5^e below 2^127.
            const int e = static_cast<int>(rng() % 28);
            const u128 m = odd >> 2;
            if (m == 0) continue;
            const u128 h = m * wl::numtext_detail::kPow5Exact[static_cast<size_t>(e)];
            if ((h >> 127) != 0 || h / wl::numtext_detail::kPow5Exact[static_cast<size_t>(e)] != m) continue;
            // The same value written with a shifted binary part: h * 2^e = (h * 2^s) * 2^(e - s).
            const int s = static_cast<int>(rng() % (126 - wl::numtext_detail::BitLength128(h) + 1));
            ASSERT_EQ(CompareDecimalWithBinary(m, e, h << s, e - s), 0);
            ASSERT_EQ(CompareDecimalWithBinary(m, e, (h << s) + 1, e - s), -1);
            ASSERT_EQ(CompareDecimalWithBinary(m, e, (h << s) - 1, e - s), 1);
            ASSERT_EQ(CompareDecimalWithBinary(m + 1, e, h << s, e - s), 1);
        } else {
            // (H * 5^k) * 10^-k = H * 2^-k.
            const int k = static_cast<int>(rng() % 27);
            const u128 h = odd >> 1 | 1;
            const u128 m = h * wl::numtext_detail::kPow5Exact[static_cast<size_t>(k)];
            if ((m >> 94) != 0) continue;   // M stays below 10^28
            ASSERT_EQ(CompareDecimalWithBinary(m, -k, h, -k), 0);
            ASSERT_EQ(CompareDecimalWithBinary(m, -k, h + 1, -k), -1);
            ASSERT_EQ(CompareDecimalWithBinary(m, -k, h - 1, -k), 1);
            ASSERT_EQ(CompareDecimalWithBinary(m - 1, -k, h, -k), -1);
            ASSERT_EQ(CompareDecimalWithBinary(m, -k, h << 3, -k - 3), 0);
        }
    }
    // Far apart, at the ends of the range.
    // 2^-16446 is about 1.8e-4951, 2^16383 about 5.9e4931, 2^16384 about 1.19e4932.
    ASSERT_EQ(CompareDecimalWithBinary(1, -4980, 1, -16446), -1);
    ASSERT_EQ(CompareDecimalWithBinary(18, -4952, 1, -16446), -1);
    ASSERT_EQ(CompareDecimalWithBinary(19, -4952, 1, -16446), 1);
    ASSERT_EQ(CompareDecimalWithBinary(1, -4950, 1, -16446), 1);
    ASSERT_EQ(CompareDecimalWithBinary(1, 4932, 1, 16383), 1);
    ASSERT_EQ(CompareDecimalWithBinary(1, 4932, 1, 16384), -1);
}

// The exact comparison at the widest operands the conversion can give it (M up to
// 2^128 - 1, |E| up to 5119) against the test's own arithmetic, with binary values
// of the same length as M * 10^E or one bit apart, where the comparison shifts
// its big integers. With the assertions on, this is also where a big integer
// would outgrow its capacity.
TEST(TextToLevelTables, ExactComparisonAtTheWidestOperands) {
    using wl::numtext_detail::CompareDecimalWithBinary;
    Number five = Number::Of(1);
    std::vector<Number> pow5;   // 5^k for k = 0 .. 5119
    for (int k = 0; k < 5120; ++k) {
        pow5.push_back(five);
        five.MulSmall(5);
    }
    auto bitLength = [](const Number& n) {
        if (n.limbs.empty()) return int64_t{0};
        return static_cast<int64_t>(32 * (n.limbs.size() - 1) + std::bit_width(n.limbs.back()));
    };
    // -1, 0 or 1 as M * 10^e is below, equal to or above H * 2^f.
    auto oracle = [&](u128 m, int e, u128 h, int64_t f) {
        if (e >= 0) return CompareScaled(Number::Of(m).Times(pow5[static_cast<size_t>(e)]), e, Number::Of(h), f);
        return CompareScaled(Number::Of(m), 0, Number::Of(h).Times(pow5[static_cast<size_t>(-e)]), f - e);
    };
    const u128 allOnes = ~static_cast<u128>(0);
    const u128 widths[] = {1, allOnes, allOnes >> 34, (allOnes >> 1) + 1, static_cast<u128>(1234567890123456789ull) << 40};
    int failures = 0;
    for (const int e : {5119, 5000, 4932, 1, 0, -1, -4951, -4980, -5119}) {
        for (const u128 m : widths) {
            // f such that H * 2^f has the length of M * 10^e: M * 5^e * 2^e, or M / 5^-e * 2^e.
            const int64_t decimalBits = e >= 0 ? bitLength(Number::Of(m).Times(pow5[static_cast<size_t>(e)])) + e
                                               : bitLength(Number::Of(m)) - bitLength(pow5[static_cast<size_t>(-e)]) + e;
            for (const u128 h : widths) {
                for (int64_t d = -2; d <= 2; ++d) {
                    const int64_t f = decimalBits - wl::numtext_detail::BitLength128(h) + d;
                    const int got = CompareDecimalWithBinary(m, e, h, static_cast<int32_t>(f));
                    const int want = oracle(m, e, h, f);
                    if (got != want && ++failures <= 10)
                        ADD_FAILURE() << "M " << static_cast<uint64_t>(m >> 64) << ":" << static_cast<uint64_t>(m)
                                      << " e " << e << " H " << static_cast<uint64_t>(h >> 64) << ":"
                                      << static_cast<uint64_t>(h) << " f " << f << ": got " << got << ", want " << want;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

#if defined(WATERLEVEL_ASSERTIONS)
// Going beyond the big integer's capacity is a broken invariant, not a silent loss
// of its top limbs.
TEST(TextToLevelTablesDeathTest, BigIntBeyondItsCapacityStops) {
    using wl::numtext_detail::BigInt;
    EXPECT_DEATH(
        {
            BigInt big(1);
            big.ShiftLeft(BigInt::kMaxLimbs * 64);
        },
        "assertion failed");
    EXPECT_DEATH(
        {
            BigInt big(1);
            for (int i = 0; i <= BigInt::kMaxLimbs; ++i) big.MulSmall(~uint64_t{0});
        },
        "assertion failed");
}
#endif

}  // namespace
