// Verifies the error bound of the power-of-ten tables (numtext/decimal_pow10.h) that
// the fast path of the level-text conversion rests on, with GMP's exact integers:
// every entry is normalised (2^127 <= mantissa < 2^128) and lies below the real
// power t = 10^n / 2^exp2 by less than its bound:
//   - the blocks 10^(32 j) for j >= 0, truncated: mantissa <= t < mantissa + 1;
//   - the blocks for j < 0 and the direct entries 10^-n (1 <= n <= 40), from the
//     reciprocal of the truncated positive power: mantissa <= t < mantissa + 3.
// The fast path's interval of 15 units is built on these bounds. Prints the
// largest error met for each kind; exits with 1 when an entry breaks its bound.

#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "numtext/decimal_pow10.h"

namespace {

using wl::numtext_detail::Pow10Block;

mpz_class FromU128(wl::u128 v) {
    mpz_class r = mpz_class(static_cast<unsigned long>(static_cast<uint64_t>(v >> 64)));
    r <<= 64;
    r += mpz_class(static_cast<unsigned long>(static_cast<uint64_t>(v)));
    return r;
}

mpz_class Pow10(unsigned long n) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, n);
    return r;
}

struct Bound {
    const char* kind;
    int units;          // the entry lies below the real power by less than this
    double largest = 0; // the largest error met, in units of the mantissa's last bit
    int failures = 0;
};

// Checks the entry for 10^n (n of either sign) against its bound.
void Check(const Pow10Block& entry, long n, Bound& bound) {
    const mpz_class mantissa = FromU128(entry.mantissa);
    const bool normalised = mpz_sizeinbase(mantissa.get_mpz_t(), 2) == 128;
    // t = 10^n / 2^exp2 = numerator / denominator, exactly.
    mpz_class numerator = n >= 0 ? Pow10(static_cast<unsigned long>(n)) : mpz_class(1);
    mpz_class denominator = n >= 0 ? mpz_class(1) : Pow10(static_cast<unsigned long>(-n));
    if (entry.exp2 >= 0) {
        denominator <<= static_cast<unsigned long>(entry.exp2);
    } else {
        numerator <<= static_cast<unsigned long>(-entry.exp2);
    }
    // error = t - mantissa, with 0 <= error < units.
    const mpz_class scaledError = numerator - mantissa * denominator;
    const bool below = scaledError >= 0;
    const bool close = scaledError < bound.units * denominator;
    const double error = mpq_class(scaledError, denominator).get_d();
    if (error > bound.largest) bound.largest = error;
    if (!(normalised && below && close) && ++bound.failures <= 10) {
        std::printf("10^%ld (%s): normalised %d, below %d, within %d units %d (error %.3f)\n", n, bound.kind,
                    normalised, below, bound.units, close, error);
    }
}

}  // namespace

int main() {
    using namespace wl::numtext_detail;
    Bound truncated{"block, truncated", 1};
    Bound reciprocal{"block, reciprocal", 3};
    Bound direct{"direct negative entry", 3};
    for (int j = kPow10MinBlock; j <= kPow10MaxBlock; ++j) {
        const Pow10Block& entry = kPow10Blocks[static_cast<size_t>(j - kPow10MinBlock)];
        Check(entry, static_cast<long>(j) * kPow10BlockDigits, j >= 0 ? truncated : reciprocal);
    }
    for (int n = 1; n <= kPow10DirectNegative; ++n) Check(kPow10Negative[static_cast<size_t>(n)], -n, direct);

    bool ok = true;
    for (const Bound* b : {&truncated, &reciprocal, &direct}) {
        std::printf("%-22s largest error %.6f units (bound %d): %s\n", b->kind, b->largest, b->units,
                    b->failures == 0 ? "held" : "BROKEN");
        ok = ok && b->failures == 0;
    }
    std::printf(ok ? "All cases are verified.\n" : "Error detected.\n");
    return ok ? 0 : 1;
}
