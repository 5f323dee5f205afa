#pragma once

// The stages of reading a level text after its separators have been checked and
// it has been trimmed, with "." as the decimal point:
//   1. ParseDecimalSyntax: the grammar; splits the text into sign, digit runs and
//      exponent, or refuses it.
//   2. RoundSignificand: the first 28 significant digits as an integer, rounded on
//      the digits after them (halves to even), with the point placement.
//   3. ApplyWrittenExponent: the written exponent, gathered and added, held
//      within -10000 .. 10000.
// The binary rounding is in decimal_to_binary.h.

#include <cstdint>
#include <string_view>

#include "numtext/bigint.h"

namespace wl::numtext_detail {

enum class DecimalKind { Number, Infinity, NaN };

struct DecimalSyntax {
    bool negative = false;
    DecimalKind kind = DecimalKind::Number;
    std::string_view integerDigits;    // before the point (maybe empty)
    std::string_view fractionDigits;   // after the point (maybe empty)
    bool exponentNegative = false;
    std::string_view exponentDigits;   // maybe empty
};

// Returns false when the text does not have the form of a level text.
bool ParseDecimalSyntax(std::string_view text, DecimalSyntax& out);

inline constexpr int kSignificandDigits = 28;

struct DecimalSignificand {
    u128 digits = 0;        // M, below or equal to 10^28 (0 when no nonzero digit)
    int32_t exponent = 0;   // value = digits * 10^exponent (before the written exponent)
    int32_t digitCount = 0; // decimal digits of `digits` (0 .. 28)
};

// Digits are the ASCII digits of the two runs; leading zeros are skipped.
DecimalSignificand RoundSignificand(std::string_view integerDigits,
                                    std::string_view fractionDigits);

inline constexpr int32_t kExponentLimit = 10000;

// The written exponent's digits are gathered while the value gathered is below
// 100000; the sum with `exponent` is held within -kExponentLimit .. kExponentLimit
// (either end means "beyond").
int32_t ApplyWrittenExponent(int32_t exponent, bool writtenNegative,
                             std::string_view writtenDigits);

}  // namespace wl::numtext_detail
