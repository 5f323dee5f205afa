# Sourced by the scripts that run sanitizer builds: points the sanitizers at llvm-symbolizer
# wherever it lives, so that every report's stack has function names. The leak
# suppressions in tests/sanitizer/lsan.supp name functions, so without a symbolizer they
# would match nothing and a suppressed system-library leak would fail the run.
# A symbolizer already named in ASAN_SYMBOLIZER_PATH wins.
sanitizer_symbolizer() {
  if [ -n "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x "$ASAN_SYMBOLIZER_PATH" ]; then
    echo "$ASAN_SYMBOLIZER_PATH"
    return 0
  fi
  if command -v llvm-symbolizer >/dev/null 2>&1; then
    command -v llvm-symbolizer
    return 0
  fi
  # Debian installs each LLVM version's tools with the version in the name, and in its
  # own directory; the newest found is taken.
  for candidate in $(ls -d /usr/bin/llvm-symbolizer-* /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | sort -V -r); do
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

if ! ASAN_SYMBOLIZER_PATH=$(sanitizer_symbolizer); then
  echo "$0: llvm-symbolizer is missing; install it with: scripts/install-deps.sh test" >&2
  exit 1
fi
UBSAN_SYMBOLIZER_PATH=$ASAN_SYMBOLIZER_PATH
export ASAN_SYMBOLIZER_PATH UBSAN_SYMBOLIZER_PATH
