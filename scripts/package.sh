#!/bin/sh
# Builds the binary Debian package from the working tree with Debian's own tools and
# puts it in dist/. Usage: scripts/package.sh [JOBS]
#
# dpkg-buildpackage builds inside the source tree and writes its results beside it, in
# the parent directory; so the tree is copied into build-package/ first, and the
# project's own directory and its parent stay as they were.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-2}
work="$here/build-package"
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb="waterlevel_${version}_${arch}.deb"

rm -rf "$work"
mkdir -p "$work/waterlevel-$version"
(cd "$here" && tar --exclude=./.git --exclude='./build*' --exclude=./dist --exclude='*.swp' -cf - .) |
  tar -xf - -C "$work/waterlevel-$version"
(cd "$work/waterlevel-$version" && dpkg-buildpackage -b -us -uc -j"$jobs") >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "package: dpkg-buildpackage failed; the whole log is $work/build.log" >&2
  exit 1
}
mkdir -p "$here/dist"
cp "$work/$deb" "$here/dist/$deb"
echo "package: dist/$deb"
