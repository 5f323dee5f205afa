#pragma once

#include <cstdio>
#include <string>

#include "exit_status.h"
#include "picture_kind.h"
#include "plot/series.h"

namespace wl::plot {

// Loads the plot module and draws the series into `path`. Returns the exit status:
// 0, or with a message on `err` kExitUnavailable when the module cannot be loaded and
// kExitCantCreate when the file cannot be written.
int DrawPicture(const Series& series, cli::PictureKind kind, const std::string& path, std::FILE* err);

}  // namespace wl::plot
