// The calculator's core as the page calls it: one click from the four texts of the
// edit boxes and the separators of the browser's locale, answered with the texts of
// the two result labels or the failure's message.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calc/water_level.h"
#include "numtext/numtext.h"

namespace {

// How the page read the separators: at start-up, or again after the browser's
// languages changed. The rules are those of the window's locale reader: at start-up
// the first character counts when it is ASCII; after a change the first byte of a
// setting of one to three bytes counts.
enum SeparatorRead : int { kStartUp = 0, kEightBit = 1 };

void TakeSeparator(std::string_view setting, int read, char& separator) {
    if (setting.empty()) return;
    const auto first = static_cast<unsigned char>(setting[0]);
    if (read == kEightBit) {
        if (setting.size() <= 3) separator = static_cast<char>(first);
    } else if (first != 0 && first < 0x80) {
        separator = static_cast<char>(first);
    }
}

// What the page reads after a click: for each of Label10, Label12 and the failure,
// whether it is there, and its UTF-8 bytes (which may hold a NUL).
struct Answer {
    uint32_t present[3];
    const char* text[3];
    uint32_t length[3];
};

wl::ClickResult lastResult;
Answer lastAnswer;

void Put(int slot, const std::optional<std::string>& text) {
    lastAnswer.present[slot] = text.has_value() ? 1 : 0;
    lastAnswer.text[slot] = text ? text->data() : nullptr;
    lastAnswer.length[slot] = text ? static_cast<uint32_t>(text->size()) : 0;
}

}  // namespace

extern "C" {

// The texts are UTF-8 of the given byte lengths; the answer stays valid until the
// next click.
EMSCRIPTEN_KEEPALIVE const Answer* waterlevel_click(const char* edit1, size_t length1, const char* edit2,
                                                    size_t length2, const char* edit3, size_t length3,
                                                    const char* edit4, size_t length4, const char* decimal,
                                                    size_t decimalLength, const char* thousand,
                                                    size_t thousandLength, int read) {
    wl::NumberFormat format;
    TakeSeparator({decimal, decimalLength}, read, format.DecimalSeparator);
    TakeSeparator({thousand, thousandLength}, read, format.ThousandSeparator);
    const wl::ClickInput input{std::string(edit1, length1), std::string(edit2, length2),
                               std::string(edit3, length3), std::string(edit4, length4)};
    lastResult = wl::CalculateClick(input, format);
    Put(0, lastResult.levelText);
    Put(1, lastResult.thresholdText);
    Put(2, lastResult.failure);
    return &lastAnswer;
}

}  // extern "C"
