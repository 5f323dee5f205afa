#pragma once

// The batch benchmarks' input lines.

#include <string>
#include <vector>

namespace wl::bench {

// Click `i` as a user of the window would type it: levels with a decimal comma, rises
// of either sign, a few to a thousand hours; now and then a text that fails.
inline std::string TypicalClick(long i) {
    const long k = i % 1009;
    const std::string level = std::to_string(k % 20 + 1) + "," + std::to_string(k % 100);
    const std::string rise = std::to_string(k % 31 - 10);
    const std::string hours = std::to_string((k * 7) % 1000 + 1);
    const std::string threshold = k % 211 == 0 ? "abc" : std::to_string(k % 50 + 2);
    return "[\"" + level + "\", \"" + rise + "\", \"" + hours + "\", \"" + threshold + "\"]\n";
}

// The 75 clicks of 2147483647 hours of bench/calc (levels that settle, falling or
// still, and levels that grow until they overflow), with a decimal comma.
inline std::vector<std::string> LongClicks() {
    std::vector<std::string> clicks;
    const auto add = [&](const char* level, int rise, const char* threshold) {
        clicks.push_back("[\"" + std::string(level) + "\", \"" + std::to_string(rise) + "\", \"2147483647\", \"" +
                         threshold + "\"]\n");
    };
    for (const char* level : {"1", "1e300", "1e-300", "5", "-3", "1e-320", "7,25"}) {
        for (const int rise : {0, -1, -7, -50, -100, -150, -199, -200, -250}) add(level, rise, "0");
    }
    for (const char* level : {"1e-300", "1e-320", "2", "1e-100"}) {
        for (const int rise : {1, 2, 3}) add(level, rise, "1");
    }
    return clicks;
}

}  // namespace wl::bench
