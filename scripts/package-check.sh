#!/bin/sh
# Checks the package that scripts/package.sh built: lintian on the .deb, then the
# AppStream metainfo and the desktop entry as the package installs them. Any error or
# warning fails the check. Usage: scripts/package-check.sh
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb="$here/dist/waterlevel_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "package-check: $deb is missing; run make package" >&2; exit 1; }

# The package's version is the program's: the one waterlevel-calc --version shows.
project=$(sed -n 's/^project(waterlevel VERSION \([^ ]*\) .*/\1/p' "$here/CMakeLists.txt")
if [ "$project" != "$version" ]; then
  echo "package-check: debian/changelog has $version, CMakeLists.txt $project" >&2
  exit 1
fi

lintian --fail-on error,warning --info "$deb"

tree=$(mktemp -d "${TMPDIR:-/tmp}/waterlevel-package.XXXXXX")
trap 'rm -rf "$tree"' EXIT INT TERM
dpkg-deb -x "$deb" "$tree"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$tree"/usr/share/applications/*.desktop
echo "package-check: $(basename "$deb") passes lintian, appstreamcli and desktop-file-validate"
