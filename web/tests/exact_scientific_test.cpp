// The scientific digits that the page's core writes with its own routine in place of
// std::to_chars(double, scientific, precision), against the native standard library's
// own (exact and correctly rounded) for edge values and random bit patterns.

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "../../src/core/numtext/exact_scientific.h"

namespace {

int failed = 0;
long long passed = 0;

void Check(double value, int precision) {
    char expected[900];
    char actual[900];
    const auto want = std::to_chars(expected, expected + sizeof expected, value, std::chars_format::scientific, precision);
    const auto got = wl::ToCharsScientific(actual, actual + sizeof actual, value, precision);
    const std::string a(expected, want.ptr), b(actual, got.ptr);
    if (want.ec != got.ec || a != b) {
        if (++failed <= 10) {
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            std::printf("FAIL %016" PRIx64 " precision %d: expected %s, got %s\n", bits, precision, a.c_str(), b.c_str());
        }
    } else {
        ++passed;
    }
}

// A buffer too small for the text is refused as std::to_chars refuses it.
void CheckTooSmall(double value, int precision) {
    char full[900];
    const auto whole = std::to_chars(full, full + sizeof full, value, std::chars_format::scientific, precision);
    const size_t length = static_cast<size_t>(whole.ptr - full);
    char small[900];
    const auto got = wl::ToCharsScientific(small, small + length - 1, value, precision);
    if (got.ec != std::errc::value_too_large || got.ptr != small + length - 1) {
        if (++failed <= 10) std::printf("FAIL %g precision %d: a short buffer was not refused\n", value, precision);
    } else {
        ++passed;
    }
}

}  // namespace

int main() {
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, 0.125, 2.5, 3.5, 9.5, 0.95, 9.9999999999999995,
                            1.005, 2.675, 1e22, 1e23, 5e-324, -5e-324, 2.2250738585072014e-308,
                            2.2250738585072009e-308, 1.7976931348623157e308, 4.9406564584124654e-324,
                            123456789012345678.0, 9007199254740993.0, 0.1, 0.2, 0.3, 1e-320, 8.56855791,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double value : edges)
        for (int precision : {0, 1, 2, 5, 15, 16, 17, 20, 40, 100, 780}) Check(value, precision);
    // Halves at every digit count: k / 2^n has an exact expansion ending in 5.
    for (int n = 1; n < 60; ++n)
        for (uint64_t k = 1; k < 40; k += 2)
            for (int precision = 0; precision < 20; ++precision) Check(std::ldexp(static_cast<double>(k), -n), precision);
    // Integers whose digits end in runs of 5, 9 and 0.
    for (double v = 5; v < 1e300; v = v * 10 + 5) Check(v, 16);
    for (double v = 9; v < 1e300; v = v * 10 + 9) Check(v, 16);
    for (int precision : {0, 3, 16, 100, 780}) {
        CheckTooSmall(1.5, precision);
        CheckTooSmall(5e-324, precision);
        CheckTooSmall(-1.7976931348623157e308, precision);
    }

    std::mt19937_64 random(20261221);
    for (int i = 0; i < 400000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        Check(value, i % 8 == 0 ? static_cast<int>(random() % 30) : 16);
    }
    for (int i = 0; i < 3000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) Check(value, 780);
    }
    std::printf("exact scientific digits: %lld passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
