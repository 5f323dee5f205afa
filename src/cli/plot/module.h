#pragma once

// The entry of the plot module (waterlevel-plot.so, .dll on Windows), which waterlevel-calc loads only
// for --plot, so that every other run starts without Qt.

#include <string>

#include "picture_kind.h"
#include "plot/series.h"

namespace wl::plot {

// Draws the series into the file at `path`, through a temporary file in the same folder
// that replaces `path` only once it is whole. Returns true, or false with the reason in `error`.
using DrawFunction = bool (*)(const Series& series, cli::PictureKind kind, const std::string& path, std::string& error);

inline constexpr const char* kDrawSymbol = "waterlevel_plot_draw";

}  // namespace wl::plot
