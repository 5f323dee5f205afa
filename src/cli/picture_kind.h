#pragma once

// The kinds of picture that --plot draws, as the program and the plot module name them.

namespace wl::cli {

enum class PictureKind { Svg, Png };

}  // namespace wl::cli
