#pragma once

// The command line of waterlevel-calc.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "numtext/numtext.h"
#include "picture_kind.h"

namespace wl::cli {

inline constexpr unsigned kMaxJobs = 1024;     // the most threads --jobs takes

enum class Mode { Single, Batch, Help, Version };

struct Options {
    Mode mode = Mode::Single;
    bool trace = false;
    std::string plot;  // --plot: the picture's file (.svg or .png), or empty
    std::optional<char> decimalSeparator;
    std::optional<char> thousandSeparator;
    unsigned jobs = 0;   // --jobs: the threads of --batch, or 0 for one per CPU it may use
    std::array<std::string, 4> values;   // LEVEL RISE HOURS THRESHOLD (single mode)
};

// The kind of picture a file name asks for: ".svg" or ".png" at its end, in either
// case, after a name of at least one character; none for any other name.
std::optional<PictureKind> PictureKindOf(const std::string& path);

struct ParseResult {
    std::optional<Options> options;   // set when the command line is sound
    std::string error;                // otherwise, what is wrong with it
};

// Options are long options only, written "--name value" or "--name=value"; "--"
// ends them. Every other argument ("-10" included) is a value.
ParseResult ParseArguments(const std::vector<std::string>& arguments);

// The separators: those given, the rest from the user's locale.
NumberFormat ResolveFormat(const Options& options);

std::string UsageText();
std::string HelpText();
std::string VersionText();

}  // namespace wl::cli
