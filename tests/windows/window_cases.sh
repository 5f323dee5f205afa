#!/bin/bash
# The Windows window under wine, through its real window on a virtual X server: typed
# into with xdotool, read back by window_probe.exe (its texts through WM_GETTEXT, the
# focus, the selection, the error box). The example clicks of the calculation, the tab
# order, Enter and Space, the error box's texts, buttons and answers, the end of the
# program (exit codes 0 and 217), and the separators read again on WM_SETTINGCHANGE;
# the taskbar button, the labels' texts drawn whole, the accessible names and the
# announcements of the results, and the window with larger fonts (120 and 144 DPI).
# Usage: window_cases.sh WINE-WRAPPER PROGRAM NOLAYOUT-PROGRAM PROBE WORK-DIRECTORY STARTFAIL-PROGRAM
# The X display is WATERLEVEL_WINE_DISPLAY (test-windows.sh starts the server, before
# wine's own services, which draw on it); without one the test is skipped (77).
# Every wait has a deadline; nothing waits a fixed time.
set -u
# A run that finds the locale's registry settings rewritten by wine meanwhile (wine's
# services start programs in another locale when they will, and each rewrites them)
# says so and ends with 75; it is run again, up to three times.
if [ -z "${WINDOW_CASES_RUN:-}" ]; then
    for run in 1 2 3; do
        WINDOW_CASES_RUN=$run "$0" "$@"
        status=$?
        [ $status = 75 ] || exit $status
        echo "wine rewrote the registry settings of the locale during run $run"
    done
    exit 1
fi
runner=$1
program=$2
nolayout=$3
probe=$4
work=$5
startfail=$6
[ -n "${WATERLEVEL_WINE_DISPLAY:-}" ] || { echo "no X display for wine (WATERLEVEL_WINE_DISPLAY)"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is missing"; exit 77; }
export DISPLAY=$WATERLEVEL_WINE_DISPLAY
deadline=60   # seconds for any one state to be reached, on a loaded machine

# The window runs in de_DE.UTF-8 (decimal separator ",", as the example clicks are
# written), generated here; while it runs no wine program of another locale may start,
# as wine would rewrite the locale's registry settings: the lock of the wrapper is held
# for the whole test.
mkdir -p "$work/locales"
if [ ! -f "$work/locales/de_DE.UTF-8/LC_NUMERIC" ]; then
    localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" >/dev/null 2>&1
    [ -f "$work/locales/de_DE.UTF-8/LC_NUMERIC" ] || { echo "cannot generate de_DE.UTF-8"; exit 1; }
fi
export LOCPATH="$work/locales"
export LC_ALL=de_DE.UTF-8 2>/dev/null   # (this shell itself need not load it)
exec 9>"$(dirname "$runner")/wine-locale.lock"
flock -x 9
export WATERLEVEL_WINE_LOCKED=1
# The prefix's wine session (its wineserver, and the desktop and services that wineboot
# started in the locale of the build's steps) is ended first: in a new prefix a window
# started beside that session read the separators of the session's locale, not of its
# own, in every run. The window's session then starts in this locale.
end_session() {
    if [ -n "${WATERLEVEL_WINESERVER:-}" ] && [ -n "${WATERLEVEL_WINE_PREFIX:-}" ]; then
        WINEPREFIX=$WATERLEVEL_WINE_PREFIX "$WATERLEVEL_WINESERVER" -k >/dev/null 2>&1
        WINEPREFIX=$WATERLEVEL_WINE_PREFIX timeout 60 "$WATERLEVEL_WINESERVER" -w >/dev/null 2>&1
    fi
}
end_session
# And at the end: the services of this session hold the lock (they inherited it) for as
# long as they run.
trap end_session EXIT

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Wine writes the settings of the new locale to the registry when the first program in
# it starts: reg.exe in this locale first.
key='HKCU\Control Panel\International'
# Whether the registry holds the settings of de_DE (locale 0407) with the decimal
# separator $1 (",": the locale's own, also when no sDecimal of the user is set).
# reg writes a character that the code page of its output lacks ("€") as "?".
registry_holds() {
    local values
    values=$("$runner" reg query "$key" 2>/dev/null </dev/null | tr -d '\r')
    printf '%s\n' "$values" | grep -q '^ *Locale *REG_SZ *00000407$' || return 1
    printf '%s\n' "$values" | grep -q "^ *sDecimal *REG_SZ *$1\$" && return 0
    if [ "$(printf '%s' "$1" | LC_ALL=C wc -c)" -gt 1 ]; then
        printf '%s\n' "$values" | grep -q '^ *sDecimal *REG_SZ *?$' && return 0
    fi
    [ "$1" = , ] && ! printf '%s\n' "$values" | grep -q '^ *sDecimal '
}
# The sDecimal of the settings change below, should a run have ended before it took it back.
"$runner" reg delete "$key" /v sDecimal /f >/dev/null 2>&1 </dev/null
registry_holds , || registry_holds , || { echo "the registry holds no settings of de_DE.UTF-8"; exit 75; }
# Ends the run with 75 when the registry no longer holds the decimal separator $1,
# with what it holds.
check_registry() {
    registry_holds "$1" && return
    echo "the registry no longer holds the settings of de_DE with sDecimal '$1':"
    "$runner" reg query "$key" 2>/dev/null </dev/null | tr -d '\r' | grep -a -E '^ *(Locale|sDecimal) '
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 75
}
# The probe; a run that wine ended with a failure before the probe wrote anything (wine
# does so now and then at a program's start) is run again, up to three times.
probe() {
    local out status
    for _ in 1 2 3; do
        out=$("$runner" "$probe" "$@" </dev/null)
        status=$?
        [ $status -ne 0 ] && [ -z "$out" ] && continue
        break
    done
    [ -z "$out" ] || printf '%s\n' "$out"
    return $status
}
shot() { command -v import >/dev/null && import -window root "$work/$1.png" 2>/dev/null; }

# Starts the program (PROGRAM, default the window's) in the background: pid in $pid.
start() {
    "$runner" "${1:-$program}" </dev/null &
    pid=$!
}
# The exit status of the program started last, within the deadline.
ended_with() {
    local expected=$1 what=$2 waited=0
    while kill -0 "$pid" 2>/dev/null; do
        [ $waited -ge $((deadline * 10)) ] && { fail "$what: the program did not end"; kill "$pid"; return; }
        # Polling the process: no other way to wait for it with a deadline.
        sleep 0.1; waited=$((waited + 1))
    done
    wait "$pid"; local status=$?
    [ "$status" = "$expected" ] || fail "$what: exit status $status, expected $expected"
}
# Gives the X window titled $1 the keyboard focus (there is no window manager).
focus_x() {
    local id
    id=$(timeout "$deadline" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null
}
focus_main() { focus_x '^Уровень воды Ксарти Тилмарн$'; }
# Gives a new window the keyboard focus as a window manager would: the X focus, and the
# window made the foreground one. Without a window manager wine makes a new window active
# by its own call only; one that loses the X focus to no window of wine is made inactive
# (focus none), and no later X focus makes it active again (wine waits for a window
# manager's WM_TAKE_FOCUS): it waited in vain for the focus, and keys typed into it were lost.
focus_new() { focus_main && probe activate >/dev/null; }
# Waits for the window of the program started last, shown and given the keyboard focus,
# with the focus on one of its controls; the probe's state when it is not.
expect_window() {
    local state
    focus_new
    state=$(probe wait-window "$deadline") && return
    fail "$1: no window"
    printf '%s\n' "$state"
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "the program ended with $? before its window was shown"; }
    return 1
}
expect_focus() { probe wait-focus "$1" "$deadline" >/dev/null || fail "$2: the focus is not on $1"; }
# A state line of the probe.
state_line() { probe state | grep -m1 "^$1" ; }
# The state line that begins with $1 is $2, within the deadline: the window reaches it a
# little after the focus or the key that the script waited for.
expect_line() {
    probe wait-line "$2" "$deadline" >/dev/null || fail "$3: '$(state_line "$1")', expected '$2'"
}

# Types the four texts into the edit boxes, from Edit1 on, with Tab between them.
type_texts() { xdotool type -- "$1"; for text in "$2" "$3" "$4"; do xdotool key Tab; xdotool type -- "$text"; done; }

title=$(basename "$program" .exe)
box_tail='\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Cancel to kill the program.'
# Waits for the error box of program $1 and checks its title, text, buttons and focus.
expect_box() {
    local name=$1 message=$2 what=$3 box
    box=$(probe wait-box "$deadline" "$name") || { fail "$what: no error box"; printf '%s\n' "$box"; return 1; }
    local expected="box title $name
box focus &OK
box text id 0 text $message$box_tail
box button id 1 default text &OK
box button id 2 text Cancel"
    # The texts that the box holds, whatever wine's task dialog adds around them.
    local got
    got=$(printf '%s\n' "$box" | grep -v '^box text id [^0]' | sed 's/^box text id -\{0,1\}[0-9]*/box text id 0/')
    [ "$got" = "$expected" ] || { fail "$what: the box reads
$box
expected
$expected"; return 1; }
}

# --- The program's resources: the icon in six sizes of 32-bit colour, the manifest ---
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
probe resources "$(windows_path "$program")" >"$work/resources.txt"
[ "$(head -1 "$work/resources.txt")" = "icon 256x256/32 128x128/32 64x64/32 48x48/32 32x32/32 16x16/32" ] ||
    fail "the icon MAINICON: $(head -1 "$work/resources.txt")"
manifest_source=$(dirname "$0")/../../src/win/shell/waterlevel.manifest
tail -n +2 "$work/resources.txt" | cmp -s - "$manifest_source" || fail "the manifest differs from $manifest_source"

# --- Start: the window as stored ------------------------------------------------------
start
focus_new
probe wait-window "$deadline" >"$work/state.txt" || { fail "the window is not shown"; cat "$work/state.txt"; exit 1; }
grep -q '^window 235 98 client 641 254 title Уровень воды Ксарти Тилмарн$' "$work/state.txt" ||
    fail "place, client size or title: $(head -1 "$work/state.txt")"
grep -q '^focus Edit1$' "$work/state.txt" || fail "the focus at start: $(sed -n 2p "$work/state.txt")"
for edit in Edit1 Edit2 Edit3 Edit4; do
    grep -q "^control $edit .* selection 0 0 text $" "$work/state.txt" || fail "$edit is not empty at start"
done
for label in Label10 Label12; do
    grep -q "^control $label .* text неизвестно$" "$work/state.txt" || fail "$label at start"
done
grep -q '^control Button1 48 144 285 32 plain text Выполнить расчеты$' "$work/state.txt" || fail "Button1 at start"
shot window-start

# The program's one taskbar button: the application window's, titled with the program's
# name; the main window is owned by it.
# The window read back: no label covers an edit box or the button, and every label's
# text is drawn whole inside the label. The names that a screen reader gets (oleacc).
check_window() {   # $1: what, $2: the program's title
    probe taskbar >"$work/taskbar-$2.txt"
    [ "$(grep '^taskbar ' "$work/taskbar-$2.txt")" = "taskbar $2" ] ||
        fail "$1: the taskbar buttons: $(cat "$work/taskbar-$2.txt")"
    grep -q '^toplevel TForm1 visible owner TApplication title ' "$work/taskbar-$2.txt" ||
        fail "$1: the main window is not owned by the application window"
    probe covered >"$work/covered.txt" || fail "$1: $(cat "$work/covered.txt")"
    probe ink >"$work/ink.txt" || fail "$1: a label's text is cut off:
$(grep -v '^ink [^ ]* width [0-9]* ink [0-9]*$' "$work/ink.txt")"
}
check_window "at start" "$title"
probe names >"$work/names.txt"
for row in 'Edit1 Нач уровень' 'Edit2 За 1 час поднимется на ' 'Edit3 Будет набираться ' \
           'Edit4 За сколько часов превысит' 'Button1 Выполнить расчеты' 'Label10 неизвестно'; do
    grep -qxF "name $row" "$work/names.txt" || fail "accessible name: '$row' expected; $(grep "^name ${row%% *} " "$work/names.txt")"
done

# A first click, which shows that the window took the locale's decimal separator ",":
# a run that started with the settings rewritten by wine meanwhile is run again.
focus_main
xdotool type '1,5'; for text in 10 1 1; do xdotool key Tab; xdotool type "$text"; done
xdotool key Tab; xdotool key Return
first='1 ч уровень составит 1,65 метров'
if ! probe wait-text Label10 "$first" "$deadline" >/dev/null; then
    check_registry ,
    # The registry holds the locale's settings now, but the window read them at its start
    # while wine was still writing them (seen in a new prefix: the box said "1,5" is an
    # invalid float): this run proves nothing and is run again. A window that never takes
    # the locale's separator fails every run.
    echo "the first click: $(state_line 'control Label10'); the window did not take the locale's \",\""
    focus_x "^$title\$" && xdotool key Escape   # Cancel: the program ends
    ended_with 0 "the window after the first click"
    exit 75
fi
xdotool key Tab; expect_focus Edit1 "Tab from Button1"

# --- Tab order, arrow keys on the button, Escape ---------------------------------------
for next in Edit2 Edit3 Edit4 Button1 Edit1; do
    xdotool key Tab; expect_focus $next "Tab"
done
xdotool key shift+Tab; expect_focus Button1 "Shift+Tab from Edit1"
probe wait-line 'control Button1 48 144 285 32 default text Выполнить расчеты' "$deadline" >/dev/null ||
    fail "Button1 with the focus is not drawn as the default button: $(state_line 'control Button1')"
xdotool key Down; expect_focus Edit1 "Down on Button1"
xdotool key shift+Tab; xdotool key Up; expect_focus Edit4 "Up on Button1"
xdotool key Tab; xdotool key Right; expect_focus Edit1 "Right on Button1"
xdotool key shift+Tab; xdotool key Left; expect_focus Edit4 "Left on Button1"
xdotool key Escape; xdotool key ctrl+Tab; expect_focus Edit4 "Escape and Ctrl+Tab"
# Enter in an edit box presses nothing and selects its text.
xdotool type '12'; xdotool key Home; xdotool key Return
expect_line 'control Edit4' 'control Edit4 184 118 100 20 selection 0 2 text 12' "Enter in Edit4"
probe wait-text Label10 "$first" 1 >/dev/null || fail "Enter in Edit4 ran something: $(state_line 'control Label10')"
# Enter with Ctrl, Shift or Alt on the button presses nothing (a click would show the
# threshold 12 in Label12): once the Tab typed after them has moved the focus, every
# key before it has been taken.
xdotool key Tab; expect_focus Button1 "Tab from Edit4"
for modifier in ctrl shift alt; do xdotool key $modifier+Return; done
xdotool key Tab; expect_focus Edit1 "Tab after Enter with modifiers on Button1"
probe wait-text Label12 '1 ч уровень превысит 1 м' 1 >/dev/null ||
    fail "Enter with a modifier on Button1 pressed it: $(state_line 'control Label12')"
xdotool key shift+Tab shift+Tab; expect_focus Edit4 "back to Edit4 from Edit1"
# Tab into a box that holds text selects all of it.
xdotool key Tab; xdotool key shift+Tab; expect_focus Edit4 "back to Edit4"
expect_line 'control Edit4' 'control Edit4 184 118 100 20 selection 0 2 text 12' "Tab into Edit4"
# The first click into a box that holds text and has not the focus selects all of it
# when the button is released; a second click places the caret.
read -r _ origin_x origin_y < <(state_line origin)
edit1_x=$((origin_x + 128 + 40)) edit1_y=$((origin_y + 16 + 8))
xdotool mousemove $edit1_x $edit1_y click 1
expect_focus Edit1 "a click into Edit1"
expect_line 'control Edit1' 'control Edit1 128 16 101 20 selection 0 3 text 1,5' "the first click into Edit1"
xdotool mousemove $((edit1_x - 38)) $edit1_y click 1
expect_line 'control Edit1' 'control Edit1 128 16 101 20 selection 0 0 text 1,5' "the second click into Edit1"
xdotool mousemove 0 0
xdotool key shift+Tab   # to Button1

# --- The example clicks ------------------------------------------------------------------
# From Button1: Tab into each box (which selects its text, so typing replaces it), then
# Tab to the button and Enter or, every other case, Space.
label10=$first
label12='1 ч уровень превысит 1 м'
case_number=0
while IFS=$'\t' read -r e1 e2 e3 e4 l12 l10 failure; do
    case_number=$((case_number + 1))
    what="click $case_number ($e1 | $e2 | $e3 | $e4)"
    focus_main
    expect_focus Button1 "$what: before"
    for text in "$e1" "$e2" "$e3" "$e4"; do
        xdotool key Tab; xdotool type -- "$text"
    done
    xdotool key Tab
    if [ $((case_number % 2)) = 0 ]; then xdotool key space; else xdotool key Return; fi
    [ "$l10" = - ] || label10=$l10
    [ "$l12" = - ] || label12=$l12
    if [ "$failure" != - ]; then
        expect_box "$title" "$failure$( [ "${failure%.}" = "$failure" ] && echo .)" "$what" || continue
        [ $case_number -eq 20 ] && shot error-box
        focus_x "^$title\$"; xdotool key Return   # OK: the window goes on
    fi
    probe wait-text Label10 "$label10" "$deadline" >/dev/null || fail "$what: Label10 is '$(state_line 'control Label10')', expected '$label10'"
    probe wait-text Label12 "$label12" "$deadline" >/dev/null || fail "$what: Label12 is '$(state_line 'control Label12')', expected '$label12'"
    [ $case_number -eq 1 ] && shot window-result
done < <(probe click-table </dev/null)
[ $case_number -gt 0 ] || fail "no example clicks"
# A result label is as wide as its text, at its stored left edge.
state_line 'control Label10' | grep -q '^control Label10 32 189 ' || fail "Label10 left its place"

# --- The results announced: a live-region event for each result label after every click
# that did not fail, also when the texts stay the same; none after a failing one. The
# marks of the watcher show where each click ends.
events="$work/events.txt"
"$runner" "$probe" watch-events $((deadline * 3)) </dev/null >"$events" &
watcher=$!
waited=0
until grep -q '^watching' "$events" 2>/dev/null || [ $waited -ge $((deadline * 10)) ]; do sleep 0.1; waited=$((waited + 1)); done
# Waits until the watcher has seen $1 events in all.
seen_events() {
    local waited=0
    until [ "$(grep -c '^event ' "$events")" -ge "$1" ] || [ $waited -ge $((deadline * 10)) ]; do
        sleep 0.1; waited=$((waited + 1))
    done
}
focus_main; expect_focus Button1 "before the announced clicks"
xdotool key Tab; expect_focus Edit1 "before the announced clicks"
type_texts 2 10 1 5; xdotool key Tab; xdotool key Return
seen_events 2; probe mark 1
xdotool key Tab; type_texts x 10 1 5; xdotool key Tab; xdotool key Return
expect_box "$title" '"x" is an invalid float.' "the failing click among the announced ones" || true
probe mark 2
focus_x "^$title\$"; xdotool key Return
focus_main; expect_focus Button1 "after the box"
xdotool key Tab; type_texts 2 10 1 5; xdotool key Tab; xdotool key space
seen_events 4; probe mark 0
wait "$watcher"
expected_events='watching
event liveregion Label10
event liveregion Label12
mark 1
mark 2
event liveregion Label10
event liveregion Label12'
[ "$(cat "$events")" = "$expected_events" ] || fail "the announcements: got
$(cat "$events")
expected
$expected_events"

# --- Line breaks in a message ----------------------------------------------------------
# The failure repeats the text, which another program may have set with line breaks:
# CR LF, a lone CR and a lone LF are each one line break (CR LF) of the box.
focus_main
expect_focus Button1 "line breaks: before"
probe set-text Edit1 'a\r\nb\rc\nd' >/dev/null || fail "Edit1 does not hold the line breaks set"
xdotool key Return
expect_box "$title" '"a\r\nb\r\nc\r\nd" is an invalid float.' "line breaks in the message" || true
focus_x "^$title\$"; xdotool key Return   # OK

# --- The end: Escape in the error box, then Cancel, the close box, Alt+F4 -------------------
for answer in Escape Cancel close-box alt+F4; do
    [ "$answer" = Escape ] || { start; expect_window "$answer"; }
    focus_main   # (Escape: back from the clicks' error boxes)
    if [ "$answer" = alt+F4 ]; then
        xdotool key alt+F4
    else
        # After the clicks the focus is back on Button1 once the last box is gone; a new
        # window starts on Edit1.
        [ "$answer" = Escape ] && { expect_focus Button1 "$answer: after the clicks"; xdotool key Tab; }
        expect_focus Edit1 "$answer: before"
        xdotool type x; xdotool key Tab Tab Tab Tab
        expect_focus Button1 "$answer: before the click"
        xdotool key Return
        expect_box "$title" '"x" is an invalid float.' "$answer" || true
        focus_x "^$title\$"
        case $answer in
            Escape) xdotool key Escape ;;
            Cancel) xdotool key Tab; xdotool key Return ;;
            close-box) probe close-box "$title" ;;
        esac
    fi
    ended_with 0 "$answer"
done

# --- The separators read again on WM_SETTINGCHANGE -------------------------------------
# Wine keeps a program's registry settings of the locale once it has read them, so a
# setting changed while the window runs stays unseen there; but the read after a
# settings change takes the first byte of the setting in the ANSI code page, where the
# read at start-up takes only an ASCII first character. With sDecimal "€" the window
# starts with the default "." and takes the byte 80 (cp1252) after the broadcast,
# which the result label then holds as a byte that is no UTF-8 (U+FFFD).
"$runner" reg add "$key" /v sDecimal /t REG_SZ /d '€' /f >/dev/null 2>&1
start
expect_window "settings change"
type_click() { type_texts "$@"; xdotool key Tab; xdotool key Return; }
type_click 2 10 1 5
if ! probe wait-text Label10 '1 ч уровень составит 2.20 метров' "$deadline" >/dev/null; then
    check_registry '€'
    fail "with sDecimal '€' at start-up: $(state_line 'control Label10')"
fi
probe setting-change
xdotool key Tab; type_click 2 10 1 6
if ! probe wait-text Label10 $'1 ч уровень составит 2\xef\xbf\xbd20 метров' "$deadline" >/dev/null; then
    check_registry '€'
    fail "after WM_SETTINGCHANGE with sDecimal '€': $(state_line 'control Label10')"
fi
shot window-setting-change
xdotool key alt+F4
ended_with 0 "Alt+F4 after the settings change"
"$runner" reg delete "$key" /v sDecimal /f >/dev/null 2>&1

# --- The taskbar button of a renamed copy: minimise, restore and Close ----------------------
renamed="$work/renamed.exe"
cp "$program" "$renamed"
start "$renamed"
expect_window "renamed" && {
    check_window "renamed" renamed
    probe taskbar-command minimize
    probe wait-minimized "$deadline" >/dev/null || fail "minimised from the taskbar: $(probe taskbar)"
    probe taskbar-command restore
    focus_new
    probe wait-window "$deadline" >/dev/null || fail "restored from the taskbar"
    probe taskbar-command close
}
ended_with 0 "Close on the taskbar button"

# --- Larger fonts: 120 and 144 DPI ----------------------------------------------------------
# Labels grow to the right and edit boxes taller, every control keeps its stored left and
# top, a caption that grows under its edit box is hidden behind it, and the typed values
# stay fully visible.
# Wine from version 10 on (Debian 13's) does what Windows does for a program that does
# not declare itself aware of the DPI: it hands the program 96 DPI and stretches its
# window as a picture. There the program never sees the larger fonts, and these cases
# have nothing to check.
desktop='HKCU\Control Panel\Desktop'
stored_places=$(grep '^control ' "$work/state.txt" | awk '{print $2, $3, $4}')
wine_version=$("$runner" --version 2>/dev/null | sed -n 's/^wine-\([0-9]*\).*/\1/p')
dpi_cases="120 144"
if [ "${wine_version:-0}" -ge 10 ]; then
    echo "window cases: the larger fonts are not checked: wine ${wine_version} scales a program that is not DPI-aware as a picture"
    dpi_cases=""
fi
for dpi in $dpi_cases; do
    "$runner" reg add "$desktop" /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
    start
    expect_window "$dpi DPI" || { ended_with 0 "$dpi DPI"; continue; }
    type_texts 1,5 10 5 1,5
    probe wait-text Edit4 1,5 "$deadline" >/dev/null || fail "$dpi DPI: typed into Edit4: $(state_line 'control Edit4')"
    probe state >"$work/state-$dpi.txt"
    [ "$(grep '^control ' "$work/state-$dpi.txt" | awk '{print $2, $3, $4}')" = "$stored_places" ] ||
        fail "$dpi DPI: a control left its stored place: $(grep '^control ' "$work/state-$dpi.txt")"
    for label in Label2 Label3 Label5; do
        read -r _ _ _ _ width96 height96 _ < <(grep "^control $label " "$work/state.txt")
        read -r _ _ _ _ width height _ < <(grep "^control $label " "$work/state-$dpi.txt")
        [ "$width" -gt "$width96" ] && [ "$height" -gt "$height96" ] || fail "$dpi DPI: $label did not grow (${width}x$height)"
    done
    read -r _ _ _ _ _ edit96 _ < <(grep "^control Edit2 " "$work/state.txt")
    read -r _ _ _ _ _ edit _ < <(grep "^control Edit2 " "$work/state-$dpi.txt")
    [ "$edit" -gt "$edit96" ] || fail "$dpi DPI: the edit boxes are no taller ($edit)"
    check_window "$dpi DPI" "$title"
    shot "window-$dpi-dpi"
    xdotool key alt+F4
    ended_with 0 "$dpi DPI"
done
"$runner" reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

# --- A failure before the application object exists: no box, exit code 217 ---------------
timeout "$deadline" "$runner" "$startfail" </dev/null >/dev/null 2>"$work/startfail.err"
status=$?
[ $status = 217 ] || fail "a failure in a module's start-up: exit status $status, expected 217"
# (Wine may write lines of its own to the standard error.)
tr -d '\r' <"$work/startfail.err" | grep -qxF "$(basename "$startfail" .exe): A module cannot start" ||
    fail "a failure in a module's start-up: the standard error reads $(cat "$work/startfail.err")"

# --- A failure at start-up: the layout missing ---------------------------------------------
nolayout_title=$(basename "$nolayout" .exe)
missing='Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. See the global variable RequireDerivedFormResource.'
for answer in Return Escape; do
    start "$nolayout"
    expect_box "$nolayout_title" "$missing" "start-up failure, $answer" || true
    focus_x "^$nolayout_title\$"; xdotool key $answer
    if [ $answer = Return ]; then ended_with 217 "start-up failure, OK"; else ended_with 0 "start-up failure, Escape"; fi
done

[ $failures -eq 0 ] && echo "the window's cases passed ($case_number example clicks)"
exit $((failures > 0))
