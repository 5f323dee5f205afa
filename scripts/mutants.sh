#!/bin/bash
# Plants one-line faults, one at a time, in a copy of the tree, and runs the tests
# that cover the file of each: a fault that every test passes shows a gap in them.
# Each fault is a change that a developer could make by mistake, named by its text,
# not by its line, so that it stays where it belongs while the code around it moves.
#
# Usage: scripts/mutants.sh [--check] [NAME...]
#   NAME     only the faults whose name holds one of these words
#   --check  only look that each fault's text is in its file, once; plants nothing
# Environment: MUTANTS_DIR, the copy and its builds (default build-mutants in the
# tree; kept from run to run, so that the builds are incremental), and JOBS.
# Ends with 0 when every fault run was caught, 1 otherwise. Not part of make test: a
# fault costs a build and a run of its tests (the page's and the Windows window's
# take minutes each), the whole table half an hour or more.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
copy=${MUTANTS_DIR:-$root/build-mutants}
jobs=${JOBS:-6}

# The faults: name @@ file @@ the text, once in the file @@ what it becomes (empty:
# the text removed). Spaces around each @@ do not count.
faults() {
    sed -e '/^[[:space:]]*#/d' -e '/^[[:space:]]*$/d' <<'TABLE'
# The threads of --batch --jobs.
jobs-lost-output-ignored @@ src/cli/batch_threads.cpp @@ if (failed) return Fail(); @@ (void)failed;
jobs-flush-before-written @@ src/cli/batch_threads.cpp @@ if (flushWanted_ && written_ >= flushThrough_) { @@ if (flushWanted_) {
jobs-write-unanswered @@ src/cli/batch_threads.cpp @@ written_ < read_ && Slot(written_).answered && outgoing_ @@ written_ < read_ && outgoing_
jobs-no-drain-on-wait @@ src/cli/batch_threads.cpp @@ reader_(in, [this] { Drain(); }) @@ reader_(in, [] {})
jobs-not-ended @@ src/cli/batch_threads.cpp @@ inputEnded_ = true;⏎            spareTexts_ @@ spareTexts_
jobs-bytes-unbounded @@ src/cli/batch_threads.cpp @@ && bytesInFlight_ < maxBytes_; @@ ;
jobs-first-line-number @@ src/cli/batch_threads.cpp @@ chunk.firstLine = linesRead_ + 1; @@ chunk.firstLine = linesRead_;
jobs-invalid-forgotten @@ src/cli/batch_threads.cpp @@ allValid_ = allValid_ && piece.allValid; @@
jobs-split-line-number @@ src/cli/batch_threads.cpp @@ from.firstLine + static_cast<long long>(CountLineBreaks(before)) @@ from.firstLine
jobs-split-limit-ignored @@ src/cli/batch_threads.cpp @@ if (!piece.range.compare_exchange_weak(range, Piece::Range(end, limit), std::memory_order_acq_rel)) { @@ piece.range.store(Piece::Range(end, limit)); if (false) {
jobs-split-same-half @@ src/cli/batch_threads.cpp @@ piece.range.store(Piece::Range(split, limit), std::memory_order_relaxed); @@ piece.range.store(Piece::Range(Piece::Next(range), limit), std::memory_order_relaxed);
# The output, the input and the answers of --batch.
output-no-wait-when-full @@ src/cli/output.cpp @@ && WaitUntilReady(fd_, true)) return; @@ && false) return;
output-writes-past-block-ends @@ src/cli/output.cpp @@ total - static_cast<size_t>(end % blockSize_); @@ total - 0 * static_cast<size_t>(end % blockSize_);
output-append-start-ignored @@ src/cli/output.cpp @@ return place.append ? place.size : place.offset; @@ return place.offset;
input-no-wait-when-empty @@ src/cli/line_reader.cpp @@ if (WaitUntilReady(fd_, false)) continue; @@
input-no-flush-before-waiting @@ src/cli/line_reader.cpp @@ if (beforeWaiting_ && !ReadableNow(fd_)) beforeWaiting_(); @@
batch-nul-position @@ src/cli/batch_answer.cpp @@ std::to_string(nul + 1) @@ std::to_string(nul)
batch-lost-output-read-on @@ src/cli/batch_one_thread.cpp @@ while (reader.Next(line) && !out.Failed()) { @@ while (reader.Next(line)) {
batch-lone-cr-a-click @@ src/cli/batch_answer.cpp @@ if (line.empty() || (line.size() == 1 && line[0] == '\r')) { @@ if (line.empty()) {
# The plot.
plot-alternating-rest-a-line @@ src/cli/plot/draw.cpp @@ const double b = Y(s_.LevelAt(s_.lastHour - 1)); @@ const double b = Y(s_.LevelAt(s_.lastHour));
# The core.
core-trailing-blanks-kept @@ src/core/numtext/text_to_level.cpp @@ while (end > begin && at(end - 1) <= 32) --end; @@ while (end > begin && at(end - 1) < 32) --end;
core-thousand-same-as-decimal-refuses @@ src/core/numtext/text_to_level.cpp @@ const bool thousandRefuses = thousand != decimal; @@ const bool thousandRefuses = true;
core-threshold-line-after-first-hour @@ src/core/calc/water_level.cpp @@ if (hours.completed >= 1) result.thresholdText @@ if (hours.completed > 1) result.thresholdText
core-ties-away-from-even @@ src/core/arith/extended.h @@ (static_cast<uint64_t>(rest == half) & keep)) & 1; @@ static_cast<uint64_t>(rest == half)) & 1;
# The shell below every window.
shell-box-crlf-two-breaks @@ src/shell/failure_text.cpp @@ if (i + 1 < message.size() && message[i + 1] == '\n') ++i; @@
# The Linux window.
gui-reread-by-start-up-rule @@ src/gui/appkit/form.cpp @@ FormatSettings::Reload(wl::LocaleRead::EightBit); @@ FormatSettings::Reload(wl::LocaleRead::StartUp);
gui-down-arrow-goes-back @@ src/gui/appkit/button.cpp @@ focusNextPrevChild(key == Qt::Key_Right || key == Qt::Key_Down); @@ focusNextPrevChild(key == Qt::Key_Right);
# The web page.
page-enter-on-box-button @@ web/page/window.js @@ } else if (event.key === 'Enter' && event.target.tagName !== 'BUTTON') { @@ } else if (event.key === 'Enter') {
page-reread-by-start-up-rule @@ web/page/window.js @@ separatorRead = SeparatorRead.EightBit; @@ separatorRead = SeparatorRead.StartUp;
# The Windows window.
win-enter-with-modifier-clicks @@ src/win/winkit/keyboard.cpp @@ if (same && button != nullptr && !enterModified_) button->Click(); @@ if (same && button != nullptr) button->Click();
win-settings-not-reread @@ src/win/winkit/form.cpp @@ FormatSettings::Reload(); @@
TABLE
}

# The tests that cover a file, run in the copy once the fault is built: a command line.
covering() {
    case $1 in
        src/cli/plot/*) echo "ctest_run -R ^Plot" ;;
        src/cli/*) echo "ctest_run -L ^cli$" ;;
        src/core/arith/*) echo "ctest_run -L ^(arith|calc|verify)$" ;;
        src/core/numtext/*) echo "ctest_run -L ^(numtext|calc|cli)$" ;;
        src/core/*) echo "ctest_run -L ^(calc|cli)$" ;;
        src/gui/*) echo "ctest_run -L ^gui$" ;;
        src/shell/*) echo "ctest_run -L ^(shell|gui)$" ;;
        web/*) echo "web_run" ;;
        src/win/*) echo "windows_run" ;;
        *) echo "" ;;
    esac
}

# The normal build of the copy and the ctest labels or names given.
ctest_run() {
    cmake --build "$copy/build" -j "$jobs" >"$log.build" 2>&1 || { echo build; return; }
    (cd "$copy/build" && ctest --output-on-failure --timeout 400 -j "$jobs" "$@") >"$log" 2>&1 && { echo passed; return; }
    echo failed
}
# The page, built and run in headless Chromium against the copy's waterlevel-calc.
web_run() {
    (cd "$copy/tree" && make --no-print-directory test-web BUILD_DIR="$copy/build" WEB_DIR="$copy/build-web" \
        JOBS="$jobs") >"$log" 2>&1 && { echo passed; return; }
    grep -q '^not ok' "$log" && { echo failed; return; }
    echo build
}
# The Windows build and its window under wine (only the Windows build's own tests).
windows_run() {
    (cd "$copy/tree" && JOBS=$jobs WATERLEVEL_WINDOWS_TESTS=windows \
        scripts/test-windows.sh "$copy/build-windows" "$copy/build") >"$log" 2>&1 && { echo passed; return; }
    grep -q 'tests failed out of' "$log" && { echo failed; return; }
    echo build
}

# What a failed run names: the tests that failed.
failures() {
    { sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log"
      sed -n 's/^[[:space:]]*not ok [0-9]* - \(.*\)$/\1/p' "$log"; grep -h '^FAILED: ' "$log"; } |
        sort -u | paste -sd';' - | sed 's/;/; /g'
}

check=0
wanted=()
for arg in "$@"; do
    case $arg in
        --check) check=1 ;;
        -h|--help) sed -n '2,/^set -u/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
        *) wanted+=("$arg") ;;
    esac
done

# A fault's text in its file: how many times it is there (⏎ in the text stands for a
# line break). Planting replaces the one place.
count_text() {
    python3 - "$1" "$2" <<'PY'
import sys
path, text = sys.argv[1], sys.argv[2].replace('⏎', '\n')
print(open(path, encoding='utf-8').read().count(text))
PY
}
plant() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys
path, text, replacement = (a.replace('⏎', '\n') for a in sys.argv[1:4])
content = open(path, encoding='utf-8').read()
open(path, 'w', encoding='utf-8').write(content.replace(text, replacement, 1))
PY
}

if [ $check -eq 0 ]; then
    mkdir -p "$copy/tree" "$copy/logs"
    # The tree as it is now, uncommitted changes and all, without its builds: a file is
    # copied when it differs, with the time of the copy, so that a build of the copy
    # never keeps an object made from a planted fault.
    (cd "$root" && git ls-files -co --exclude-standard) | while IFS= read -r path; do
        [ -f "$root/$path" ] || continue
        if ! cmp -s "$root/$path" "$copy/tree/$path"; then
            mkdir -p "$(dirname "$copy/tree/$path")"
            cp "$root/$path" "$copy/tree/$path"
            [ -x "$root/$path" ] && chmod +x "$copy/tree/$path"
        fi
    done
    # The page's tests take their modules from the tree's own web/node_modules.
    [ -d "$root/web/node_modules" ] && [ ! -e "$copy/tree/web/node_modules" ] &&
        ln -s "$root/web/node_modules" "$copy/tree/web/node_modules"
    if [ ! -f "$copy/build/CMakeCache.txt" ]; then
        cmake -S "$copy/tree" --preset normal -B "$copy/build" >"$copy/logs/configure.log" 2>&1 ||
            { echo "mutants: the copy does not configure (see $copy/logs/configure.log)"; exit 1; }
    fi
fi

caught=0
other=0
while IFS= read -r row; do
    name=$(printf '%s' "$row" | awk -F'@@' '{gsub(/^[ \t]+|[ \t]+$/, "", $1); print $1}')
    file=$(printf '%s' "$row" | awk -F'@@' '{gsub(/^[ \t]+|[ \t]+$/, "", $2); print $2}')
    text=$(printf '%s' "$row" | awk -F'@@' '{gsub(/^[ \t]+|[ \t]+$/, "", $3); print $3}')
    replacement=$(printf '%s' "$row" | awk -F'@@' '{gsub(/^[ \t]+|[ \t]+$/, "", $4); print $4}')
    if [ ${#wanted[@]} -gt 0 ]; then
        match=0
        for word in "${wanted[@]}"; do case $name in *"$word"*) match=1 ;; esac; done
        [ $match -eq 1 ] || continue
    fi
    if [ ! -f "$root/$file" ]; then
        printf '%-36s NOT FOUND: %s is no longer there\n' "$name" "$file"; other=$((other + 1)); continue
    fi
    found=$(count_text "$root/$file" "$text")
    if [ "$found" != 1 ]; then
        printf '%-36s NOT FOUND: the text is %s times in %s: "%s"\n' "$name" "$found" "$file" "$text"
        other=$((other + 1)); continue
    fi
    tests=$(covering "$file")
    if [ $check -eq 1 ]; then
        printf '%-36s found in %s (tests: %s)\n' "$name" "$file" "${tests:-none}"; continue
    fi
    if [ -z "$tests" ]; then
        printf '%-36s NO TESTS: none are named for %s\n' "$name" "$file"; other=$((other + 1)); continue
    fi
    log="$copy/logs/$name.log"
    rm -f "$log" "$log.build"
    plant "$copy/tree/$file" "$text" "$replacement"
    started=$(date +%s)
    outcome=$($tests)
    took=$(( $(date +%s) - started ))
    # Put back as a new file, so that the next build sees it changed.
    cp "$root/$file" "$copy/tree/$file"
    case $outcome in
        failed) printf '%-36s caught in %4d s by: %s\n' "$name" "$took" "$(failures)"; caught=$((caught + 1)) ;;
        passed) printf '%-36s SURVIVED (%d s): every test passed (%s)\n' "$name" "$took" "$log"; other=$((other + 1)) ;;
        *) printf '%-36s DOES NOT BUILD (see %s): choose a fault that builds\n' "$name" "$log.build"
           other=$((other + 1)) ;;
    esac
done < <(faults)

[ $check -eq 1 ] && { [ $other -eq 0 ]; exit $?; }
echo "mutants: $caught caught, $other not (survived, not found or not built)"
[ $other -eq 0 ]
