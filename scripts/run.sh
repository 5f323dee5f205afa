#!/bin/sh
# Opens the window; until it is built, runs the command-line program on an example.
set -eu
build=${1:-build}
if [ -x "$build/src/gui/shell/waterlevel" ]; then
    exec "$build/src/gui/shell/waterlevel"
elif [ -x "$build/src/cli/waterlevel-calc" ]; then
    echo "The window is not built yet; running: waterlevel-calc --decimal-separator , 1 10 5 1,5"
    exec "$build/src/cli/waterlevel-calc" --decimal-separator , 1 10 5 1,5
else
    echo "Nothing to run yet: once built, this runs 'waterlevel-calc --decimal-separator , 1 10 5 1,5', and later opens the window."
fi
