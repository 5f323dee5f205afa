#!/bin/sh
# Runs the test suite of a sanitizer build with the project's sanitizer settings.
# Usage: scripts/sanitized-ctest.sh BUILD_DIR [ctest options...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build"
exec ctest --output-on-failure "$@"
