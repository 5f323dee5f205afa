// The strict UTF-8 check that the command line applies to batch lines and the fuzz
// targets to the texts they make: each kind of sequence at its edges.

#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, StrictSequences) {
    struct Case {
        std::string text;
        bool valid;
        const char* what;
    };
    const Case cases[] = {
        {"", true, "the empty text"},
        {"1,5 \x7F", true, "ASCII up to DEL"},
        {std::string("a\0b", 3), true, "a NUL byte"},
        {"\xC2\x80", true, "U+0080, the smallest two-byte sequence"},
        {"\xDF\xBF", true, "U+07FF"},
        {"\xE0\xA0\x80", true, "U+0800, the smallest three-byte sequence"},
        {"\xD1\x87 \xD1\x83\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD0\xBD\xD1\x8C", true, "Cyrillic"},
        {"\xED\x9F\xBF", true, "U+D7FF, just below the surrogates"},
        {"\xEE\x80\x80", true, "U+E000, just above them"},
        {"\xEF\xBF\xBF", true, "U+FFFF"},
        {"\xF0\x90\x80\x80", true, "U+10000, the smallest four-byte sequence"},
        {"\xF4\x8F\xBF\xBF", true, "U+10FFFF, the largest"},
        {"\x80", false, "a lone continuation byte"},
        {"\xC0\x80", false, "an overlong NUL"},
        {"\xC1\xBF", false, "an overlong two-byte form"},
        {"\xE0\x9F\xBF", false, "an overlong three-byte form"},
        {"\xF0\x8F\xBF\xBF", false, "an overlong four-byte form"},
        {"\xED\xA0\x80", false, "the first surrogate"},
        {"\xED\xBF\xBF", false, "the last surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xF5\x80\x80\x80", false, "a lead byte that is never UTF-8"},
        {"\xFF", false, "the byte FF"},
        {"\xD1", false, "a sequence cut short at the end"},
        {"\xE2\x82", false, "a three-byte sequence cut short"},
        {"\xD1 ", false, "a lead byte followed by ASCII"},
    };
    for (const Case& c : cases) EXPECT_EQ(wl::IsValidUtf8(c.text), c.valid) << c.what;
}

}  // namespace
