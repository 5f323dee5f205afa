#include "batch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "batch_jobs.h"
#include "calc/water_level.h"
#include "exit_status.h"
#include "line_reader.h"
#include "messages.h"
#include "utf8.h"

namespace wl::cli {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Takes a line apart as it is parsed, accepting only an array of four strings and
// stopping at the first thing that is not one.
class ClickReader {
public:
    std::array<std::string, 4> texts;
    size_t count = 0;
    std::string problem;   // empty while the line may still be a click

    bool null() { return Element("null"); }
    bool boolean(bool) { return Element("a boolean"); }
    bool number_integer(json::number_integer_t) { return Element("a number"); }
    bool number_unsigned(json::number_unsigned_t) { return Element("a number"); }
    bool number_float(json::number_float_t, const json::string_t&) { return Element("a number"); }
    bool binary(json::binary_t&) { return Element("binary data"); }
    bool string(json::string_t& value) {
        if (depth_ != 1) return Element("a string");
        if (count == texts.size()) return Fail("the array has more than four elements");
        texts[count++] = std::move(value);
        return true;
    }
    bool start_object(std::size_t) { return Element("an object"); }
    bool key(json::string_t&) { return Fail("unexpected key"); }
    bool end_object() { return Fail("unexpected end of object"); }
    bool start_array(std::size_t) {
        if (depth_ != 0) return Element("an array");
        depth_ = 1;
        return true;
    }
    bool end_array() {
        depth_ = 0;
        if (count != texts.size()) {
            return Fail("the array has " + std::to_string(count) + " element" + (count == 1 ? "" : "s") +
                        ", not four");
        }
        complete_ = true;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        if (problem.empty()) {
            problem = complete_ ? "text after the array (at byte " + std::to_string(position) + ")"
                                : "not valid JSON (at byte " + std::to_string(position) + ")";
        }
        return false;
    }

    bool Complete() const { return complete_ && problem.empty(); }

private:
    bool Element(const char* what) {
        if (depth_ == 0) return Fail(std::string("not a JSON array but ") + what);
        return Fail("element " + std::to_string(count + 1) + " is " + what + ", not a string");
    }
    bool Fail(std::string message) {
        if (problem.empty()) problem = std::move(message);
        return false;
    }

    int depth_ = 0;
    bool complete_ = false;
};

ordered_json OptionalText(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

std::string Dump(const ordered_json& value) {
    // Every text is valid UTF-8 here; replacing what is not is only a guard.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends `text`, valid UTF-8, as a JSON string exactly as the JSON library writes it
// (Dump): the quote, the backslash and the control characters escaped, the short forms
// where JSON has them, \u00xx in small letters for the others; everything else as it is.
void AppendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// A click's answer: {"label10":…,"label12":…,"error":…}, each a string or null. It is
// put together here rather than by the JSON library: the library's writer asks the C
// library for the locale's separators each time it starts, which writes one structure
// shared by the whole process: with many threads answering, that write and the object
// built for the writer took a tenth of the time of a quick click. The bytes are the
// library's.
std::string ClickAnswer(const ClickResult& result) {
    static constexpr const char* kKeys[] = {"label10", "label12", "error"};
    const std::optional<std::string>* const fields[] = {&result.levelText, &result.thresholdText, &result.failure};
    const bool allUtf8 = std::all_of(std::begin(fields), std::end(fields),
                                     [](const auto* text) { return !*text || IsValidUtf8(**text); });
    if (!allUtf8) {   // never from a valid line; the library replaces what is not UTF-8
        ordered_json answer;
        for (size_t i = 0; i < std::size(fields); ++i) answer[kKeys[i]] = OptionalText(*fields[i]);
        return Dump(answer);
    }
    std::string json;
    for (size_t i = 0; i < std::size(fields); ++i) {
        json += i == 0 ? "{\"" : ",\"";
        json += kKeys[i];
        json += "\":";
        if (*fields[i]) {
            AppendString(json, **fields[i]);
        } else {
            json += "null";
        }
    }
    json += '}';
    return json;
}

std::string InvalidInput(long long lineNumber, const std::string& reason) {
    ordered_json answer;
    answer["invalid_input"] = "line " + std::to_string(lineNumber) + ": " + reason;
    return Dump(answer);
}

}  // namespace

BatchAnswer AnswerLine(const std::string& line, long long lineNumber, const NumberFormat& format) {
    if (line.empty() || (line.size() == 1 && line[0] == '\r')) {
        return {InvalidInput(lineNumber, "empty line"), false};
    }
    if (!IsValidUtf8(line)) return {InvalidInput(lineNumber, "not valid UTF-8"), false};
    // JSON has no place for a NUL byte (in a string it must be escaped), and the
    // parser would take one for the end of the line and ignore what follows.
    if (const size_t nul = line.find('\0'); nul != std::string::npos) {
        return {InvalidInput(lineNumber, "not valid JSON: a NUL byte (at byte " + std::to_string(nul + 1) + ")"),
                false};
    }

    ClickReader reader;
    bool parsed = false;
    try {
        parsed = json::sax_parse(line, &reader, json::input_format_t::json, true);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed || !reader.Complete()) {
        return {InvalidInput(lineNumber, reader.problem.empty() ? "not valid JSON" : reader.problem), false};
    }

    const ClickInput input{std::move(reader.texts[0]), std::move(reader.texts[1]),
                           std::move(reader.texts[2]), std::move(reader.texts[3])};
    return {ClickAnswer(CalculateClick(input, format)), true};
}

int RunBatch(int in, Output& out, const NumberFormat& format, std::FILE* err, unsigned jobs) {
    if (jobs > 1) return RunBatchWithJobs(in, out, format, err, jobs);
    LineReader reader(in, [&out] { out.Flush(); });
    bool allValid = true;
    long long lineNumber = 0;
    std::string line;
    while (reader.Next(line) && !out.Failed()) {
        ++lineNumber;
        BatchAnswer answer = AnswerLine(line, lineNumber, format);
        allValid = allValid && answer.valid;
        answer.json += '\n';
        out.Write(answer.json);
        if (line.capacity() > LineReader::kKeptCapacity) std::string().swap(line);   // after a huge line
    }
    return EndBatch(reader.Error(), allValid, out, err);
}

int EndBatch(int readError, bool allValid, Output& out, std::FILE* err) {
    if (readError != 0) {
        out.Flush();
        const std::string message = messages::Fill(_("cannot read the input: %s"), {std::strerror(readError)});
        std::fprintf(err, "waterlevel-calc: %s\n", message.c_str());
        return kExitIoError;
    }
    return allValid ? kExitOk : kExitInvalidInput;
}

}  // namespace wl::cli
