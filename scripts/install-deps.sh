#!/bin/sh
# Installs the Debian packages the build and the tests need, when some are missing.
# Usage: scripts/install-deps.sh GROUP...   (default: test)
#   build    what `make run` needs to build and open the window
#   cross    what `make test-cross` needs: cross compilers, qemu, GoogleTest's source
#   test     build, plus what `make test` needs to run every test (sanitize, manual,
#            x11, verify, package, a11y, orca, wayland, cross)
#   package  build, plus Debian's tools that build and check the .deb (`make package`)
#   windows  build, plus the Windows build and wine (`make test-windows`)
#   web      the page's build with emscripten and its tests in Chromium (`make web`,
#            `make test-web`), then the tests' npm tools from web/package-lock.json
# Each group lists its packages one per line, so that a new need is one new line.
# Where Debian's releases name a need differently, the line holds the names joined by
# "|", newest release's name last: the first name this release's apt has a version of
# is taken (Debian 12 and 13 are the releases the project is tested on).
set -eu

group_build="
cmake
make
g++
pkg-config
qt6-base-dev
qt6-tools-dev
qt6-tools-dev-tools
libgl-dev
libxcb1-dev
libwayland-dev
qt6-base-private-dev
libqt6opengl6-dev|qt6-base-dev
qt6-svg-dev
nlohmann-json3-dev
libgtest-dev
libgmock-dev
googletest
libbenchmark-dev
locales
fonts-liberation2
"

# The message catalogues (msgfmt at build time, xgettext and msgmerge for `make pot`,
# msgcmp for their test), and bash-completion's completionsdir, where the completion of
# waterlevel-calc is installed and its test finds the completion's helpers.
group_build="$group_build
gettext
bash-completion
"

# simdjson for the anchor of the batch benchmark (bench/cli/batch_anchor.cpp), a quick
# program that answers the same lines; the program itself does without it.
group_build="$group_build
libsimdjson-dev
"

# The sanitizer build and the fuzzers; llvm brings llvm-symbolizer, without which
# a report's stack has no function names and the leak suppressions by name match nothing.
group_sanitize="
clang
libclang-rt-dev
llvm
"

# The manual page's test formats it as man does.
group_manual="
groff-base
"

# Debian's own tools that build the package and check it, its metainfo and desktop entry;
# dpkg-buildpackage refuses to start without build-essential.
group_package="
build-essential
dpkg-dev
debhelper
lintian
appstream
desktop-file-utils
"

# The window's tests on a virtual X display, and what they look with.
group_x11="
xvfb
xauth
openbox
xdotool
x11-utils
x11-xserver-utils
wmctrl
imagemagick
desktop-file-utils
fonts-dejavu-core
"

# The programs that verify the core's constants with exact integers.
group_verify="
libgmp-dev
"

# The window read through the accessibility bus, as a screen reader reads it.
group_a11y="
at-spi2-core
dbus-daemon
python3-pyatspi
"

# The window heard through Orca, the screen reader: Orca, the speech server it speaks
# to (its generic output module writes what is said to a file, its libao output needs no
# sound card) and pgrep, with which the test sees whether another Orca runs.
group_orca="
orca
speech-dispatcher
speech-dispatcher-audio-plugins
procps
"

# The window under a Wayland compositor: the compositor and Qt's Wayland plugin.
group_wayland="
weston
qt6-wayland
"

# The core and command line for i386, arm64 and s390x: Debian's cross compilers
# (each with its target's C library), qemu's user-mode emulator, GoogleTest's sources
# to build for each target, the header-only JSON library, and pkg-config, which the
# verify programs' CMake asks for (they are left out without GMP for the target).
group_cross="
cmake
make
pkg-config
g++-i686-linux-gnu
g++-aarch64-linux-gnu
g++-s390x-linux-gnu
qemu-user-static
googletest
nlohmann-json3-dev
locales
"

# The Windows build and its tests under wine (make test-windows); GoogleTest's
# sources and localedef come with the build group.
group_windows="
g++-mingw-w64-x86-64
g++-mingw-w64-x86-64-posix
wine64
"
# The Windows window (src/win): the 32-bit build for x86 and wine's 32-bit side to run
# it (Debian's multiarch wine32, from the i386 architecture added below), Python for
# the generator of its stored layout and icon, and the X server and xdotool with which
# its tests drive it.
group_windows="$group_windows
g++-mingw-w64-i686
g++-mingw-w64-i686-posix
wine32:i386
python3
xvfb
xdotool
imagemagick
"
# The Windows installers (make package-windows): Debian's msitools (msiinfo reads an MSI
# back) and its wixl, which builds an MSI from its description.
group_windows="$group_windows
msitools
wixl
"

# The calculator in a web page: Debian's emscripten (with its clang, binaryen and acorn),
# the headless browser its tests drive, node for the tests, Python for the page generator,
# and the face the page asks for first.
# npm is asked for only where node has none of its own: a node from elsewhere than
# Debian brings npm with it, and Debian's npm cannot be installed beside it.
group_web="
emscripten
chromium
nodejs
python3
fonts-liberation2
"

# The tests' npm tools (puppeteer-core, which drives the installed chromium and
# downloads no browser), exactly as the lock file pins them; again only when the lock
# file changed since the last install.
install_web_npm_tools() {
    case " $groups " in *" web "*) ;; *) return 0 ;; esac
    dir=$(dirname "$0")/../web
    if cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-package-lock.json"; then return 0; fi
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) &&
        cp "$dir/package-lock.json" "$dir/node_modules/.installed-package-lock.json"
}

packages_of() {
    case $1 in
        build) echo "$group_build" ;;
        cross) echo "$group_cross" ;;
        test) echo "$group_build $group_sanitize $group_manual $group_x11 $group_verify $group_package $group_a11y $group_orca $group_wayland $group_cross" ;;
        package) echo "$group_build $group_package" ;;
        windows) echo "$group_build $group_windows" ;;
        web) echo "$group_web"; command -v npm >/dev/null 2>&1 || echo npm ;;
        *) echo "install-deps: unknown group '$1'" >&2; exit 64 ;;
    esac
}

[ $# -eq 0 ] && set -- test
groups="$*"
packages=""
for g in "$@"; do
    packages="$packages $(packages_of "$g")"
done

# wine32:i386 needs the i386 architecture of dpkg (the groups list their packages one a
# line: each word of them is looked at).
for p in $packages; do
    [ "$p" = wine32:i386 ] || continue
    if ! dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
        [ "$(id -u)" = 0 ] && dpkg --add-architecture i386 ||
            { command -v sudo >/dev/null 2>&1 && sudo dpkg --add-architecture i386; } ||
            echo "install-deps: cannot add the i386 architecture for wine32" >&2
    fi
    break
done

# The version apt would install of a package, empty where this release has none (a
# name that is only provided by others, or not in its archive at all).
candidate() {
    apt-cache policy "$1" 2>/dev/null | awk '$1 == "Candidate:" && $2 != "(none)" { print $2 }'
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

release() {
    . /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-this release}" || echo "this release"
}

# The name of a need on this release: the first of its names that apt knows, else the
# first one installed, else the line as it is (to be chosen once the lists are fresh).
choose() {
    case $1 in *"|"*) ;; *) echo "$1"; return ;; esac
    for name in $(echo "$1" | tr '|' ' '); do
        [ -n "$(candidate "$name")" ] && { echo "$name"; return; }
    done
    for name in $(echo "$1" | tr '|' ' '); do
        installed "$name" && { echo "$name"; return; }
    done
    echo "$1"
}

missing_of() {
    missing=""
    for need in $packages; do
        p=$(choose "$need")
        case " $missing " in *" $p "*) continue ;; esac
        installed "$p" || missing="$missing $p"
    done
}

missing_of
[ -z "$missing" ] && { install_web_npm_tools; exit 0; }

if ! command -v apt-get >/dev/null 2>&1; then
    echo "install-deps: apt-get is not available; please install these packages:$missing" >&2
    exit 1
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
        echo "install-deps: not root and no sudo; please install:$missing" >&2
        exit 1
    fi
fi

# Another apt run (an update manager, a second make) may hold the lock for a while.
lock="-o DPkg::Lock::Timeout=600"
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get $lock update -q

# With the lists fresh: every name chosen again, and what this release does not have
# at all said once, before apt is asked for anything.
missing_of
unknown=""
for p in $missing; do
    [ -n "$(candidate "${p%%:*}")" ] || [ -n "$(candidate "$p")" ] || unknown="$unknown $(echo "$p" | tr '|' '/')"
done
if [ -n "$unknown" ]; then
    echo "install-deps: $(release) has no package of these names:$unknown" >&2
    echo "install-deps: the project knows the names of Debian 12 and 13; on another release, please install their nearest packages and run this again" >&2
    exit 1
fi

echo "install-deps: installing$missing"
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get $lock install -y -q --no-install-recommends $missing
install_web_npm_tools
