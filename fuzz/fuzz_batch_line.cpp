// Fuzz target: one line of waterlevel-calc --batch, as its reader answers it. The
// bytes are the line (without its line break: a line break in the bytes ends the
// line there, as the reader would); the decimal separator is "," and the thousands
// separator ".", as --decimal-separator=, --thousands-separator=. give them.
//
// Checks: the answer is one line of JSON, an object that is either a click's answer
// (label10, label12 and error in this order, each a string or null) or an
// invalid_input with the line's number at its start; it is a click's exactly when
// the line is valid UTF-8 without a raw NUL byte and, read whole by the JSON
// library's own parser, an array of four strings; and then it holds, text for text,
// what CalculateClick gives for those four strings, in the bytes the JSON library
// writes for them. The program's quick reader (for lines of the usual shape) and the
// JSON library's parser alone give the same answer, byte for byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "batch_answer.h"
#include "calc/water_level.h"
#include "fuzz_support.h"

namespace {

using nlohmann::json;
using wl::fuzz::Escaped;
using wl::fuzz::IsValidUtf8;

const wl::NumberFormat kFormat{',', '.'};
constexpr long long kLineNumber = 7;

// The line read as a whole document: its four texts when it is an array of four strings.
std::optional<wl::ClickInput> FourTexts(const std::string& line) {
    if (!IsValidUtf8(line) || line.find('\0') != std::string::npos) return std::nullopt;
    const json value = json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_array() || value.size() != 4) return std::nullopt;
    for (const json& text : value) {
        if (!text.is_string()) return std::nullopt;
    }
    return wl::ClickInput{value[0].get<std::string>(), value[1].get<std::string>(), value[2].get<std::string>(),
                          value[3].get<std::string>()};
}

json OrNull(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    if (const size_t end = line.find('\n'); end != std::string::npos) line.resize(end);

    const wl::cli::BatchAnswer answer = wl::cli::AnswerLine(line, kLineNumber, kFormat);
    const auto where = [&] { return "line \"" + Escaped(line) + "\": answer " + Escaped(answer.json); };

    const wl::cli::BatchAnswer library = wl::cli::AnswerLine(line, kLineNumber, kFormat, wl::cli::LineParser::kJsonLibrary);
    WL_FUZZ_CHECK(answer.json == library.json && answer.valid == library.valid,
                  where() + "; the JSON library alone reads it as " + Escaped(library.json));
    WL_FUZZ_CHECK(answer.json.find('\n') == std::string::npos, where() + "; more than one line");
    WL_FUZZ_CHECK(IsValidUtf8(answer.json), where());
    const json parsed = json::parse(answer.json, nullptr, false);
    WL_FUZZ_CHECK(!parsed.is_discarded() && parsed.is_object(), where() + "; not a JSON object");

    const std::optional<wl::ClickInput> texts = FourTexts(line);
    WL_FUZZ_CHECK(answer.valid == texts.has_value(), where() + (texts ? "; a click refused" : "; taken for a click"));
    if (!texts) {
        WL_FUZZ_CHECK(parsed.size() == 1 && parsed.contains("invalid_input") && parsed["invalid_input"].is_string(),
                      where());
        const std::string reason = parsed["invalid_input"].get<std::string>();
        const std::string start = "line " + std::to_string(kLineNumber) + ": ";
        WL_FUZZ_CHECK(reason.compare(0, start.size(), start) == 0 && reason.size() > start.size(), where());
        return 0;
    }

    const wl::ClickResult result = wl::CalculateClick(*texts, kFormat);
    const json expected = {{"label10", OrNull(result.levelText)}, {"label12", OrNull(result.thresholdText)},
                           {"error", OrNull(result.failure)}};
    WL_FUZZ_CHECK(parsed == expected, where() + "; CalculateClick gives " + Escaped(expected.dump()));
    // In this order, for a reader that takes the fields by place, and byte for byte as
    // the JSON library writes that object.
    nlohmann::ordered_json inOrder;
    inOrder["label10"] = OrNull(result.levelText);
    inOrder["label12"] = OrNull(result.thresholdText);
    inOrder["error"] = OrNull(result.failure);
    WL_FUZZ_CHECK(answer.json == inOrder.dump(), where() + "; the JSON library writes " + Escaped(inOrder.dump()));
    return 0;
}
