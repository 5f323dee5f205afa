#!/bin/bash
# The Windows installers under wine: the MSI of each processor installed without a
# question (msiexec /i /qn), the installed window opened and the installed
# waterlevel-calc.exe asked; an older version replaced by the newer one; and msiexec /x
# leaving nothing behind. Also the portable programs' zip.
# Usage: installer_cases.sh WINE-WRAPPER PROBE WINDOWS-BUILD-DIR WORK-DIRECTORY
# The X display is WATERLEVEL_WINE_DISPLAY (without one the window is not opened); the
# prefix is WATERLEVEL_WINE_PREFIX. Every wait has a deadline.
set -u
runner=$1
probe=$2
windows_build=$3
work=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
[ -n "${WATERLEVEL_WINE_PREFIX:-}" ] || { echo "no wine prefix (WATERLEVEL_WINE_PREFIX)"; exit 77; }
command -v wixl >/dev/null || { echo "wixl is missing (scripts/install-deps.sh windows)"; exit 77; }
deadline=60
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^project(waterlevel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
rm -rf "$work"
mkdir -p "$work"
"$source_dir/scripts/package-windows.sh" "$windows_build" "$work/new" >/dev/null || { echo "the installers cannot be built"; exit 1; }
"$source_dir/scripts/package-windows.sh" "$windows_build" "$work/old" 0.9.0 >/dev/null || { echo "the older installers cannot be built"; exit 1; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# One wine session for the whole test, in the C locale, on the step's X display.
exec 9>"$(dirname "$runner")/wine-locale.lock"
flock -x 9
export WATERLEVEL_WINE_LOCKED=1 LC_ALL=C.UTF-8
# Wine's services that a program starts stay after it: they must not inherit the lock.
wine_run() { "$runner" "$@" 9>&-; }
[ -n "${WATERLEVEL_WINE_DISPLAY:-}" ] && export DISPLAY=$WATERLEVEL_WINE_DISPLAY

drive=$WATERLEVEL_WINE_PREFIX/drive_c
# The Start-menu shortcut: for all users (the package asks for the machine, ALLUSERS=1);
# wine's msiexec puts it in the installing user's menu instead.
shortcuts() {
    find "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" \
        "$drive/users/"*"/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" -maxdepth 1 -name waterlevel.lnk 2>/dev/null
}
# The installed programs, of both processors (a 32-bit one's under Wow6432Node).
uninstall_keys() {
    for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
               'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
        wine_run reg query "$key" /s 2>/dev/null </dev/null | tr -d '\r'
    done
}
msiexec() { wine_run msiexec "$@" /qn </dev/null >/dev/null 2>&1; }
# The values of the entries of waterlevel in the installed programs, one a line.
entries() {
    uninstall_keys | awk '/^HKEY/ { key = $0; next } { values[key] = values[key] $0 "\n" }
        /^ *DisplayName +REG_SZ +waterlevel$/ { ours[key] = 1 }
        END { for (key in ours) printf "%s", values[key] }'
}
value() { entries | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }

# Installed: the two programs as built, the shortcut to the window with the icon, one
# entry with version, publisher and icon. $1 the processor, $2 its folder, $3 the build.
check_installed() {
    local arch=$1 folder=$2 build=$3
    cmp -s "$folder/waterlevel.exe" "$build/src/win/waterlevel.exe" || fail "$arch: waterlevel.exe is not installed"
    cmp -s "$folder/waterlevel-calc.exe" "$build/src/cli/waterlevel-calc.exe" || fail "$arch: waterlevel-calc.exe is not installed"
    local shortcut
    shortcut=$(shortcuts)
    [ -n "$shortcut" ] && grep -aq 'waterlevel\.exe' "$shortcut" || fail "$arch: no Start-menu shortcut 'waterlevel' to the window"
    [ "$(entries | grep -c '^ *DisplayName ')" = 1 ] || fail "$arch: the installed programs hold $(entries | grep -c '^ *DisplayName ') entries of waterlevel"
    [ "$(value DisplayVersion)" = "$version" ] || fail "$arch: the installed version is '$(value DisplayVersion)'"
    [ "$(value Publisher)" = "The waterlevel developers" ] || fail "$arch: the publisher is '$(value Publisher)'"
    # The entry's icon: the installer keeps it with the product, as Windows shows it.
    [ -n "$(find "$drive/windows/Installer" -name waterlevel.ico 2>/dev/null)" ] || fail "$arch: the entry has no icon"
    local answer
    answer=$(wine_run "$folder/waterlevel-calc.exe" --decimal-separator , 1 10 5 1,5 </dev/null 2>/dev/null | tr -d '\r')
    [ "$answer" = "За 5 ч уровень составит 1,61 метров
Через 5 ч уровень превысит 1,5 м" ] || fail "$arch: the installed waterlevel-calc.exe answers '$answer'"
}
# Uninstalled: no file, folder, shortcut, entry or setting of the program is left.
check_removed() {
    local arch=$1 folder=$2
    [ ! -e "$folder" ] || fail "$arch: $folder is left: $(ls "$folder")"
    [ -z "$(shortcuts)" ] || fail "$arch: the shortcut is left: $(shortcuts)"
    [ -z "$(entries)" ] || fail "$arch: the entry in the installed programs is left"
    for key in 'HKLM\Software\waterlevel' 'HKLM\Software\Wow6432Node\waterlevel'; do
        wine_run reg query "$key" </dev/null >/dev/null 2>&1 && fail "$arch: $key is left"
    done
    [ -z "$(find "$drive/windows/Installer" -name waterlevel.ico 2>/dev/null)" ] || fail "$arch: the entry's icon is left"
}

# --- x86-64: an older version, then the newer one over it, the window, and away --------
folder="$drive/Program Files/waterlevel"
msiexec /i "$(windows_path "$work/old/waterlevel-0.9.0-x64.msi")" || fail "x64: the older version does not install"
[ "$(value DisplayVersion)" = 0.9.0 ] || fail "x64: the older version is not installed ('$(value DisplayVersion)')"
msiexec /i "$(windows_path "$work/new/waterlevel-$version-x64.msi")" || fail "x64: the newer version does not install over the older"
check_installed x64 "$folder" "$windows_build"
if [ -n "${DISPLAY:-}" ]; then
    wine_run "$folder/waterlevel.exe" </dev/null &
    pid=$!
    id=$(timeout "$deadline" xdotool search --sync --onlyvisible --name '^Уровень воды Ксарти Тилмарн$' 2>/dev/null | head -1)
    [ -n "$id" ] && xdotool windowfocus --sync "$id" 2>/dev/null && wine_run "$probe" activate >/dev/null </dev/null
    if wine_run "$probe" wait-window "$deadline" </dev/null >"$work/state.txt"; then
        wine_run "$probe" taskbar </dev/null | grep -qx 'taskbar waterlevel' || fail "x64: the installed window's taskbar button"
        wine_run "$probe" taskbar-command close </dev/null
    else
        fail "x64: the installed window does not open: $(cat "$work/state.txt")"
        kill "$pid" 2>/dev/null
    fi
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt $((deadline * 10)) ]; do sleep 0.1; waited=$((waited + 1)); done
    wait "$pid" || fail "x64: the installed window ended with $?"
fi
msiexec /x "$(windows_path "$work/new/waterlevel-$version-x64.msi")" || fail "x64: msiexec /x failed"
check_removed x64 "$folder"

# --- x86: installed beside nothing, asked, and away ----------------------------------------
if [ -x /usr/lib/wine/wine ]; then
    folder="$drive/Program Files (x86)/waterlevel"
    msiexec /i "$(windows_path "$work/new/waterlevel-$version-x86.msi")" || fail "x86: the installer failed"
    check_installed x86 "$folder" "$windows_build/i686"
    msiexec /x "$(windows_path "$work/new/waterlevel-$version-x86.msi")" || fail "x86: msiexec /x failed"
    check_removed x86 "$folder"
else
    echo "wine32 is not installed: the x86 installer is built, not run"
fi

# --- The portable programs -------------------------------------------------------------------
listing=$(python3 -m zipfile -l "$work/new/waterlevel-$version-windows.zip" | awk 'NR > 1 { print $1 }' | sort | tr '\n' ' ')
[ "$listing" = "waterlevel-$version-x64/waterlevel-calc.exe waterlevel-$version-x64/waterlevel.exe waterlevel-$version-x86/waterlevel-calc.exe waterlevel-$version-x86/waterlevel.exe " ] ||
    fail "the zip holds: $listing"

[ $failures -eq 0 ] && echo "the installers' cases passed"
exit $((failures > 0))
