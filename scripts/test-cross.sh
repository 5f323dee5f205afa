#!/bin/sh
# Builds the core, the command line and their tests for other processors with
# Debian's cross compilers and runs the tests: i386 directly on this x86-64 kernel,
# arm64 and s390x under qemu's user-mode emulator (see cmake/toolchains/). GoogleTest
# is built for each target from Debian's source package (/usr/src/googletest);
# nlohmann-json is header-only and taken as it is. The window is not built.
# Usage: scripts/test-cross.sh BUILD_ROOT JOBS [TARGET...]
#   TARGET: i686-linux-gnu, aarch64-linux-gnu, s390x-linux-gnu (default: all three)
# Each target builds in BUILD_ROOT/TARGET; its time is printed when it is done.
# Under the emulator the large generated tests run one in WATERLEVEL_CROSS_CASE_DIVISOR
# (10) of their cases, and say so in their output; i386 runs them all.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_ROOT JOBS [TARGET...]" >&2
  exit 64
fi
mkdir -p "$1"
root=$(cd "$1" && pwd)
jobs=$2
shift 2
[ $# -eq 0 ] && set -- i686-linux-gnu aarch64-linux-gnu s390x-linux-gnu

summary=""
for target in "$@"; do
  toolchain=$here/cmake/toolchains/$target.cmake
  if [ ! -f "$toolchain" ]; then
    echo "test-cross: no toolchain file $toolchain" >&2
    exit 64
  fi
  started=$(date +%s)
  dir=$root/$target

  # GoogleTest, once per target (kept between runs).
  gtest=$dir/googletest
  if [ ! -f "$gtest/installed" ]; then
    cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_INSTALL_PREFIX="$gtest/install" -DCMAKE_INSTALL_LIBDIR=lib \
      -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    cmake --build "$gtest/build" -j "$jobs"
    cmake --install "$gtest/build"
    touch "$gtest/installed"
  fi

  # nlohmann-json's headers and CMake package in a directory of their own, so that
  # the host's /usr/include never joins the target's include path.
  json=$dir/nlohmann-json
  mkdir -p "$json/include" "$json/share/cmake/nlohmann_json"
  ln -sfn /usr/include/nlohmann "$json/include/nlohmann"
  cp /usr/share/cmake/nlohmann_json/*.cmake "$json/share/cmake/nlohmann_json/"

  # The target's preset (CMakePresets.json): without debug information, which would
  # only slow the build, and without Qt (the window and the plot module), which the
  # build machine's would not fit; with the GoogleTest and nlohmann-json made above.
  cmake -S "$here" --preset "$target" -B "$dir/build" \
    -DGTest_DIR="$gtest/install/lib/cmake/GTest" -Dnlohmann_json_DIR="$json/share/cmake/nlohmann_json"
  cmake --build "$dir/build" -j "$jobs"
  case $target in
    i686-*) divisor=1 ;;
    *) divisor=${WATERLEVEL_CROSS_CASE_DIVISOR:-10} ;;
  esac
  (cd "$dir/build" && WATERLEVEL_CASE_DIVISOR=$divisor ctest --output-on-failure -j "$jobs")
  seconds=$(( $(date +%s) - started ))
  # Each skipped test with the reason it gave, from ctest's full log.
  awk -v target="$target" '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3 }
    /: Skipped$/ { getline reason; printf "test-cross: %s skipped %s: %s\n", target, name, reason }
  ' "$dir/build/Testing/Temporary/LastTest.log"
  echo "test-cross: $target passed in ${seconds} s"
  summary="$summary $target:${seconds}s"
done
echo "test-cross: all passed:$summary"
