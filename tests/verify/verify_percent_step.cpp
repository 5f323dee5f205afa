// Verifies, for every count that PercentStep's fused pass takes (1 <= |count| <= 2047,
// |count| != 100), the bounds that its argument (arith/extended.h, FusedStep) rests
// on, with GMP's exact integers and rationals:
//   1. the scaled count r' = r 2^(11 - b) lies in [2^10, 2^11), so r' m < 2^64 for
//      every 53-bit m, and r' C (C = DivideBy100's reciprocal) has its top word
//      below 2^11, so m (r' C) < 2^192 and its quotient T by 2^63 (while r' m is
//      below 2^63) or by 2^64 (from there on) is below 2^128;
//   2. the ratio of the smaller operand of the sum to the larger, within a factor
//      1 +- 2^-63 of r / 100 or 100 / r, keeps the exponents of the two within 7;
//   3. the difference's share f = a / b of the larger operand has a least k in
//      1 .. 7 with f >= 2^-k, and f lies farther than 2^-56 (relative) from every
//      power of two except for r = 50, 75 and 200, whose quotients are exact;
//   4. the fused pass itself against the three operations, at the significands
//      where the product's significand reaches 2^63 and at the ends of the range;
//   5. neither rounding of the pass carries out of its 64 bits (the quotient's or
//      the sum's significand rounded up to a power of two), so that the pass's
//      checks of a significand 0 after rounding are never taken (see below).
// Prints what it verified; exits with 1 on the first kind of failure it meets.

#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arith/extended.h"
#include "exact.h"

namespace {

using wl::verify::FromHalves;
using wl::verify::Pow2;

int BitLength(unsigned r) {
    int b = 0;
    while ((r >> b) != 0) ++b;
    return b;
}

bool VerifyScaling() {
    const mpz_class c = FromHalves(wl::arith_detail::kReciprocal25High, wl::arith_detail::kReciprocal25Low);
    int failures = 0;
    for (unsigned r = 1; r <= 2047; ++r) {
        const unsigned long scaled = static_cast<unsigned long>(r) << (11 - BitLength(r));
        const mpz_class k = scaled * c;
        const mpz_class mMax = Pow2(53) - 1;
        // The largest m whose product stays below 2^63 (c1 = 0, a quotient by 2^63),
        // and the largest of all (a quotient by 2^64 once the product reaches 2^63).
        mpz_class below = (Pow2(63) - 1) / scaled;
        if (below > mMax) below = mMax;
        const bool ok = scaled >= 1024 && scaled < 2048 && mMax * scaled < Pow2(64) && k < Pow2(139) &&
                        ((below * k) >> 63) < Pow2(128) && ((mMax * k) >> 64) < Pow2(128);
        if (!ok && ++failures <= 10) std::printf("count %u: the scaled count or its reciprocal is out of bounds\n", r);
    }
    std::printf("scaling: r' in [2^10, 2^11), r' m < 2^64, T < 2^128 for r = 1 .. 2047: %s\n",
                failures == 0 ? "yes" : "NO");
    return failures == 0;
}

// The least k with 2^k x ratio >= 1, for a ratio in (0, 1].
int LeastK(const mpq_class& ratio) {
    int k = 0;
    mpq_class scaled = ratio;
    while (scaled < 1) {
        scaled *= 2;
        ++k;
    }
    return k;
}

bool VerifySumAndDifference() {
    const mpq_class slack(1, Pow2(63));
    const mpq_class near(1, Pow2(56));
    int failures = 0;
    for (unsigned r = 1; r <= 2047; ++r) {
        if (r == 100) continue;
        const bool quotientLarger = r > 100;
        // The smaller operand over the larger, at its two ends.
        const mpq_class ratio = quotientLarger ? mpq_class(100, r) : mpq_class(r, 100);
        const mpq_class low = ratio * (1 - slack);
        const mpq_class high = ratio * (1 + slack);
        // With significands in [2^63, 2^64), a ratio above 2^-7 keeps the exponents
        // within 7 of each other, and one below 1 keeps the larger operand larger.
        const bool exponentsClose = low * 128 > 1 && high < 1;
        // The difference's share of the larger operand, and its least k.
        const mpq_class f = 1 - ratio;
        const int k = LeastK(f);
        bool farFromPowers = true;
        for (int j = 0; j <= 8; ++j) {
            mpq_class scaled = f * mpq_class(Pow2(static_cast<unsigned long>(j)));
            mpq_class distance = scaled - 1;
            if (distance < 0) distance = -distance;
            if (distance <= near) farFromPowers = false;
        }
        const bool exact = r == 50 || r == 75 || r == 200;
        const bool ok = exponentsClose && k >= 1 && k <= 7 && (farFromPowers || exact);
        if (!ok && ++failures <= 10) {
            std::printf("count %u: exponents within 7 %d, k = %d, far from powers of two %d\n", r, exponentsClose, k,
                        farFromPowers);
        }
    }
    std::printf("sum and difference: exponents within 7, k in 1 .. 7, f more than 2^-56 from a power of two "
                "(but for 50, 75, 200) for every count: %s\n",
                failures == 0 ? "yes" : "NO");
    return failures == 0;
}

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t Bits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

bool VerifyFusedPass() {
    long checked = 0;
    int failures = 0;
    for (int count = -2047; count <= 2047; ++count) {
        const wl::PercentStep step(count);
        const wl::Extended rise = wl::Extended::FromCount(count);
        const unsigned r = static_cast<unsigned>(count < 0 ? -count : count);
        const uint64_t scaled = r == 0 ? 1 : uint64_t{r} << (11 - BitLength(r));
        const uint64_t bound = ((uint64_t{1} << 63) + scaled - 1) / scaled;
        const uint64_t significands[] = {bound - 1, bound, bound + 1, uint64_t{1} << 52, (uint64_t{1} << 53) - 1};
        for (const uint64_t m : significands) {
            if (m < (uint64_t{1} << 52) || m >= (uint64_t{1} << 53)) continue;
            for (const uint64_t e : {uint64_t{1}, uint64_t{2}, uint64_t{1023}, uint64_t{2045}, uint64_t{2046}}) {
                for (const uint64_t sign : {uint64_t{0}, uint64_t{1} << 63}) {
                    const double x = FromBits(sign | (e << 52) | (m & ((uint64_t{1} << 52) - 1)));
                    wl::FpFlags got;
                    wl::FpFlags want;
                    const double a = step(x, got);
                    const wl::Extended level = wl::Extended::FromDouble(x);
                    const double b = wl::ToDouble(
                        wl::Add(wl::DivideBy100(wl::Multiply(rise, level, want), want), level, want), want);
                    ++checked;
                    if ((Bits(a) != Bits(b) || got.overflow != want.overflow || got.invalid != want.invalid) &&
                        ++failures <= 10) {
                        std::printf("count %d, level %016llx: step %016llx, operations %016llx\n", count,
                                    static_cast<unsigned long long>(Bits(x)), static_cast<unsigned long long>(Bits(a)),
                                    static_cast<unsigned long long>(Bits(b)));
                    }
                }
            }
        }
    }
    std::printf("fused pass: %ld steps at the product's carry and the range's ends against the operations: %s\n",
                checked, failures == 0 ? "all equal" : "DIFFERENT");
    return failures == 0;
}

// v > 0 rounded to 64 significant bits, to nearest, ties to even; `carried` tells
// whether it rounded up to the next power of two (a significand of 64 ones rounded up).
mpq_class Round64(const mpq_class& v, bool& carried) {
    long e = static_cast<long>(mpz_sizeinbase(v.get_num_mpz_t(), 2)) -
             static_cast<long>(mpz_sizeinbase(v.get_den_mpz_t(), 2));
    const auto scaled = [&](long at) {
        return at <= 63 ? mpq_class(v * mpq_class(Pow2(static_cast<unsigned long>(63 - at))))
                        : mpq_class(v / mpq_class(Pow2(static_cast<unsigned long>(at - 63))));
    };
    while (scaled(e) >= mpq_class(Pow2(64))) ++e;
    while (scaled(e) < mpq_class(Pow2(63))) --e;
    const mpq_class s = scaled(e);
    mpz_class whole = s.get_num() / s.get_den();
    const mpq_class rest = s - mpq_class(whole);
    if (rest > mpq_class(1, 2) || (rest == mpq_class(1, 2) && mpz_odd_p(whole.get_mpz_t()) != 0)) ++whole;
    carried = whole == Pow2(64);
    return e <= 63 ? mpq_class(mpq_class(whole) / mpq_class(Pow2(static_cast<unsigned long>(63 - e))))
                   : mpq_class(mpq_class(whole) * mpq_class(Pow2(static_cast<unsigned long>(e - 63))));
}

// 5. In units of x's significand m (an integer in [2^52, 2^53)), the quotient is
// Q = r m / 100 (below 2^57.4) and the result R = m n / 100, n = 100 + r, 100 - r or
// r - 100 (the sum, the difference, or the quotient less x), R below 2^58. A rounding
// to 64 bits carries only for a value within half its last place (2^-7 at most here)
// below a power of two 2^K. For the quotient, r m = 100 2^K - d with 0 < d < 1: no
// integer. For the sum of x and the quotient rounded (within 2^-7 of Q), R lies
// within 2^-6 of 2^K, so m n = 100 2^K + d with an integer |d| <= 1 (d = 0 makes
// r m a multiple of 100: Q exact, R exactly 2^K, nothing rounded). Those m are
// enumerated here, for |d| <= 3, every n and every K that puts m in range, and
// the pass is checked at each against the operations as well.
bool VerifyNoCarry() {
    long candidates = 0;
    int failures = 0;
    for (unsigned n = 1; n <= 2147; ++n) {
        if (n == 100) continue;
        for (int d = -3; d <= 3; ++d) {
            for (unsigned long k = 40; k <= 62; ++k) {
                const mpz_class t = mpz_class(100) * Pow2(k) + d;
                if (d == 0 || mpz_divisible_ui_p(t.get_mpz_t(), n) == 0) continue;
                const mpz_class m = t / n;
                if (m < Pow2(52) || m >= Pow2(53)) continue;
                // The counts whose result is m n / 100: the sum, the difference, the quotient less x.
                const int counts[] = {static_cast<int>(n) - 100, -(100 - static_cast<int>(n)), -(static_cast<int>(n) + 100)};
                for (int kind = 0; kind < 3; ++kind) {
                    const int count = counts[kind];
                    const int r = count < 0 ? -count : count;
                    if (r < 1 || r > 2047 || r == 100 || (kind == 0 && count < 0) || (kind > 0 && count > 0)) continue;
                    ++candidates;
                    bool quotientCarried = false;
                    bool sumCarried = false;
                    const mpq_class q = Round64(mpq_class(mpz_class(r) * m, 100), quotientCarried);
                    const mpq_class sum = kind == 0 ? mpq_class(m + q) : kind == 1 ? mpq_class(m - q) : mpq_class(q - m);
                    (void)Round64(sum, sumCarried);
                    const uint64_t significand = static_cast<uint64_t>(mpz_get_ui(m.get_mpz_t()));
                    const double x = FromBits((uint64_t{1023} << 52) | (significand & ((uint64_t{1} << 52) - 1)));
                    wl::FpFlags got;
                    wl::FpFlags want;
                    const wl::Extended level = wl::Extended::FromDouble(x);
                    const double a = wl::PercentStep(count)(x, got);
                    const double b = wl::ToDouble(
                        wl::Add(wl::DivideBy100(wl::Multiply(wl::Extended::FromCount(count), level, want), want), level,
                                want),
                        want);
                    if ((quotientCarried || sumCarried || Bits(a) != Bits(b)) && ++failures <= 10) {
                        std::printf("count %d, significand %llx: %s\n", count, static_cast<unsigned long long>(significand),
                                    quotientCarried ? "the quotient carries" : sumCarried ? "the sum carries"
                                                                                           : "the pass differs");
                    }
                }
            }
        }
    }
    std::printf("no rounding of the fused pass carries out of 64 bits (%ld levels nearest a power of two after "
                "the step, against the operations): %s\n",
                candidates, failures == 0 ? "yes" : "NO");
    return failures == 0;
}

}  // namespace

int main() {
    bool ok = VerifyScaling();
    ok = VerifySumAndDifference() && ok;
    ok = VerifyFusedPass() && ok;
    ok = VerifyNoCarry() && ok;
    std::printf(ok ? "All cases are verified.\n" : "Error detected.\n");
    return ok ? 0 : 1;
}
