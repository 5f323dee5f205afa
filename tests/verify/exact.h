#pragma once

// What the verify programs share: 64-bit words and powers of two as GMP integers.

#include <gmpxx.h>

#include <cstdint>

namespace wl::verify {

// high x 2^64 + low.
inline mpz_class FromHalves(uint64_t high, uint64_t low) {
    mpz_class v = mpz_class(static_cast<unsigned long>(high));
    v <<= 64;
    v += mpz_class(static_cast<unsigned long>(low));
    return v;
}

inline mpz_class Pow2(unsigned long bits) {
    mpz_class v = 1;
    v <<= bits;
    return v;
}

}  // namespace wl::verify
