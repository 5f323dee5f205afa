#!/bin/bash
# The bash completion of waterlevel-calc as bash's completion machinery runs it: the
# function that `complete` registered for the command, called with the words that bash
# splits a command line into (COMP_WORDS, COMP_CWORD, COMP_LINE, COMP_POINT), and its
# COMPREPLY compared; the options offered are those that the program's --help lists.
# Usage: completion_test.sh COMPLETION-SCRIPT PROGRAM; exit 77 where the bash-completion
# package is not installed.
set -u
script=$1
program=$2
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "bash-completion is not installed"; exit 77; }
# shellcheck disable=SC1090
. "$library"
# shellcheck disable=SC1090
. "$script"

registered=$(complete -p waterlevel-calc) || { echo "FAIL: no completion registered for waterlevel-calc"; exit 1; }
function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registered")

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir pictures
touch rise.svg Rise.PNG 'two words.png' notes.txt rise.svg.txt pictures/inside.svg

failures=0
# check LINE EXPECTED...: LINE as typed, the cursor at its end; the words as bash's
# COMP_WORDBREAKS split them ("=" a word of its own).
check() {
    local line=$1
    shift
    local expected
    expected=$(printf '%s\n' "$@" | sort)
    local split=${line//=/ = }
    read -r -a COMP_WORDS <<<"$split"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    [[ $line == *"=" ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "$function" waterlevel-calc "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort)
    expected=$(sed '/^$/d' <<<"$expected")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line'"
        echo "  expected: $(tr '\n' '|' <<<"$expected")"
        echo "  got:      $(tr '\n' '|' <<<"$got")"
        failures=$((failures + 1))
    fi
}

mapfile -t all < <(LC_ALL=C "$program" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
[ "${#all[@]}" -ge 7 ] || { echo "FAIL: --help lists ${#all[@]} options"; exit 1; }
check "waterlevel-calc -" "${all[@]}"
check "waterlevel-calc --" "${all[@]}"
check "waterlevel-calc --tr" --trace
check "waterlevel-calc --t" --thousand-separator --trace
check "waterlevel-calc --trace --t" --thousand-separator                # given once, offered no more
check "waterlevel-calc --plot=a.svg --p"
check "waterlevel-calc --decimal-separator=, 1 --d"
check "waterlevel-calc --plot " rise.svg Rise.PNG 'two words.png' pictures
check "waterlevel-calc --plot r" rise.svg
check "waterlevel-calc --plot R" Rise.PNG
check "waterlevel-calc --plot=" rise.svg Rise.PNG 'two words.png' pictures
check "waterlevel-calc --plot=t" 'two words.png'
check "waterlevel-calc --plot pictures/" pictures/inside.svg
check "waterlevel-calc --decimal-separator "
check "waterlevel-calc --thousand-separator="
check "waterlevel-calc 10 "
check "waterlevel-calc -- --t"                                          # after --, values only
check "waterlevel-calc 10 -- -10 "

[ "$failures" -eq 0 ] || exit 1
echo "completion: every case passes"
