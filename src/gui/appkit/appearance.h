#pragma once

// How the program's windows look on every platform: the font of their texts and the
// application icon.

#include <QFont>
#include <QIcon>

namespace appkit {

// The font of every text in the windows: the desktop's font, in a face with the
// widths of the one the stored layouts were designed with (Arial's) where one is
// installed, so that the captions fit the places the layouts give them.
QFont WindowFont();

// The application icon: the pictures of the resource MAINICON, named by their size
// ("256.png", ...).
QIcon MainIcon();

}  // namespace appkit
