#!/bin/sh
# Runs the test suite of a sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer,
# or ThreadSanitizer) with the project's sanitizer settings.
# Usage: scripts/sanitized-ctest.sh BUILD_DIR [ctest options...]
#
# The settings are exported, so the programs that tests start as child processes run
# under them too. A report ends the process with exit code 86, which no program of the
# project uses, so that a test checking a child's exit code also sees a report there.
# Leaks inside system libraries are suppressed by tests/sanitizer/lsan.supp, each with
# its reason; settings already in the environment come last and win.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
. "$here/scripts/sanitizer-env.sh"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=86:detect_stack_use_after_return=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export TSAN_OPTIONS="halt_on_error=1:exitcode=86:second_deadlock_stack=1:external_symbolizer_path=$ASAN_SYMBOLIZER_PATH${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build"
exec ctest --output-on-failure "$@"
