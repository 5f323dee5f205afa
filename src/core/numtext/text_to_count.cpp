// Counts (32-bit integers) from text and back. Neither direction depends on the
// locale: only ASCII digits, signs and the base prefixes are understood.

#include <cstdint>
#include <string>
#include <string_view>

#include "numtext/numtext.h"
#include "numtext/refusal.h"

namespace wl {
namespace {

[[noreturn]] void RefuseCount(std::string_view text) { numtext_detail::RefuseText(text, " is an invalid integer"); }

// The value of `c` as a digit, or a value >= 16 when it is none.
unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return 16;
}

}  // namespace

int32_t TextToCount(std::string_view text) {
    if (text.size() > kMaxNumberText) RefuseCount(text);
    const size_t end = text.size();
    size_t i = 0;
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;

    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    unsigned base = 10;
    if (i < end) {
        const char c = text[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '0' && i + 1 < end && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        }
    }

    // Leading zeros go, but the last character of the text always stays.
    while (i + 1 < end && text[i] == '0') ++i;
    if (i >= end) RefuseCount(text);

    const uint64_t limit = base != 10 ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
    uint64_t value = 0;
    for (; i < end; ++i) {
        const unsigned digit = DigitValue(text[i]);
        if (digit >= base) RefuseCount(text);
        value = value * base + digit;
        if (value > limit) RefuseCount(text);
    }

    uint32_t bits = static_cast<uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

std::string CountToText(int32_t count) {
    char buffer[12];
    char* p = buffer + sizeof buffer;
    // The magnitude as unsigned, so that -2147483648 needs no special case.
    uint32_t magnitude = count < 0 ? 0u - static_cast<uint32_t>(count) : static_cast<uint32_t>(count);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (count < 0) *--p = '-';
    return std::string(p, buffer + sizeof buffer);
}

}  // namespace wl
