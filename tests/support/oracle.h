// Helpers shared by the tests that check our results against the C library and
// this machine's x87 unit: the C locale for the thread, the bits of a double, the
// 80-bit `long double` as an Extended and back, and one hour of a click in x87
// arithmetic.

#pragma once

#include <locale.h>

#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "arith/extended.h"

namespace wl::test {

// Whether `long double` is the 80-bit x87 extended format, the oracle for our
// extended steps.
inline constexpr bool kX87LongDouble = LDBL_MANT_DIG == 64 && sizeof(long double) >= 10;

// Skips the running test where `long double` cannot serve as that oracle.
#define WL_SKIP_UNLESS_X87_LONG_DOUBLE()                                                     \
    do {                                                                                     \
        if (!::wl::test::kX87LongDouble)                                                     \
            GTEST_SKIP() << "long double is not the 80-bit x87 format here";                 \
    } while (false)

// The C locale for this thread while a test uses printf, strtod and the like;
// get() is the locale for the *_l functions.
class CLocale {
public:
    CLocale()
        : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))),
          old_(c_ != static_cast<locale_t>(0) ? uselocale(c_) : static_cast<locale_t>(0)) {}
    ~CLocale() {
        if (c_ == static_cast<locale_t>(0)) return;
        uselocale(old_);
        freelocale(c_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
    locale_t get() const { return c_; }

private:
    locale_t c_;
    locale_t old_;
};

inline uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

inline double FromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// The 10 bytes of the x87 format: the significand, then sign and exponent, low
// byte first. Meaningful only where kX87LongDouble holds.
inline constexpr size_t kLongDoubleBytes = sizeof(long double) < 10 ? 10 : sizeof(long double);

inline long double ToLongDouble(const Extended& e) {
    unsigned char bytes[kLongDoubleBytes] = {};
    std::memcpy(bytes, &e.significand, 8);
    const uint16_t top = static_cast<uint16_t>(e.exponent | (e.sign ? 0x8000 : 0));
    bytes[8] = static_cast<unsigned char>(top);
    bytes[9] = static_cast<unsigned char>(top >> 8);
    long double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

inline Extended FromLongDouble(long double v) {
    unsigned char bytes[kLongDoubleBytes] = {};
    std::memcpy(bytes, &v, sizeof v);
    Extended e;
    std::memcpy(&e.significand, bytes, 8);
    const uint16_t top = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
    e.sign = (top & 0x8000) != 0;
    e.exponent = top & 0x7FFF;
    return e;
}

// An Extended as {sign, 0xEXPONENT, 0xSIGNIFICAND} for failure messages.
inline std::string Describe(const Extended& e) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{%d, 0x%04X, 0x%016llX}", e.sign ? 1 : 0,
                  static_cast<unsigned>(e.exponent), static_cast<unsigned long long>(e.significand));
    return buffer;
}

// One hour in x87 long double, H + P * H / 100, stored to a double in `next`.
// Returns the exceptions among FE_INVALID and FE_OVERFLOW that the hour raised.
inline int X87Hour(double H, int32_t P, double& next) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long double t = static_cast<long double>(P) * H;
    t = t / 100.0L;
    t = t + H;
    volatile double stored = static_cast<double>(t);
    const int raised = std::fetestexcept(FE_INVALID | FE_OVERFLOW);
    next = stored;
    return raised;
}

}  // namespace wl::test
