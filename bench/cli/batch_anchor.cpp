// The benchmark's anchor: what a quick program for x86 that answers the same lines
// with the same exact arithmetic takes, to set beside waterlevel-calc --batch --jobs 1.
// It reads the lines with simdjson, the numbers with strtold and strtol, runs the
// hours on the x87 unit's 64-bit significand with the same shortcut (a level that
// comes back bit for bit, or as its exact negative, settles the rest), writes the
// level with snprintf's exact digits and the answer in the program's shape. It is a
// yardstick, not a second implementation: it knows only the decimal comma, writes no
// thousands separator, and reads nothing it does not need to (no escapes, no
// "$"-counts, no messages beyond the invalid float).
//
// Usage: cli_batch_anchor < clicks.jsonl > answers.jsonl

#include <simdjson.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A number with a decimal comma, as strtold reads one with a point; false where
// strtold does not take all of it.
bool ReadLevel(std::string_view text, long double& value) {
    char buffer[128];
    if (text.empty() || text.size() >= sizeof buffer) return false;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i] == ',' ? '.' : text[i];
    buffer[text.size()] = '\0';
    char* end = nullptr;
    value = std::strtold(buffer, &end);
    return end == buffer + text.size();
}

bool ReadCount(std::string_view text, long& value) {
    char buffer[32];
    if (text.empty() || text.size() >= sizeof buffer) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    value = std::strtol(buffer, &end, 10);
    return end == buffer + text.size();
}

// The pieces of one JSON string, escaped where JSON needs it.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
}

void Answer(std::string& out, const std::string_view texts[4]) {
    long double level = 0;
    long double threshold = 0;
    long rise = 0;
    long hours = 0;
    const auto fail = [&](std::string_view text, const char* why) {
        out += R"({"label10":null,"label12":null,"error":"\")";
        AppendEscaped(out, text);
        out += "\\\"";
        out += why;
        out += "\"}\n";
    };
    if (!ReadLevel(texts[0], level)) return fail(texts[0], " is an invalid float");
    if (!ReadLevel(texts[3], threshold)) return fail(texts[3], " is an invalid float");
    if (!ReadCount(texts[2], hours)) return fail(texts[2], " is an invalid integer");
    if (!ReadCount(texts[1], rise)) return fail(texts[1], " is an invalid integer");
    double H = static_cast<double>(level);
    const double K = static_cast<double>(threshold);
    const long double P = static_cast<long double>(rise);
    long J = 0;
    const char* failure = nullptr;
    for (long I = 1; I <= hours; ++I) {
        const long double step = H + (P * H) / 100;
        const double next = static_cast<double>(step);
        if (std::isinf(next) || std::isnan(next)) {
            failure = std::isnan(next) ? "Invalid floating point operation" : "Floating point overflow";
            break;
        }
        const double previous = H;
        H = next;
        if (H > K && J == 0) J = I;
        const uint64_t now = std::bit_cast<uint64_t>(H);
        const uint64_t before = std::bit_cast<uint64_t>(previous);
        if (now == before) break;
        if (I >= 2 && now == (before ^ (uint64_t{1} << 63)) && (now << 1) != 0) {
            if ((hours - I) % 2 != 0) H = previous;
            break;
        }
    }
    out += R"({"label10":)";
    if (failure != nullptr) {
        out += "null";
    } else {
        char number[400];
        const int length = std::snprintf(number, sizeof number, "%.2f", H);
        for (int i = 0; i < length; ++i) {
            if (number[i] == '.') number[i] = ',';
        }
        out += '"';
        AppendEscaped(out, texts[2]);
        out += " ч уровень составит ";
        out.append(number, static_cast<size_t>(length));
        out += " метров\"";
    }
    if (hours < 1) {
        out += R"(,"label12":null,"error":)";
    } else {
        out += R"(,"label12":")";
    out += std::to_string(J);
    out += " ч уровень превысит ";
        AppendEscaped(out, texts[3]);
        out += R"( м","error":)";
    }
    if (failure != nullptr) {
        out += '"';
        out += failure;
        out += '"';
    } else {
        out += "null";
    }
    out += "}\n";
}

}  // namespace

int main() {
    std::string input;
    char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) input.append(block, n);
    const simdjson::padded_string padded(input);
    input = std::string();
    simdjson::ondemand::parser parser;
    std::string out;
    const char* const begin = padded.data();
    const char* const end = begin + padded.size();
    for (const char* line = begin; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (lineEnd == nullptr) lineEnd = end;
        const size_t room = padded.size() + simdjson::SIMDJSON_PADDING - static_cast<size_t>(line - begin);
        std::string_view texts[4];
        bool ok = true;
        auto document = parser.iterate(simdjson::padded_string_view(line, static_cast<size_t>(lineEnd - line), room));
        size_t count = 0;
        simdjson::ondemand::array array;
        if (document.get_array().get(array) != simdjson::SUCCESS) {
            ok = false;
        } else {
            for (auto element : array) {
                std::string_view text;
                if (count == 4 || element.get_string().get(text) != simdjson::SUCCESS) {
                    ok = false;
                    break;
                }
                texts[count++] = text;
            }
        }
        if (ok && count == 4) {
            Answer(out, texts);
        } else {
            out += R"({"invalid_input":"not an array of four strings"})" "\n";
        }
        if (out.size() >= (size_t{1} << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        line = lineEnd + 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
