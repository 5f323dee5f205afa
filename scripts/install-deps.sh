#!/bin/sh
# Installs the Debian packages the build and the tests need, when some are missing.
# Usage: scripts/install-deps.sh [build|test]
set -eu

PACKAGES_BUILD="cmake make g++ pkg-config qt6-base-dev qt6-tools-dev qt6-tools-dev-tools \
libgl-dev nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev locales fonts-liberation2 \
libqt6opengl6-dev"
PACKAGES_TEST="clang libclang-rt-14-dev xvfb openbox xdotool x11-utils x11-xserver-utils wmctrl imagemagick \
desktop-file-utils fonts-dejavu-core xauth"

mode=${1:-test}
packages=$PACKAGES_BUILD
[ "$mode" = test ] && packages="$packages $PACKAGES_TEST"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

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

echo "install-deps: installing$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
