#pragma once

// A manual page as a reader sees it, rendered by groff: the exit statuses it lists.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "text_files.h"

namespace wl::test {

// The codes of the page's EXIT STATUS section (`heading`, in the page's language), in their
// order: each stands alone on its line, indented once, above its description. None when
// groff is not installed.
inline std::optional<std::vector<int>> ManualExitStatuses(const std::string& page,
                                                          const std::string& heading = "EXIT STATUS") {
    if (std::system("groff -v >/dev/null 2>&1") != 0) return std::nullopt;
    char rendered[] = "/tmp/waterlevel-manual-XXXXXX";
    const int fd = mkstemp(rendered);
    if (fd < 0) return std::nullopt;
    close(fd);
    const std::string command =
        "groff -k -man -Tutf8 -P-cbu -rLL=200n '" + page + "' >" + std::string(rendered) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    const std::vector<std::string> lines = Lines(ReadFile(rendered));
    unlink(rendered);
    std::vector<int> codes;
    if (status != 0) return codes;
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
