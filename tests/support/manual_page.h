#pragma once

// A manual page as a reader sees it, rendered by groff: the exit statuses it lists.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "text_files.h"

namespace wl::test {

inline bool GroffInstalled() {
    ChildOptions quiet;
    quiet.out = Stream::File("/dev/null");
    quiet.err = Stream::File("/dev/null");
    return RunChild("groff", {"-v"}, std::move(quiet)).exitCode == 0;
}

// The page as plain text `width` characters wide (no bold or underline sequences), or none
// where groff fails.
inline std::optional<std::string> RenderedManual(const std::string& page, int width = 200) {
    ChildOptions options;
    options.err = Stream::File("/dev/null");
    const ChildResult r =
        RunChild("groff", {"-k", "-man", "-Tutf8", "-P-cbu", "-rLL=" + std::to_string(width) + "n", page}, options);
    if (r.exitCode != 0) return std::nullopt;
    return r.out;
}

// The codes of the page's EXIT STATUS section (`heading`, in the page's language), in their
// order: each stands alone on its line, indented once, above its description. None when
// groff is not installed.
inline std::optional<std::vector<int>> ManualExitStatuses(const std::string& page,
                                                          const std::string& heading = "EXIT STATUS") {
    if (!GroffInstalled()) return std::nullopt;
    const std::optional<std::string> rendered = RenderedManual(page);
    const std::vector<std::string> lines = Lines(rendered.value_or(""));
    std::vector<int> codes;
    if (!rendered) return codes;
    bool inSection = false;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] != ' ') inSection = line == heading;
        int code;
        char rest;
        if (inSection && line.find_first_not_of(' ') == 7 && std::sscanf(line.c_str(), " %d %c", &code, &rest) >= 1) {
            codes.push_back(code);
        }
    }
    return codes;
}

}  // namespace wl::test
