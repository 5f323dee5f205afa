// Text to level: the text is checked against the separators, trimmed and read as
// a decimal number (decimal_parse.h), whose value is rounded to the extended
// format with integer arithmetic only (decimal_to_binary.h).

#include <cstddef>
#include <cstring>

#include "numtext/decimal_parse.h"
#include "numtext/decimal_to_binary.h"
#include "numtext/numtext.h"

namespace wl {

namespace {

constexpr size_t kMaxTrimmedLength = 255;

[[noreturn]] void RefuseFloat(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 22);
    message += '"';
    message.append(text.data(), text.size());
    message += "\" is an invalid float";
    throw Failure(message);
}

bool Contains(std::string_view text, char c) {
    return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
}

}  // namespace

Extended TextToLevel(std::string_view text, const NumberFormat& format) {
    using namespace numtext_detail;
    const char decimal = format.DecimalSeparator;
    const char thousand = format.ThousandSeparator;

    // A thousands separator (unless it is the decimal one) refuses the text, and so
    // does a "." when the decimal separator is another character. The first
    // decimal separator reads as "."; later ones stay as they are.
    const bool thousandRefuses = thousand != decimal;
    const bool pointRefuses = decimal != '.';
    size_t point = std::string_view::npos;
    if (text.size() <= 32) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if ((thousandRefuses && c == thousand) || (pointRefuses && c == '.')) RefuseFloat(text);
            if (c == decimal && point == std::string_view::npos) point = i;
        }
    } else {
        if (thousandRefuses && Contains(text, thousand)) RefuseFloat(text);
        if (pointRefuses && Contains(text, '.')) RefuseFloat(text);
        const void* found = std::memchr(text.data(), decimal, text.size());
        if (found != nullptr) point = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    }
    auto at = [&](size_t i) -> unsigned char {
        return i == point ? static_cast<unsigned char>('.') : static_cast<unsigned char>(text[i]);
    };

    // Control characters and blanks at both ends go.
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && at(begin) <= 32) ++begin;
    while (end > begin && at(end - 1) <= 32) --end;
    if (end - begin > kMaxTrimmedLength) RefuseFloat(text);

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
