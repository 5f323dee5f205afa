// Fuzz target: level to text. Bytes 0 to 7 are the double (low byte first), byte 8
// the number of decimals (modulo 19), byte 9 picks the separators. Checks the
// characters and the layout of the text, its sign, and that reading it back gives
// the level to within half a unit of the last decimal (with the slack of the
// rounding rules), or two significant digits in the exponential layout.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "numtext/numtext.h"
#include "oracle.h"

namespace {

using wl::fuzz::Escaped;

// Decimal separators that the text cannot mistake for a digit, a sign or an
// exponent; thousands separators of every kind, since they decide whether a "-"
// stays.
constexpr wl::NumberFormat kFormats[8] = {
    {'.', ','}, {',', ','}, {',', '.'}, {',', '\xA0'}, {'.', '0'}, {'\xA0', 'E'}, {'\'', '+'}, {' ', '1'},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t bytes[10] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    double level;
    std::memcpy(&level, bytes, sizeof level);
    const int decimals = bytes[8] % 19;
    const wl::NumberFormat format = kFormats[bytes[9] & 7];
    const char dec = format.DecimalSeparator;
    const char thou = format.ThousandSeparator;

    const std::string text = wl::LevelToText(level, decimals, format);
    const auto where = [&] {
        char described[160];
        std::snprintf(described, sizeof described, "level %a (%.17g), %d decimals, separators \"%s\" \"%s\": ",
                      level, level, decimals, Escaped(std::string(1, dec)).c_str(),
                      Escaped(std::string(1, thou)).c_str());
        return described + Escaped(text);
    };

    WL_FUZZ_CHECK(text == wl::LevelToText(level, decimals, format), where() + ": not the same twice");
    if (std::isnan(level)) {
        WL_FUZZ_CHECK(text == "Nan", where());
        return 0;
    }
    if (std::isinf(level)) {
        WL_FUZZ_CHECK(text == (level > 0 ? "+Inf" : "-Inf"), where());
        return 0;
    }
    WL_FUZZ_CHECK(!text.empty() && text.size() <= 255, where() + ": length");
    for (const char c : text) {
        WL_FUZZ_CHECK(IsDigit(c) || c == '-' || c == '+' || c == 'E' || c == dec, where() + ": character");
    }

    // The sign: kept for a negative value unless all that follows it shows zero.
    const bool minus = text[0] == '-';
    WL_FUZZ_CHECK(!minus || std::signbit(level), where() + ": sign of a positive value");
    const std::string body = text.substr(minus ? 1 : 0);
    if (std::signbit(level) && !minus) {
        for (const char c : body) {
            WL_FUZZ_CHECK(c == '0' || c == '+' || c == 'E' || c == dec || c == thou, where() + ": sign dropped");
        }
    }

    // The layout: fixed with `decimals` digits after the separator, or d.dE+ddd.
    std::string plain;   // the magnitude as the C library reads it
    const size_t e = body.find('E');
    if (e == std::string::npos) {
        const size_t point = body.find(dec);
        if (decimals == 0) {
            WL_FUZZ_CHECK(point == std::string::npos, where() + ": separator without decimals");
        } else {
            WL_FUZZ_CHECK(point != std::string::npos && body.size() - point - 1 == static_cast<size_t>(decimals),
                          where() + ": decimals");
        }
        const std::string integer = body.substr(0, point);
        WL_FUZZ_CHECK(!integer.empty() && (integer == "0" || integer[0] != '0'), where() + ": integer part");
        for (size_t i = 0; i < body.size(); ++i) {
            WL_FUZZ_CHECK(i == point || IsDigit(body[i]), where() + ": fixed layout");
        }
        plain = body;
        if (point != std::string::npos) plain[point] = '.';
    } else {
        WL_FUZZ_CHECK(std::fabs(level) >= 1e230, where() + ": exponential layout for a short text");
        WL_FUZZ_CHECK(body.size() >= 8 && IsDigit(body[0]) && body[0] != '0' && body[1] == dec && IsDigit(body[2]) &&
                          e == 3 && (body[4] == '+' || body[4] == '-'),
                      where() + ": exponential layout");
        for (size_t i = 5; i < body.size(); ++i) WL_FUZZ_CHECK(IsDigit(body[i]), where() + ": exponent");
        plain = body;
        plain[1] = '.';
    }

    // Read back with the plain separators, and compare in the 80-bit format.
    if (!wl::test::kX87LongDouble) return 0;
    const wl::Extended read = wl::TextToLevel(plain, wl::NumberFormat{'.', '.'});
    const long double back = wl::test::ToLongDouble(read);
    const long double magnitude = std::fabs(static_cast<long double>(level));
    const long double error = std::fabs(back - magnitude);
    // Half a unit of the last decimal (a dropped 4 followed by nines and an 8 or 9
    // may round up from a little less), plus the rounding to 17 digits first.
    const long double bound = e == std::string::npos
                                  ? 0.51L * std::pow(10.0L, -decimals) + 1e-15L * magnitude
                                  : 0.06L * magnitude;
    char numbers[120];
    std::snprintf(numbers, sizeof numbers, ": reads back as %.21Lg, off by %.3Lg", back, error);
    WL_FUZZ_CHECK(error <= bound, where() + numbers);
    return 0;
}
