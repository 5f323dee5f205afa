// How many generated cases the large generated tests run. All of them, unless
// WATERLEVEL_CASE_DIVISOR=N is set in the environment (scripts/test-cross.sh sets it
// for targets run under an emulator, which is some twenty times slower): then one in
// N, and the test says so in its output.

#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace wl::test {

// The divisor of the case counts: 1, or WATERLEVEL_CASE_DIVISOR when that is a number above 1.
inline size_t CaseDivisor() {
    const char* text = std::getenv("WATERLEVEL_CASE_DIVISOR");
    if (text == nullptr) return 1;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0' && value > 1 ? value : 1;
}

// `full` cases, or the share of them that the divisor leaves; printed when fewer.
inline size_t CaseCount(size_t full, const char* what) {
    const size_t divisor = CaseDivisor();
    if (divisor == 1) return full;
    const size_t count = full / divisor > 0 ? full / divisor : 1;
    std::printf("[  CASES   ] %zu of %zu %s (WATERLEVEL_CASE_DIVISOR=%zu)\n", count, full, what, divisor);
    std::fflush(stdout);
    return count;
}

}  // namespace wl::test
