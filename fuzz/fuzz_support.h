#pragma once

// What the fuzz targets share: a check that aborts with a message, strict UTF-8
// validation (the core's), and the 80-bit value as this machine's long double.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arith/extended.h"
#include "utf8.h"

namespace wl::fuzz {

using ::wl::IsValidUtf8;

// Writes the bytes of a text with control characters, backslashes and (unless the
// text is valid UTF-8) bytes above 0x7F escaped as \xNN.
inline std::string Escaped(std::string_view text) {
    const bool utf8 = IsValidUtf8(text);
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 0x20 && c < 0x7F && c != '\\') || (utf8 && c >= 0x80)) {
            out += ch;
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        }
    }
    return out;
}

[[noreturn]] inline void Violated(const char* what, const std::string& detail, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n%s\n", file, line, what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

#define WL_FUZZ_CHECK(condition, detail)                                              \
    do {                                                                              \
        if (!(condition)) ::wl::fuzz::Violated(#condition, (detail), __FILE__, __LINE__); \
    } while (false)

// Whether an extended value is in the form the operations produce: a normal
// number with its leading bit, a subnormal or zero with exponent 0, an infinity
// with only the leading bit, or a NaN with the leading bit.
inline bool IsCanonical(const Extended& e) {
    constexpr uint64_t kLead = uint64_t{1} << 63;
    if (e.exponent == 0) return (e.significand & kLead) == 0;
    return (e.significand & kLead) != 0;
}

}  // namespace wl::fuzz
