// Helpers shared by the tests that check our results against the C library and
// this machine's x87 unit: the C locale for the thread and the C library's
// conversions in it, the bits of a double, the 80-bit `long double` as an Extended
// and back, the x87 unit's exception flags, and one hour of a click in x87
// arithmetic.
//
// The same oracles serve the Windows build (mingw-w64): there the conversions are
// mingw-w64's own correctly rounded ones (__mingw_strtold, __mingw_strtod, and
// printf through __USE_MINGW_ANSI_STDIO), not those of the system's C runtime,
// whose strtod is not correctly rounded in every case and whose long double is
// only a double.

#pragma once

#include <locale.h>

#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arith/extended.h"

namespace wl::test {

// Whether `long double` is the 80-bit x87 extended format, the oracle for our
// extended steps.
inline constexpr bool kX87LongDouble = LDBL_MANT_DIG == 64 && sizeof(long double) >= 10;

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#define WL_X87_ASM 1
#else
#define WL_X87_ASM 0
#endif

// The precision control of the x87 unit: 3 = 64-bit significands, the oracle's
// rounding. Some systems start their programs with 53 bits (2); where it cannot be
// read, the unit is taken to round to 64 bits.
inline unsigned X87PrecisionControl() {
#if WL_X87_ASM
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return (control >> 8) & 3u;
#else
    return 3;
#endif
}

// Skips the running test where `long double` cannot serve as that oracle.
#define WL_SKIP_UNLESS_X87_LONG_DOUBLE()                                                     \
    do {                                                                                     \
        if (!::wl::test::kX87LongDouble)                                                     \
            GTEST_SKIP() << "long double is not the 80-bit x87 format here";                 \
        if (::wl::test::X87PrecisionControl() != 3)                                          \
            GTEST_SKIP() << "the x87 unit rounds to fewer than 64 bits here";                \
    } while (false)

// The processor's sticky exception flags, as FE_* bits: those of the x87 unit
// (`long double` arithmetic) and, where the compiler uses it, of the SSE unit
// (double comparisons and conversions on x86-64). With GNU inline assembly on x86
// they are read and cleared in the units themselves (fnstsw/stmxcsr, fnclex/
// ldmxcsr): the C library's fenv functions cost far more under some systems
// (wine). Elsewhere the fenv functions serve.
inline void ClearFpFlags() {
#if WL_X87_ASM
    __asm__ volatile("fnclex");
#if defined(__SSE__)
    unsigned mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~0x3Fu;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
#else
    std::feclearexcept(FE_ALL_EXCEPT);
#endif
}

inline int RaisedFpFlags(int mask) {
#if WL_X87_ASM
    unsigned short status = 0;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    unsigned bits = status & 0x3Fu;
#if defined(__SSE__)
    unsigned mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    bits |= mxcsr & 0x3Fu;
#endif
    // The same bit positions in both units: invalid, denormal, divide by zero,
    // overflow, underflow, inexact.
    int raised = 0;
    if ((bits & 0x01) != 0) raised |= FE_INVALID;
    if ((bits & 0x04) != 0) raised |= FE_DIVBYZERO;
    if ((bits & 0x08) != 0) raised |= FE_OVERFLOW;
    if ((bits & 0x10) != 0) raised |= FE_UNDERFLOW;
    if ((bits & 0x20) != 0) raised |= FE_INEXACT;
    return raised & mask;
#else
    return std::fetestexcept(mask);
#endif
}

// The C locale for this thread while a test uses printf, strtod and the like;
// get() is the locale for the conversions below. On Windows the C runtime has no
// locale objects: the global locale is set to "C" for the object's life (the tests
// that use it run on one thread) and the conversions read it.
#if defined(_WIN32)
using OracleLocale = int;

class CLocale {
public:
    CLocale() {
        const char* old = setlocale(LC_ALL, nullptr);
        if (old != nullptr) old_ = old;
        valid_ = setlocale(LC_ALL, "C") != nullptr;
    }
    ~CLocale() {
        if (!old_.empty()) setlocale(LC_ALL, old_.c_str());
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
    OracleLocale get() const { return 0; }
    bool valid() const { return valid_; }

private:
    std::string old_;
    bool valid_ = false;
};

// The C locale for the conversions without switching the thread to it: the
// runtime's global locale, which stays "C" unless a test sets another.
inline OracleLocale CLocaleObject() { return 0; }

inline long double StrToLD(const char* text, char** end, OracleLocale) { return __mingw_strtold(text, end); }
inline double StrToD(const char* text, char** end, OracleLocale) { return __mingw_strtod(text, end); }
inline unsigned long long StrToULL(const char* text, char** end, int base, OracleLocale) {
    return std::strtoull(text, end, base);
}
#else
using OracleLocale = locale_t;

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
    OracleLocale get() const { return c_; }
    bool valid() const { return c_ != static_cast<locale_t>(0); }

private:
    locale_t c_;
    locale_t old_;
};

// The C locale for the conversions without switching the thread to it.
inline OracleLocale CLocaleObject() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

inline long double StrToLD(const char* text, char** end, OracleLocale c) { return strtold_l(text, end, c); }
inline double StrToD(const char* text, char** end, OracleLocale c) { return strtod_l(text, end, c); }
inline unsigned long long StrToULL(const char* text, char** end, int base, OracleLocale c) {
    return strtoull_l(text, end, base, c);
}
#endif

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
    ClearFpFlags();
    volatile long double t = static_cast<long double>(P) * H;
    t = t / 100.0L;
    t = t + H;
    volatile double stored = static_cast<double>(t);
    const int raised = RaisedFpFlags(FE_INVALID | FE_OVERFLOW);
    next = stored;
    return raised;
}

}  // namespace wl::test
