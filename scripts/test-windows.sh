#!/bin/sh
# make test-windows: the Windows build (mingw-w64) of the core and of
# waterlevel-calc, tested under wine. The core's test programs and the Windows
# reader of the separators run in the Windows build's ctest; the command line's
# tests are those of the normal build, run against waterlevel-calc.exe.
# Usage: scripts/test-windows.sh [WINDOWS-BUILD-DIR [NORMAL-BUILD-DIR]]   (JOBS from the environment)
#
# Wine runs in a prefix of its own beside the build, with one wineserver kept alive
# for the whole step (without it every program would start its own, seconds each)
# and ended at the end.
set -eu
windows_build=${1:-build-windows}
normal_build=${2:-build}
jobs=${JOBS:-2}
source_dir=$(pwd)

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver"; do
    [ -x "$tool" ] || { echo "test-windows: $tool is missing (scripts/install-deps.sh windows)" >&2; exit 1; }
done

mkdir -p "$windows_build"
windows_build=$(cd "$windows_build" && pwd)
prefix="$windows_build/wineprefix"

# The wrapper through which every Windows program runs: ctest's emulator and the
# program that the command line's tests start.
runner="$windows_build/wine-run"
cat >"$runner" <<WRAPPER
#!/bin/sh
# Runs a Windows program under wine in the prefix of this build.
export WINEPREFIX='$prefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
# A test that holds the lock itself for all its programs, on the X display that it set
# (tests/windows/window_cases.sh).
[ -n "\${WATERLEVEL_WINE_LOCKED:-}" ] && exec '$wine' "\$@"
unset DISPLAY WAYLAND_DISPLAY
# Without an X display, wine 10 looks for a Wayland one, and the Wayland library says on
# standard error when XDG_RUNTIME_DIR is not set: a folder of the build's own (made below,
# once), where no compositor listens, keeps it quiet and off the user's session.
export XDG_RUNTIME_DIR='$windows_build/xdg-runtime'
# Wine gives a program its command line in UTF-16, decoded from the bytes of argv in
# the character set of the locale; that of the C locale is ASCII, so the C locale is
# taken with UTF-8 characters (its numbers are the same).
case "\${LC_ALL:-\${LC_CTYPE:-\${LANG:-C}}}" in
    C|POSIX) export LC_ALL=C.UTF-8 ;;
esac
# Wine keeps the user locale's settings in the registry of the prefix and rewrites
# them when a program starts in another locale: programs in the C locale run side
# by side, one in another locale alone.
case "\${LC_ALL:-\${LANG:-}}" in
    C.UTF-8) mode=-s ;;
    *) mode=-x ;;
esac
exec flock \$mode '$windows_build/wine-locale.lock' '$wine' "\$@"
WRAPPER
chmod +x "$runner"
mkdir -p -m 700 "$windows_build/xdg-runtime"
calc="$windows_build/waterlevel-calc"
# Wine's heap keeps every allocation behind one lock that its threads spin on, so
# threads that allocate at once crawl there (four threads of small allocations take
# some twenty times as long as one; fifteen never end), a limit of wine's and not of
# Windows. The command line's tests run waterlevel-calc.exe on two CPUs of this
# process's, as on a CI machine: --batch at its default --jobs answers with two threads.
two_cpus=$(taskset -pc $$ | sed 's/^.*: //' | tr ',' '\n' |
    while IFS=- read -r low high; do seq "$low" "${high:-$low}"; done | head -n 2 | paste -sd, -)
cat >"$calc" <<WRAPPER
#!/bin/sh
exec taskset -c '$two_cpus' '$runner' '$windows_build/src/cli/waterlevel-calc.exe' "\$@"
WRAPPER
chmod +x "$calc"

toolchain="$source_dir/cmake/toolchains/x86_64-w64-mingw32.cmake"
# A build configured with another toolchain file is configured anew.
if [ -f "$windows_build/CMakeCache.txt" ] && [ "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' \
        "$windows_build/CMakeCache.txt")" != "$toolchain" ]; then
    rm -rf "$windows_build/CMakeCache.txt" "$windows_build/CMakeFiles"
fi
# Its preset (CMakePresets.json), with the wine wrapper as the emulator of the tests.
cmake -S "$source_dir" --preset x86_64-w64-mingw32 -B "$windows_build" -DCMAKE_CROSSCOMPILING_EMULATOR="$runner"
cmake --build "$windows_build" -j "$jobs"

# The wineserver and wine's own services, started with their output away from the
# tests: a service that inherited a test's pipe would keep ctest waiting for it.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
# The window's tests: a virtual X server for the whole step, on which wine's desktop is
# started with the prefix; without Xvfb those tests are skipped.
xvfb_pid=
if command -v Xvfb >/dev/null 2>&1; then
    display_file="$windows_build/xvfb-display"
    rm -f "$display_file"
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$display_file" 2>/dev/null &
    xvfb_pid=$!
    waited=0
    while [ ! -s "$display_file" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ $waited -lt 600 ]; do
        sleep 0.1; waited=$((waited + 1))
    done
    if [ -s "$display_file" ]; then
        WATERLEVEL_WINE_DISPLAY=":$(head -1 "$display_file")"
        export WATERLEVEL_WINE_DISPLAY
    else
        echo "test-windows: Xvfb did not start; the window's tests are skipped"
    fi
fi
stop_wine() {
    "$wineserver" -k >/dev/null 2>&1 || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_wine EXIT
trap 'exit 130' INT TERM
mkdir -p "$prefix"
"$wineserver" -k >/dev/null 2>&1 || true   # one left from an interrupted run
"$wineserver" -p
started=$(date +%s)
if [ -n "${WATERLEVEL_WINE_DISPLAY:-}" ]; then
    DISPLAY=$WATERLEVEL_WINE_DISPLAY "$wine" wineboot -i >/dev/null 2>&1 </dev/null
else
    "$wine" wineboot -i >/dev/null 2>&1 </dev/null
fi
echo "test-windows: wine prefix ready in $(( $(date +%s) - started )) s"

# The window's cases end the wine session of the prefix before each run of theirs
# (tests/windows/window_cases.sh): its wineserver and the prefix.
export WATERLEVEL_WINESERVER="$wineserver" WATERLEVEL_WINE_PREFIX="$prefix"

# The tests that need another locale set it themselves.
export LC_ALL=C.UTF-8
unset LOCPATH
status=0
(cd "$windows_build" && ctest --output-on-failure -j "$jobs") || status=1
# WATERLEVEL_WINDOWS_TESTS=windows: only the Windows build's own tests (for
# scripts/mutants.sh, whose faults in src/win only these reach).
[ "${WATERLEVEL_WINDOWS_TESTS:-}" = windows ] && exit $status

# The command line's tests of the normal build, with waterlevel-calc.exe as the program.
[ -f "$normal_build/CMakeCache.txt" ] || cmake -S "$source_dir" --preset normal -B "$normal_build"
cmake --build "$normal_build" -j "$jobs" --target cli_test batch_torture_test
(cd "$normal_build" && WATERLEVEL_CALC="$calc" WATERLEVEL_CALC_WINDOWS=1 \
    ctest --output-on-failure -j "$jobs" -R '^(Cli|BatchTorture)\.') || status=1

# The window of the build for 32-bit x86, the original's own processor, through the same
# cases under wine's 32-bit side (Debian's wine32:i386); where that is not installed the
# program is built and the run is skipped.
i686_build="$windows_build/i686"
cmake -S "$source_dir" --preset i686-w64-mingw32 -B "$i686_build" >/dev/null
cmake --build "$i686_build" -j "$jobs" --target waterlevel waterlevel_nolayout waterlevel_startfail window_probe
if [ ! -x /usr/lib/wine/wine ]; then
    echo "test-windows: wine32 is not installed (scripts/install-deps.sh windows): the i686 window is built, not run"
elif [ -n "${WATERLEVEL_WINE_DISPLAY:-}" ]; then
    echo "test-windows: the window of the i686 build"
    "$source_dir/tests/windows/window_cases.sh" "$runner" "$i686_build/src/win/waterlevel.exe" \
        "$i686_build/tests/windows/waterlevel_nolayout.exe" "$i686_build/tests/windows/window_probe.exe" \
        "$i686_build/tests/windows/window" "$i686_build/tests/windows/waterlevel_startfail.exe" || status=1
fi

# The installers (make package-windows) of both builds, installed, upgraded and removed
# under wine.
echo "test-windows: the installers"
"$source_dir/tests/windows/installer_cases.sh" "$runner" "$windows_build/tests/windows/window_probe.exe" \
    "$windows_build" "$windows_build/installer" || status=1
exit $status
