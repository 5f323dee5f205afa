#include "batch_answer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calc/water_level.h"
#include "exit_status.h"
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

// Eight bytes at a time: whether one of them is below 0x20, the quote or the
// backslash (each test is exact for the word as a whole), and whether one is above
// 0x7F.
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;
uint64_t Word(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
bool HasByteBelow(uint64_t word, unsigned char bound) { return ((word - kOnes * bound) & ~word & kHighBits) != 0; }
bool HasByte(uint64_t word, char byte) { return HasByteBelow(word ^ (kOnes * static_cast<unsigned char>(byte)), 1); }
bool NeedsEscape(uint64_t word) { return HasByteBelow(word, 0x20) || HasByte(word, '"') || HasByte(word, '\\'); }

bool IsAscii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        if ((Word(text.data() + i) & kHighBits) != 0) return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
}

// Appends `text`, valid UTF-8, as a JSON string exactly as the JSON library writes it
// (Dump): the quote, the backslash and the control characters escaped, the short forms
// where JSON has them, \u00xx in small letters for the others; everything else as it
// is. The bytes between two escapes go in at once.
void AppendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p < end; ++p) {
        while (end - p >= 8 && !NeedsEscape(Word(p))) p += 8;
        if (p == end) break;
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(run, static_cast<size_t>(p - run));
        run = p + 1;
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char code[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
                out.append(code, sizeof code);
            }
        }
    }
    out.append(run, static_cast<size_t>(end - run));
    out += '"';
}

// A click's answer: {"label10":…,"label12":…,"error":…}, each a string or null. It is
// put together here rather than by the JSON library: the library's writer asks the C
// library for the locale's separators each time it starts, which writes one structure
// shared by the whole process: with many threads answering, that write and the object
// built for the writer took a tenth of the time of a quick click. The bytes are the
// library's. `utf8`: the texts are known to be UTF-8 (see TextsAreUtf8); otherwise
// they are checked, and where one is not, the library writes the answer.
void AppendClickAnswer(std::string& out, const ClickResult& result, bool utf8) {
    static constexpr std::string_view kKeys[] = {"{\"label10\":", ",\"label12\":", ",\"error\":"};
    const std::optional<std::string>* const fields[] = {&result.levelText, &result.thresholdText, &result.failure};
    if (!utf8 && !std::all_of(std::begin(fields), std::end(fields),
                              [](const auto* text) { return !*text || IsValidUtf8(**text); })) {
        ordered_json answer;
        for (size_t i = 0; i < std::size(fields); ++i) {
            answer[std::string(kKeys[i].substr(2, kKeys[i].size() - 4))] = OptionalText(*fields[i]);
        }
        out += Dump(answer);
        return;
    }
    size_t room = 40;
    for (const auto* text : fields) room += *text ? (*text)->size() + 2 : 4;
    out.reserve(out.size() + room);
    for (size_t i = 0; i < std::size(fields); ++i) {
        out += kKeys[i];
        if (*fields[i]) {
            AppendString(out, **fields[i]);
        } else {
            out += "null";
        }
    }
    out += '}';
}

void AppendInvalidInput(std::string& out, long long lineNumber, const std::string& reason) {
    ordered_json answer;
    answer["invalid_input"] = "line " + std::to_string(lineNumber) + ": " + reason;
    out += Dump(answer);
}

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The usual shape of a line, read without the JSON library: an array of four strings
// with no escape in them, spaces of JSON's four kinds anywhere between the tokens.
// Whatever is not of that shape (an escape, a byte below 0x20 in a string, a byte
// order mark, any other value, anything after the array) is left to the library, so
// every line the library refuses is refused in the library's words. False then, with
// `texts` in no particular state. The line is valid UTF-8.
bool ReadPlainClick(std::string_view line, ClickInput& texts) {
    const char* p = line.data();
    const char* const end = p + line.size();
    const auto skipSpaces = [&] {
        while (p < end && IsJsonSpace(*p)) ++p;
    };
    std::string* const fields[] = {&texts.level, &texts.rise, &texts.hours, &texts.threshold};
    skipSpaces();
    if (p == end || *p != '[') return false;
    ++p;
    for (size_t i = 0; i < std::size(fields); ++i) {
        skipSpaces();
        if (p == end || *p != '"') return false;
        const char* const start = ++p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
        if (p == end || *p != '"') return false;
        fields[i]->assign(start, static_cast<size_t>(p - start));
        ++p;
        skipSpaces();
        if (p == end || *p != (i + 1 < std::size(fields) ? ',' : ']')) return false;
        ++p;
    }
    skipSpaces();
    return p == end;
}

// The line read by the JSON library's parser: false, with the reason, where it is
// not an array of four strings.
bool ReadClickWithLibrary(std::string_view line, ClickInput& texts, std::string& problem) {
    ClickReader reader;
    bool parsed = false;
    try {
        parsed = json::sax_parse(line.data(), line.data() + line.size(), &reader, json::input_format_t::json, true);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed || !reader.Complete()) {
        problem = reader.problem.empty() ? "not valid JSON" : reader.problem;
        return false;
    }
    texts.level = std::move(reader.texts[0]);
    texts.rise = std::move(reader.texts[1]);
    texts.hours = std::move(reader.texts[2]);
    texts.threshold = std::move(reader.texts[3]);
    return true;
}

}  // namespace

bool TextsAreUtf8(const NumberFormat& format) {
    return static_cast<unsigned char>(format.DecimalSeparator) < 0x80 &&
           static_cast<unsigned char>(format.ThousandSeparator) < 0x80;
}

bool AppendAnswer(std::string& out, std::string_view line, long long lineNumber, const NumberFormat& format,
                  LineParser parser) {
    if (line.empty() || (line.size() == 1 && line[0] == '\r')) {
        AppendInvalidInput(out, lineNumber, "empty line");
        return false;
    }
    if (!IsAscii(line) && !IsValidUtf8(line)) {
        AppendInvalidInput(out, lineNumber, "not valid UTF-8");
        return false;
    }
    // The texts of a line in the usual shape, read again and again into the same room.
    thread_local ClickInput texts;
    if (parser == LineParser::kJsonLibrary || !ReadPlainClick(line, texts)) {
        // JSON has no place for a NUL byte (in a string it must be escaped), and the
        // parser would take one for the end of the line and ignore what follows.
        if (const size_t nul = line.find('\0'); nul != std::string_view::npos) {
            AppendInvalidInput(out, lineNumber, "not valid JSON: a NUL byte (at byte " + std::to_string(nul + 1) + ")");
            return false;
        }
        std::string problem;
        ClickInput read;
        if (!ReadClickWithLibrary(line, read, problem)) {
            AppendInvalidInput(out, lineNumber, problem);
            return false;
        }
        AppendClickAnswer(out, CalculateClick(read, format), TextsAreUtf8(format));
        return true;
    }
    AppendClickAnswer(out, CalculateClick(texts, format), TextsAreUtf8(format));
    return true;
}

BatchAnswer AnswerLine(std::string_view line, long long lineNumber, const NumberFormat& format, LineParser parser) {
    BatchAnswer answer;
    answer.valid = AppendAnswer(answer.json, line, lineNumber, format, parser);
    return answer;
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
