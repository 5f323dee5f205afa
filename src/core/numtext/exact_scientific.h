#pragma once

// The scientific digits of a double, exactly: the whole decimal expansion of the
// binary value (at most 767 significant digits), rounded to `precision` digits after
// the first, halves to even, written as std::to_chars writes it ("d.ddde+XX").
// The core takes these in place of the standard library's std::to_chars where that
// is missing (libc++ before 14) or costly: a libc++ that has it brings some 100 KB
// of tables with it, more than all the rest of the web page's module
// (WATERLEVEL_OWN_SCIENTIFIC_DIGITS).

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace wl {

inline std::to_chars_result ToCharsScientific(char* first, char* last, double value, int precision) {
    if (precision < 0) precision = 6;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    char* out = first;
    const auto put = [&](const char* text, size_t length) {
        if (static_cast<size_t>(last - out) < length) return false;
        std::memcpy(out, text, length);
        out += length;
        return true;
    };
    const std::to_chars_result tooLarge{last, std::errc::value_too_large};
    if (negative && !put("-", 1)) return tooLarge;
    if (biased == 0x7FF) {
        if (!(mantissa == 0 ? put("inf", 3) : put("nan", 3))) return tooLarge;
        return {out, std::errc{}};
    }

    // value = mantissa x 2^exponent2, as a decimal integer in base-10^9 limbs
    // (least significant first) times 10^exponent10.
    int exponent2 = biased == 0 ? -1074 : biased - 1075;
    if (biased != 0) mantissa |= uint64_t{1} << 52;
    constexpr uint32_t kBase = 1000000000;
    uint32_t limbs[96] = {};
    int count = 0;
    for (uint64_t m = mantissa; m != 0; m /= kBase) limbs[count++] = static_cast<uint32_t>(m % kBase);
    const auto multiply = [&](uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            const uint64_t product = uint64_t{limbs[i]} * factor + carry;
            limbs[i] = static_cast<uint32_t>(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0) {
            limbs[count++] = static_cast<uint32_t>(carry % kBase);
            carry /= kBase;
        }
    };
    int exponent10 = 0;
    if (exponent2 >= 0) {
        for (; exponent2 >= 29; exponent2 -= 29) multiply(uint32_t{1} << 29);
        if (exponent2 > 0) multiply(uint32_t{1} << exponent2);
    } else {
        // m x 2^-k = m x 5^k x 10^-k
        exponent10 = exponent2;
        int k = -exponent2;
        for (; k >= 13; k -= 13) multiply(1220703125u);   // 5^13
        uint32_t rest = 1;
        while (k-- > 0) rest *= 5;
        multiply(rest);
    }

    // The decimal digits, most significant first.
    char digits[800];
    int length = 0;
    if (count == 0) {
        digits[length++] = '0';
    } else {
        char top[10];
        int topLength = 0;
        for (uint32_t v = limbs[count - 1]; v != 0; v /= 10) top[topLength++] = static_cast<char>('0' + v % 10);
        while (topLength > 0) digits[length++] = top[--topLength];
        for (int i = count - 2; i >= 0; --i) {
            uint32_t v = limbs[i];
            for (int d = 8; d >= 0; --d) {
                digits[length + d] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            length += 9;
        }
    }
    int exponent = count == 0 ? 0 : length - 1 + exponent10;

    // Rounded to 1 + precision significant digits, halves to even.
    const int wanted = 1 + precision;
    if (length > wanted) {
        bool up = false;
        if (digits[wanted] > '5') {
            up = true;
        } else if (digits[wanted] == '5') {
            for (int i = wanted + 1; i < length && !up; ++i) up = digits[i] != '0';
            if (!up) up = (digits[wanted - 1] - '0') % 2 != 0;
        }
        length = wanted;
        if (up) {
            int i = wanted - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';
                ++exponent;
            }
        }
    }

    if (!put(digits, 1)) return tooLarge;
    if (precision > 0) {
        if (!put(".", 1)) return tooLarge;
        const int given = length - 1 < precision ? length - 1 : precision;
        if (!put(digits + 1, static_cast<size_t>(given))) return tooLarge;
        for (int i = given; i < precision; ++i)
            if (!put("0", 1)) return tooLarge;
    }
    char tail[8] = {'e', exponent < 0 ? '-' : '+'};
    int tailLength = 2;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) tail[tailLength++] = static_cast<char>('0' + magnitude / 100);
    tail[tailLength++] = static_cast<char>('0' + magnitude / 10 % 10);
    tail[tailLength++] = static_cast<char>('0' + magnitude % 10);
    if (!put(tail, static_cast<size_t>(tailLength))) return tooLarge;
    return {out, std::errc{}};
}

}  // namespace wl
