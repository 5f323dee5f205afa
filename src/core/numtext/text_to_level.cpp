// Text to level: the text is checked against the separators, trimmed and read as
// a decimal number (decimal_parse.h), whose value is rounded to the extended
// format with integer arithmetic only (decimal_to_binary.h).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numtext/decimal_parse.h"
#include "numtext/decimal_to_binary.h"
#include "numtext/numtext.h"
#include "numtext/refusal.h"

namespace wl {

namespace {

[[noreturn]] void RefuseFloat(std::string_view text) { numtext_detail::RefuseText(text, " is an invalid float"); }

bool Contains(std::string_view text, char c) {
    return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
}

// The high bit of every byte of v that is zero (and maybe of bytes above the
// first zero byte, which does not matter for the first one's position).
constexpr uint64_t ZeroBytes(uint64_t v) {
    return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

constexpr uint64_t EveryByte(char c) {
    return 0x0101010101010101ull * static_cast<unsigned char>(c);
}

struct SeparatorScan {
    bool refused = false;
    size_t point = std::string_view::npos;   // the first decimal separator
};

// A thousands separator (unless it is the decimal one) refuses the text, and so
// does a "." when the decimal separator is another character.
SeparatorScan ScanSeparators(std::string_view text, char decimal, char thousand) {
    const bool thousandRefuses = thousand != decimal;
    const bool pointRefuses = decimal != '.';
    SeparatorScan scan;
    if (text.size() > 64) {
        scan.refused = (thousandRefuses && Contains(text, thousand)) || (pointRefuses && Contains(text, '.'));
        const void* found = scan.refused ? nullptr : std::memchr(text.data(), decimal, text.size());
        if (found != nullptr)
            scan.point = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        return scan;
    }
    // Eight bytes at a time, then the rest one by one.
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t thousands = EveryByte(thousand);
        const uint64_t points = EveryByte('.');
        const uint64_t decimals = EveryByte(decimal);
        for (; i + 8 <= text.size(); i += 8) {
            uint64_t v;
            std::memcpy(&v, text.data() + i, sizeof v);
            if ((thousandRefuses && ZeroBytes(v ^ thousands) != 0) || (pointRefuses && ZeroBytes(v ^ points) != 0)) {
                scan.refused = true;
                return scan;
            }
            if (scan.point == std::string_view::npos) {
                const uint64_t found = ZeroBytes(v ^ decimals);
                if (found != 0) scan.point = i + static_cast<size_t>(std::countr_zero(found) / 8);
            }
        }
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((thousandRefuses && c == thousand) || (pointRefuses && c == '.')) {
            scan.refused = true;
            return scan;
        }
        if (c == decimal && scan.point == std::string_view::npos) scan.point = i;
    }
    return scan;
}

}  // namespace

Extended TextToLevel(std::string_view text, const NumberFormat& format) {
    using namespace numtext_detail;

    const SeparatorScan scan = ScanSeparators(text, format.DecimalSeparator, format.ThousandSeparator);
    if (scan.refused) RefuseFloat(text);
    // The first decimal separator reads as "."; later ones stay as they are.
    const size_t point = scan.point;
    auto at = [&](size_t i) -> unsigned char {
        return i == point ? static_cast<unsigned char>('.') : static_cast<unsigned char>(text[i]);
    };

    // Control characters and blanks at both ends go.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && at(begin) <= 32) ++begin;
    while (end > begin && at(end - 1) <= 32) --end;
    if (end - begin > kMaxNumberText) RefuseFloat(text);

    const std::string_view trimmed = text.substr(begin, end - begin);
    const size_t trimmedPoint =
        point != std::string_view::npos && point >= begin && point < end ? point - begin
                                                                         : std::string_view::npos;

    DecimalSyntax syntax;
    if (!ParseDecimalSyntax(trimmed, trimmedPoint, syntax)) RefuseFloat(text);
    switch (syntax.kind) {
        case DecimalKind::Infinity:
            return Extended::Infinity(syntax.negative);
        case DecimalKind::NaN:
            return Extended::DefaultNaN();
        case DecimalKind::Number:
            break;
    }

    const DecimalSignificand significand =
        RoundSignificand(syntax.integerDigits, syntax.fractionDigits);
    if (significand.digits == 0) return Extended::Zero(syntax.negative);
    const int32_t exponent = ApplyWrittenExponent(significand.exponent, syntax.exponentNegative,
                                                  syntax.exponentDigits);
    if (exponent >= kExponentLimit) return Extended::Infinity(syntax.negative);
    if (exponent <= -kExponentLimit) return Extended::Zero(syntax.negative);
    return DecimalToExtended(syntax.negative, significand.digits, significand.digitCount, exponent);
}

}  // namespace wl
