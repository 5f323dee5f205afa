// The example clicks of the calculation (tests/support/click_table.h) as JSON lines
// for the page's tests: {"texts": [...], "label10": ..., "label12": ..., "failure": ..., "why": ...}.

#include <cstdio>
#include <optional>
#include <string>

#include "click_table.h"

namespace {

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Optional(const std::optional<std::string>& text) { return text ? Quoted(*text) : "null"; }

}  // namespace

int main() {
    for (const auto& c : wl::test::ClickTable()) {
        std::printf("{\"texts\": [%s, %s, %s, %s], \"label10\": %s, \"label12\": %s, \"failure\": %s, \"why\": %s}\n",
                    Quoted(c.edit1).c_str(), Quoted(c.edit2).c_str(), Quoted(c.edit3).c_str(),
                    Quoted(c.edit4).c_str(), Optional(c.label10).c_str(), Optional(c.label12).c_str(),
                    Optional(c.failure).c_str(), Quoted(c.why).c_str());
    }
    return 0;
}
