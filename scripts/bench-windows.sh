#!/bin/sh
# make bench-windows: the Windows window beside the Linux window: the size of each
# program (as built and stripped) and the time from its start to its window shown on a
# virtual X server, the Windows programs under wine (x86-64, and i686 where wine32 is
# installed), as the median of RUNS starts, with the ratio to the Linux window's.
# Usage: scripts/bench-windows.sh [WINDOWS-BUILD-DIR [NORMAL-BUILD-DIR [RUNS]]]
# (after make test-windows and make build, whose programs and wine prefix it uses).
set -eu
windows_build=${1:-build-windows}
normal_build=${2:-build}
runs=${3:-7}
windows_build=$(cd "$windows_build" && pwd)
title='Уровень воды Ксарти Тилмарн'
linux_program="$normal_build/src/gui/shell/waterlevel"
win64="$windows_build/src/win/waterlevel.exe"
win32="$windows_build/i686/src/win/waterlevel.exe"
runner="$windows_build/wine-run"
for file in "$linux_program" "$win64" "$runner"; do
    [ -e "$file" ] || { echo "bench-windows: $file is missing (make build, make test-windows)" >&2; exit 1; }
done
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
    WINEPREFIX="$windows_build/wineprefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$tmp/display" 2>/dev/null &
xvfb_pid=$!
while [ ! -s "$tmp/display" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "bench-windows: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=":$(head -1 "$tmp/display")"
export DISPLAY WATERLEVEL_WINE_LOCKED=1 LC_ALL=C.UTF-8
# One wineserver for all runs, started with the prefix's desktop on this display.
WINEPREFIX="$windows_build/wineprefix" /usr/lib/wine/wineserver -p
"$runner" wineboot -i >/dev/null 2>&1 </dev/null

now_ms() { date +%s%N | cut -b1-13; }
# The milliseconds from the start of the program ($@) to its window mapped, for each run.
startup_ms() {
    i=0
    while [ $i -lt "$runs" ]; do
        start=$(now_ms)
        "$@" </dev/null >/dev/null 2>&1 &
        pid=$!
        until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do :; done
        echo $(( $(now_ms) - start ))
        xdotool search --onlyvisible --name "^$title\$" key --clearmodifiers alt+F4 >/dev/null 2>&1 || true
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        while xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do :; done
        i=$((i + 1))
    done
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
size_of() { stat -c %s "$1"; }
stripped_size() {
    cp "$1" "$tmp/stripped"
    "$2" "$tmp/stripped" 2>/dev/null && stat -c %s "$tmp/stripped"
}

linux_ms=$(startup_ms "$linux_program" | median)
printf '%-28s %12s %12s %14s %8s\n' program "size (bytes)" stripped "start-up (ms)" ratio
printf '%-28s %12s %12s %14s %8s\n' "Linux window (Qt)" "$(size_of "$linux_program")" \
    "$(stripped_size "$linux_program" strip)" "$linux_ms" 1.00
for entry in "x86-64 window (wine):$win64:x86_64-w64-mingw32-strip" "i686 window (wine32):$win32:i686-w64-mingw32-strip"; do
    name=${entry%%:*}; rest=${entry#*:}; exe=${rest%%:*}; strip_tool=${rest#*:}
    [ -f "$exe" ] || continue
    case $exe in *i686*) [ -x /usr/lib/wine/wine ] || { echo "$name: wine32 is not installed"; continue; } ;; esac
    ms=$(startup_ms "$runner" "$exe" | median)
    printf '%-28s %12s %12s %14s %8s\n' "$name" "$(size_of "$exe")" "$(stripped_size "$exe" "$strip_tool")" "$ms" \
        "$(awk -v a="$ms" -v b="$linux_ms" 'BEGIN { printf "%.2f", a / b }')"
done
echo "(the Linux window's own size is without its shared libraries; the Windows programs are linked statically)"
