#!/bin/sh
# The Windows reader of the separators under wine, in several user locales and with
# user settings in the registry (HKCU\Control Panel\International, sDecimal and
# sThousand), as a user sets them in the control panel. Wine takes the user locale
# from LC_ALL, with locales generated here by localedef under LOCPATH.
# Usage: number_format_cases.sh WINE-WRAPPER TEST-PROGRAM LOCALE-DIRECTORY
# The cases run one after the other: the registry is shared by all wine programs of
# the prefix, and wine resets its settings whenever a program starts in another user
# locale than the last one, its own services included, which start programs when they
# will. So each case with settings of its own follows one without, in the same locale,
# and a run that finds its settings rewritten meanwhile is run again.
set -u
wine=$1
program=$2
locales=$3

mkdir -p "$locales"
for name in de_DE ru_RU fr_FR de_CH; do
    [ -f "$locales/$name.UTF-8/LC_NUMERIC" ] && continue
    localedef -i "$name" -f UTF-8 "$locales/$name.UTF-8" >/dev/null 2>&1
    if [ ! -f "$locales/$name.UTF-8/LC_NUMERIC" ]; then
        echo "cannot generate the locale $name.UTF-8 with localedef" >&2
        exit 1
    fi
done
export LOCPATH="$locales"

key='HKCU\Control Panel\International'
failed=0
printf '%-14s %-26s %-14s %s\n' "user locale" "registry" "expected" "result"
# LC_ALL | sDecimal | sThousand ("-" = the locale's own) | expected bytes: decimal and
# thousands separator at start-up, then both after a settings change.
while IFS='|' read -r locale decimal thousand expected; do
    [ -z "$locale" ] && continue
    export LC_ALL="$locale" WATERLEVEL_REGISTRY_SDECIMAL="$decimal" WATERLEVEL_REGISTRY_STHOUSAND="$thousand"
    # A run that finds its settings rewritten by wine meanwhile (see the test program)
    # says so and is run again.
    attempt=1
    while :; do
        # The first program in a new locale makes wine rewrite the settings; then the
        # overrides of this case, or none.
        for item in sDecimal:"$decimal" sThousand:"$thousand"; do
            value=${item#*:}
            if [ "$value" = "-" ]; then
                "$wine" reg delete "$key" /v "${item%%:*}" /f >/dev/null 2>&1
            else
                "$wine" reg add "$key" /v "${item%%:*}" /t REG_SZ /d "$value" /f >/dev/null 2>&1
            fi
        done
        log=$(WATERLEVEL_EXPECT_SEPARATORS="$expected" "$wine" "$program" 2>&1)
        status=$?
        case "$log" in
            *"registry settings rewritten by wine"*) ;;
            *) break ;;
        esac
        if [ $attempt -eq 5 ]; then log="$log
wine rewrote the registry settings in each of $attempt runs"; status=1; break; fi
        attempt=$((attempt + 1))
    done
    read_line=$(printf '%s\n' "$log" | grep 'read ' | sed 's/.*read //')
    if [ $status -eq 0 ]; then result="ok: $read_line"; else result="FAILED: read $read_line"; failed=1; fi
    [ $attempt -gt 1 ] && result="$result (run $attempt times: wine rewrote the settings meanwhile)"
    printf '%-14s %-26s %-14s %s\n' "$locale" "$decimal / $thousand" "$expected" "$result"
    [ $status -eq 0 ] || printf '%s\n' "$log"
done <<'CASES'
C.UTF-8|-|-|2E 2C 2E 2C
C.UTF-8|€€|..|2E 2E 80 2E
C.UTF-8|::::|,.|3A 2C 2E 2C
de_DE.UTF-8|-|-|2C 2E 2C 2E
de_DE.UTF-8|||2E 2C 2E 2C
ru_RU.UTF-8|-|-|2C 2C 2C A0
ru_RU.UTF-8|'|abcd|27 61 27 2C
ru_RU.UTF-8|'|abc|27 61 27 61
ru_RU.UTF-8|;|  |3B 2C 3B A0
ru_RU.UTF-8|€|-|2E 2C 88 A0
fr_FR.UTF-8|-|-|2C 2C 2C A0
de_CH.UTF-8|-|-|2E 2C 2E 92
CASES
exit $failed
