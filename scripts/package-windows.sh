#!/bin/sh
# make package-windows: the Windows installers and the portable programs, in dist/:
#   waterlevel-<version>-x64.msi, waterlevel-<version>-x86.msi   (wixl, Debian's msitools)
#   waterlevel-<version>-windows.zip   both programs of both builds, to run from anywhere
# built from the mingw-w64 builds of make test-windows (x86-64 in WINDOWS-BUILD-DIR,
# i686 in WINDOWS-BUILD-DIR/i686), which are configured and built here when missing.
# Usage: scripts/package-windows.sh [WINDOWS-BUILD-DIR [DIST-DIR [VERSION]]]   (JOBS from the environment)
# VERSION (default: the project's) gives another version number, as the tests of an
# upgrade want.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
windows_build=${1:-build-windows}
dist=${2:-dist}
version=${3:-$(sed -n 's/^project(waterlevel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")}
jobs=${JOBS:-2}
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
command -v wixl >/dev/null || { echo "package-windows: wixl is missing (scripts/install-deps.sh windows)" >&2; exit 1; }
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

# The ids that stay the same from version to version, one set for each processor: the
# upgrade code ties the versions together, so that a newer one replaces an older one.
build_msi() {   # arch build-dir program-files win64 upgrade-code programs-guid shortcut-guid
    arch=$1 build=$2
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$source_dir" --preset "$3" -B "$build" >/dev/null
    cmake --build "$build" -j "$jobs" --target waterlevel waterlevel-calc >/dev/null
    msi="$dist/waterlevel-$version-$arch.msi"
    # (wixl finds the files by names relative to the folder it runs in.)
    (cd "$build" && wixl -a "$arch" -o "$msi" \
        -D Version="$version" -D ProgramFiles="$4" -D Win64="$5" \
        -D UpgradeCode="$6" -D ProgramsGuid="$7" -D ShortcutGuid="$8" \
        -D Window=src/win/waterlevel.exe -D Calc=src/cli/waterlevel-calc.exe -D Icon=src/win/mainicon.ico \
        "$source_dir/src/win/installer/waterlevel.wxs") 2>"$dist/wixl-$arch.log" ||
        { cat "$dist/wixl-$arch.log" >&2; exit 1; }
    rm -f "$dist/wixl-$arch.log"
    echo "package-windows: $msi"
}
build_msi x64 "$windows_build" x86_64-w64-mingw32 ProgramFiles64Folder yes \
    8d358338-c97a-4dde-9ece-ab63e9831841 bce71b8d-c0ca-4cbd-adcc-215a6251e88f b485c178-f6d7-44ac-8c9e-b9e39ecd4c00
build_msi x86 "$windows_build/i686" i686-w64-mingw32 ProgramFilesFolder no \
    c84d4e73-4d7b-4327-9bdb-82f248fab612 c47efb2a-7992-45bc-a90e-1b33a1e99613 9b72b2b9-396f-4cc8-bfa7-f411126eed7c

# The portable programs: each build's two programs in a folder of its own.
zip="$dist/waterlevel-$version-windows.zip"
rm -f "$zip"
python3 - "$zip" "$version" "$windows_build" "$windows_build/i686" <<'PY'
import sys, zipfile
out, version, x64, x86 = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    for arch, build in (("x64", x64), ("x86", x86)):
        for program in ("src/win/waterlevel.exe", "src/cli/waterlevel-calc.exe"):
            name = program.rsplit("/", 1)[1]
            archive.write(f"{build}/{program}", f"waterlevel-{version}-{arch}/{name}")
PY
echo "package-windows: $zip"
