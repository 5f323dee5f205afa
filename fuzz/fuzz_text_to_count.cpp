// Fuzz target: text to count. The whole input is the text. Checks the result
// against a plain reading of the rules and the message of a refused text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "numtext/numtext.h"

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

std::optional<int32_t> Read(const std::string& s) {
    if (s.size() > 255) return std::nullopt;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    unsigned base = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16, ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16, i += 2;
    } else if (i < s.size() && s[i] == '%') {
        base = 2, ++i;
    } else if (i < s.size() && s[i] == '&') {
        base = 8, ++i;
    }
    while (i + 1 < s.size() && s[i] == '0') ++i;
    if (i == s.size()) return std::nullopt;
    const uint64_t limit = base == 10 ? (negative ? 2147483648u : 2147483647u) : 4294967295u;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = DigitValue(s[i]);
        if (d >= static_cast<int>(base)) return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
        if (v > limit) return std::nullopt;
    }
    const auto bits = static_cast<uint32_t>(negative ? 0 - v : v);
    return static_cast<int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto where = [&] { return "text \"" + wl::fuzz::Escaped(text) + "\""; };
    const std::optional<int32_t> expected = Read(text);
    int32_t count;
    try {
        count = wl::TextToCount(text);
    } catch (const wl::Failure& failure) {
        WL_FUZZ_CHECK(!expected, where() + " refused");
        WL_FUZZ_CHECK(failure.Message() == "\"" + text + "\" is an invalid integer",
                      where() + ", message " + wl::fuzz::Escaped(failure.Message()));
        return 0;
    }
    WL_FUZZ_CHECK(expected, where() + " accepted as " + std::to_string(count));
    WL_FUZZ_CHECK(count == *expected, where() + " gives " + std::to_string(count) + ", not " + std::to_string(*expected));
    const std::string back = wl::CountToText(count);
    WL_FUZZ_CHECK(back == std::to_string(count), where() + ": count text " + back);
    return 0;
}
