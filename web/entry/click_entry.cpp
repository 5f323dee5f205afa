// The calculator's core as the page calls it: one click from the four texts of the
// edit boxes and the separators of the browser's locale, answered with the texts of
// the two result labels or the failure's message; and the error box's title and text,
// by the rules of every window.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "application_title.h"
#include "calc/water_level.h"
#include "failure_text.h"
#include "numtext/numtext.h"
#include "numtext/separator_rule.h"

namespace {

// How the page read the separators: at start-up, or again after the browser's
// languages changed, by the rules of the window's locale reader.
enum SeparatorRead : int { kStartUp = 0, kEightBit = 1 };

void TakeSeparator(std::string_view setting, int read, char& separator) {
    (void)wl::SeparatorFromUtf8(setting, read == kEightBit ? wl::LocaleRead::EightBit : wl::LocaleRead::StartUp,
                                separator);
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
// The last text asked for besides a click, with its length; valid until the next.
std::string lastText;
uint32_t lastTextWords[2];

const uint32_t* PutText(std::string text) {
    lastText = std::move(text);
    lastTextWords[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lastText.data()));
    lastTextWords[1] = static_cast<uint32_t>(lastText.size());
    return lastTextWords;
}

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

// The error box's text for a failure's message (UTF-8), its line breaks CR LF; the
// answer is the text's address and length, valid until the next call.
EMSCRIPTEN_KEEPALIVE const uint32_t* waterlevel_box_text(const char* message, size_t length) {
    return PutText(wl::shell::BoxText({message, length}));
}

// The message of a failure whose text cannot be read, as every window words it; the
// answer as for the box's text.
EMSCRIPTEN_KEEPALIVE const uint32_t* waterlevel_unknown_failure() { return PutText(wl::shell::kUnknownFailure); }

// The error box's title for the page's file name (UTF-8): the name without its last
// extension. A page has a title however it is named: where that leaves nothing, the
// program's own name. The answer as for the box's text.
EMSCRIPTEN_KEEPALIVE const uint32_t* waterlevel_box_title(const char* fileName, size_t length) {
    std::string title = wl::shell::FileTitle(std::string_view(fileName, length));
    return PutText(title.empty() ? std::string(wl::shell::kUnnamedTitle) : std::move(title));
}

}  // extern "C"
