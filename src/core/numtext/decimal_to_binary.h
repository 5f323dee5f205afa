#pragma once

// The binary rounding of a decimal value M * 10^E to the extended format, to
// nearest with halves to even, correctly rounded for every M and E.
//
// The fast path multiplies M by a 128-bit approximation of 10^E and rounds both
// ends of the interval that must hold the exact product; when both ends round
// alike (all but a vanishing share of texts) that is the result. Otherwise the
// exact path decides by comparing M * 10^E with the halfway point between two
// neighbouring extended values in big-integer arithmetic.

#include <cstdint>

#include "arith/extended.h"
#include "numtext/bigint.h"

namespace wl::numtext_detail {

// M (1 <= M <= 10^28, `digitCount` its decimal digits) times 10^exponent, with the
// sign. Any exponent is accepted; values beyond the range give infinity, values
// below half the smallest subnormal give zero.
Extended DecimalToExtended(bool negative, u128 digits, int32_t digitCount, int32_t exponent);

// The exact path alone: starting from `guess` (any nonnegative finite value or
// infinity, ideally a neighbour of the result), steps to the correctly rounded
// magnitude of M * 10^exponent and returns it with the sign. Each step costs a
// big-integer comparison.
Extended DecimalToExtendedExact(bool negative, u128 digits, int32_t exponent, Extended guess);

// -1, 0 or 1 as M * 10^exponent is below, equal to or above H * 2^exponent2.
int CompareDecimalWithBinary(u128 digits, int32_t exponent, u128 binary, int32_t exponent2);

}  // namespace wl::numtext_detail
