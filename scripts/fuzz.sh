#!/bin/sh
# Runs every fuzz target of a sanitizer build, each for FUZZ_SECONDS (60) seconds
# with a per-input time-out of 1 second, FUZZ_JOBS (2) at a time, each from a copy
# of its seed corpus in a temporary directory, with fuzz/dict/<target>.dict where
# there is one. A crash, a time-out, running out of memory or a sanitizer report
# fails the run; the input that did it is kept in BUILD_DIR/fuzz-artifacts/.
# Usage: scripts/fuzz.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 64
fi
build=$(cd "$1" && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-2}
targets="text_to_level text_to_count level_to_text click batch_line"
# A stream of --batch lines answered by several threads (--jobs).
targets="$targets batch_stream"
. "$here/scripts/sanitizer-env.sh"

for target in $targets; do
  if [ ! -x "$build/fuzz/fuzz_$target" ]; then
    echo "fuzz: $build/fuzz/fuzz_$target is missing; configure $1 with clang++ and -DWATERLEVEL_FUZZ=ON" >&2
    exit 1
  fi
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d "${TMPDIR:-/tmp}/waterlevel-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
artifacts="$build/fuzz-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"

run() {
  target=$1
  mkdir -p "$work/$target"
  cp "$here/fuzz/corpus/$target/"* "$work/$target/"
  if [ -f "$here/fuzz/dict/$target.dict" ]; then
    set -- "-dict=$here/fuzz/dict/$target.dict"
  else
    set --
  fi
  status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 "$@" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$work/$target" \
    >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}

start=$(date +%s)
running=0
for target in $targets; do
  run "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

failed=0
for target in $targets; do
  status=$(cat "$work/$target.status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
  corpus=$(ls "$work/$target" | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds} s, corpus $corpus, no findings"
  else
    failed=1
    echo "fuzz: $target FAILED (status $status) after ${runs:-?} inputs:"
    grep -v '^#[0-9]' "$work/$target.log" | tail -n 60
    for artifact in "$artifacts/$target-"*; do
      [ -f "$artifact" ] || continue
      echo "fuzz: the input, kept in $artifact:"
      od -A d -c "$artifact" | head -n 40
    done
  fi
done
echo "fuzz: $(($(date +%s) - start)) s in all"
exit "$failed"
