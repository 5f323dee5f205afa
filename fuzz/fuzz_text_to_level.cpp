// Fuzz target: text to level. The first byte picks the separators (from a small
// set, odd ones included); the rest is the text. Checks the result against a
// plain reading of the grammar, the message of a refused text, the form of the
// value, and the value against the C library's strtold (C locale), to one unit in
// the last place of the 64-bit significand (the rounding of halfway cases close
// to a tie is free).

#include <locale.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "numtext/numtext.h"
#include "oracle.h"

namespace {

using wl::fuzz::Escaped;

constexpr wl::NumberFormat kFormats[16] = {
    {'.', ','},  {',', ','},    {',', '.'},    {',', '\xA0'}, {'.', '.'}, {',', ' '},
    {'.', '\''}, {'e', ','},    {'0', '.'},    {'-', '+'},    {' ', '\t'}, {'\0', '\0'},
    {'\xFF', '\xA0'}, {'E', 'e'}, {'+', '-'},  {'.', '5'},
};

enum class Kind { Refused, Number, Infinity, NaN };

struct Reading {
    Kind kind = Kind::Refused;
    bool negative = false;
    std::string number;   // the number without its sign, "." as the point
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The rules read step by step on a plain string.
Reading Read(std::string s, const wl::NumberFormat& f) {
    Reading r;
    if (f.ThousandSeparator != f.DecimalSeparator && s.find(f.ThousandSeparator) != std::string::npos) return r;
    if (f.DecimalSeparator != '.' && s.find('.') != std::string::npos) return r;
    if (const size_t at = s.find(f.DecimalSeparator); at != std::string::npos) s[at] = '.';
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
    s = s.substr(begin, end - begin);
    if (s.size() > 255) return r;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) r.negative = s[i++] == '-';
    if (i == s.size()) return r;
    const char c = s[i];
    if (!(c == '.' || IsDigit(c) || c == 'E' || c == 'e')) {
        std::string word = s.substr(i);
        for (char& ch : word) ch = Lower(ch);
        if (word == "inf") r.kind = Kind::Infinity;
        if (word == "nan") r.kind = Kind::NaN;
        return r;
    }
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        } else if (i == s.size() || !IsDigit(s[i])) {
            return r;
        }
        while (i < s.size() && IsDigit(s[i])) ++i;
    }
    if (i != s.size()) return r;
    r.kind = Kind::Number;
    r.number = s.substr(start);
    return r;
}

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const wl::NumberFormat format = kFormats[data[0] & 0x0F];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto where = [&] {
        return "text \"" + Escaped(text) + "\", separators \"" + Escaped(std::string(1, format.DecimalSeparator)) +
               "\" \"" + Escaped(std::string(1, format.ThousandSeparator)) + "\"";
    };
    const Reading reading = Read(text, format);

    wl::Extended value;
    try {
        value = wl::TextToLevel(text, format);
    } catch (const wl::Failure& failure) {
        WL_FUZZ_CHECK(reading.kind == Kind::Refused, where() + " refused: " + Escaped(failure.Message()));
        WL_FUZZ_CHECK(failure.Message() == "\"" + text + "\" is an invalid float",
                      where() + ", message " + Escaped(failure.Message()));
        return 0;
    }
    WL_FUZZ_CHECK(reading.kind != Kind::Refused, where() + " accepted");
    WL_FUZZ_CHECK(wl::fuzz::IsCanonical(value), where() + ": not in canonical form");
    switch (reading.kind) {
    case Kind::Refused: break;
    case Kind::NaN:
        WL_FUZZ_CHECK(value.IsNaN() && (value.significand >> 62) == 3, where() + ": not a quiet NaN");
        break;
    case Kind::Infinity:
        WL_FUZZ_CHECK(value.IsInfinity() && value.sign == reading.negative, where() + ": not the infinity");
        break;
    case Kind::Number: {
        WL_FUZZ_CHECK(!value.IsNaN() && value.sign == reading.negative, where() + ": sign or NaN");
        if (!wl::test::kX87LongDouble) break;
        char* end = nullptr;
        long double expected = strtold_l(reading.number.c_str(), &end, CLocale());
        if (end == reading.number.c_str()) expected = 0;   // no digits: zero
        const long double got = std::fabs(wl::test::ToLongDouble(value));
        const bool near = got == expected || got == std::nextafterl(expected, 0.0L) ||
                          got == std::nextafterl(expected, HUGE_VALL);
        char detail[200];
        std::snprintf(detail, sizeof detail, ": got %.25Lg, strtold %.25Lg", got, expected);
        WL_FUZZ_CHECK(near, where() + detail);
        break;
    }
    }
    return 0;
}
