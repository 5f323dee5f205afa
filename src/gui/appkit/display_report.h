#pragma once

// What the program says when no window system could be opened.

#include <functional>

#include <QString>

namespace appkit {

// The report after the first line: which displays were tried and, for a Wayland session
// without Qt's Wayland plugin, the package to install. `env` gives an environment
// variable's value (empty when unset).
QString NoDisplayReport(const std::function<QString(const char* name)>& env, bool waylandPluginInstalled);

}  // namespace appkit
