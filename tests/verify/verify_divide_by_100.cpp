// Verifies the constant and the argument that DivideBy100 (arith/extended.h) rests
// on, with GMP's exact integers:
//   1. the reciprocal C = kReciprocal25 is ceil(2^132 / 25), and c = C - 2^132 / 25
//      lies strictly between 0 and 1, so that T = floor(m C / 2^64) is
//      floor(m 2^68 / 25) or one more for every 64-bit m, and exact when 25
//      divides m;
//   2. the residue argument: floor(m 2^68 / 25) mod 2^68 depends only on m mod 25,
//      and for every nonzero residue its low w bits are neither all zeros nor all
//      ones for every w from 20 (the period of the bits of r / 25) to 68, so no
//      rounding boundary of the result (a multiple of 2^62 or more in T) lies
//      between the exact quotient and T;
//   3. DivideBy100 itself against the exactly rounded quotient, for significands
//      at both ends of their range and spread over every residue, with normal and
//      subnormal results.
// Prints what it verified; exits with 1 on the first kind of failure it meets.

#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <random>

#include "arith/extended.h"
#include "exact.h"

namespace {

using wl::verify::FromHalves;
using wl::verify::Pow2;

bool VerifyReciprocal() {
    const mpz_class c = FromHalves(wl::arith_detail::kReciprocal25High, wl::arith_detail::kReciprocal25Low);
    const mpz_class numerator = Pow2(132);
    mpz_class ceiling;
    mpz_cdiv_q(ceiling.get_mpz_t(), numerator.get_mpz_t(), mpz_class(25).get_mpz_t());
    // 25 c = 25 C - 2^132, which lies in (0, 25) exactly when 0 < c < 1.
    const mpz_class excess = 25 * c - numerator;
    const bool ok = c == ceiling && excess > 0 && excess < 25;
    std::printf("reciprocal: C = ceil(2^132 / 25): %s; 25 (C - 2^132 / 25) = %s, within (0, 25): %s\n",
                c == ceiling ? "yes" : "NO", excess.get_str().c_str(), excess > 0 && excess < 25 ? "yes" : "NO");
    return ok;
}

bool VerifyResidues() {
    int failures = 0;
    for (unsigned r = 1; r < 25; ++r) {
        mpz_class low = Pow2(68) * r / 25;   // floor(r 2^68 / 25), below 2^68
        for (unsigned long w = 20; w <= 68; ++w) {
            mpz_class bits = low % Pow2(w);
            if (bits == 0 || bits == Pow2(w) - 1) {
                std::printf("residue %u: the low %lu bits of floor(r 2^68 / 25) are all %s\n", r, w,
                            bits == 0 ? "zeros" : "ones");
                ++failures;
            }
        }
    }
    std::printf("residues: the low 20 to 68 bits of floor(r 2^68 / 25) hold both bit values for r = 1 .. 24: %s\n",
                failures == 0 ? "yes" : "NO");
    return failures == 0;
}

// The exactly rounded m x 2^(e - 16383 - 63) / 100, for a normal operand (field e).
wl::Extended ExactQuotient(uint64_t m, uint16_t e) {
    // In units of the smallest subnormal, 2^(1 - 16383 - 63): x = m 2^(e - 1) / 100.
    const mpz_class numerator = mpz_class(static_cast<unsigned long>(m)) << (e - 1u);
    const mpz_class whole = numerator / 100;
    const size_t length = mpz_sizeinbase(whole.get_mpz_t(), 2);
    const unsigned long shift = length > 64 ? length - 64 : 0;   // field shift + 1 for a normal result
    const mpz_class divisor = mpz_class(100) << shift;
    mpz_class q = numerator / divisor;
    const mpz_class twiceRest = 2 * (numerator - q * divisor);
    if (twiceRest > divisor || (twiceRest == divisor && mpz_odd_p(q.get_mpz_t()))) ++q;
    unsigned long field = length >= 64 ? shift + 1 : 0;
    if (q == Pow2(64)) {
        q = Pow2(63);
        ++field;
    }
    if (field == 0 && q >= Pow2(63)) field = 1;   // a subnormal rounded up to the smallest normal
    const uint64_t sig = static_cast<uint64_t>(mpz_get_ui(q.get_mpz_t()));
    return wl::Extended{false, static_cast<uint16_t>(field), sig};
}

bool VerifyQuotients() {
    std::mt19937_64 rng(25);
    long checked = 0;
    int failures = 0;
    const uint16_t fields[] = {1, 2, 4, 7, 8, 0x3FFF, 0x7FFE};
    auto check = [&](uint64_t m, uint16_t e) {
        wl::FpFlags flags;
        const wl::Extended got = wl::DivideBy100(wl::Extended{false, e, m}, flags);
        const wl::Extended want = ExactQuotient(m, e);
        ++checked;
        if (!(got == want) && ++failures <= 10) {
            std::printf("m = %016llx, exponent %04x: got %04x:%016llx, want %04x:%016llx\n",
                        static_cast<unsigned long long>(m), e, got.exponent,
                        static_cast<unsigned long long>(got.significand), want.exponent,
                        static_cast<unsigned long long>(want.significand));
        }
    };
    constexpr uint64_t kTop = uint64_t{1} << 63;
    for (const uint16_t e : fields) {
        for (uint64_t i = 0; i < 2000; ++i) {
            check(kTop + i, e);
            check(~uint64_t{0} - i, e);
            check(kTop + (kTop / 25) * (i % 25) + i / 25, e);   // every residue near each twenty-fifth
        }
        for (int i = 0; i < 100000; ++i) check(rng() | kTop, e);
    }
    std::printf("quotients: %ld divisions against the exactly rounded quotient: %s\n", checked,
                failures == 0 ? "all equal" : "DIFFERENT");
    return failures == 0;
}

}  // namespace

int main() {
    bool ok = VerifyReciprocal();
    ok = VerifyResidues() && ok;
    ok = VerifyQuotients() && ok;
    std::printf(ok ? "All cases are verified.\n" : "Error detected.\n");
    return ok ? 0 : 1;
}
