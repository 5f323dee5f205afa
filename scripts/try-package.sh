#!/bin/sh
# Tries the Debian package as a user would, on a machine that is only for this test:
# it installs packages there, as root. Usage:
#   scripts/try-package.sh build        build dist/waterlevel_*.deb with only the
#                                        package's Build-Depends installed (apt-get build-dep)
#   scripts/try-package.sh install DEB  install DEB with apt-get, which brings the libraries
#                                        by itself, then run both programs
# `install` checks, in this order: the package installs; ldd of both programs, of the
# plot module and of Qt's X11 platform plugin finds every library, before anything else
# is installed; the command line prints its two lines, and draws them with --plot; and,
# with Xvfb and a window manager installed for the test alone, the window started with
# the desktop entry's Exec opens and closes on Alt+F4 with exit status 0.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
apt="env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q -y"

fail() {
  echo "try-package: FAILED: $*" >&2
  exit 1
}

build() {
  $apt update
  $apt --no-install-recommends build-dep "$here"
  "$here/scripts/package.sh" "${JOBS:-2}"
}

ldd_resolves() {
  out=$(ldd "$1") || fail "ldd $1: $out"
  if echo "$out" | grep -q "not found"; then
    echo "$out" >&2
    fail "ldd $1: a library is not found"
  fi
  echo "try-package: ldd $1: $(echo "$out" | wc -l) libraries, all found"
}

install() {
  deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  [ -f "$deb" ] || fail "$1 is missing"
  $apt update
  # Depends alone must do: what Recommends would add is left out.
  $apt --no-install-recommends install "$deb"
  dpkg-query -W -f='try-package: installed ${Package} ${Version}, Installed-Size ${Installed-Size} KiB\n' waterlevel

  ldd_resolves /usr/bin/waterlevel
  ldd_resolves /usr/bin/waterlevel-calc
  plot=$(dpkg -L waterlevel | grep '/waterlevel-plot\.so$') || fail "the package has no plot module"
  ldd_resolves "$plot"
  plugin=$(dpkg -L libqt6gui6 | grep '/platforms/libqxcb\.so$') || fail "libqt6gui6 has no X11 platform plugin"
  ldd_resolves "$plugin"

  expected="За 5 ч уровень составит 1,61 метров
Через 5 ч уровень превысит 1,5 м"
  got=$(waterlevel-calc --decimal-separator , 1 10 5 1,5) || fail "waterlevel-calc exited $?"
  [ "$got" = "$expected" ] || fail "waterlevel-calc printed:
$got"
  echo "try-package: waterlevel-calc --decimal-separator , 1 10 5 1,5 printed:"
  echo "$got"

  # --plot loads the module that draws with Qt, without a display.
  pictures=$(mktemp -d "${TMPDIR:-/tmp}/try-package.XXXXXX")
  for picture in "$pictures/hours.svg" "$pictures/hours.png"; do
    got=$(waterlevel-calc --plot "$picture" --decimal-separator , 1 10 5 1,5) ||
      fail "waterlevel-calc --plot $picture exited $?"
    [ "$got" = "$expected" ] || fail "waterlevel-calc --plot printed:
$got"
  done
  grep -q '<svg' "$pictures/hours.svg" || fail "--plot wrote no SVG"
  [ "$(head -c 4 "$pictures/hours.png" | tail -c 3)" = PNG ] || fail "--plot wrote no PNG"
  echo "try-package: waterlevel-calc --plot drew $(wc -c <"$pictures/hours.svg") bytes of SVG and $(wc -c <"$pictures/hours.png") bytes of PNG"
  rm -rf "$pictures"

  window
}

window() {
  $apt --no-install-recommends install xvfb xauth openbox xdotool
  entry=/usr/share/applications/waterlevel.desktop
  [ -f "$entry" ] || fail "$entry is missing"
  # The Exec line without its field codes (%f, %U, ...): the entry takes no files.
  exec_line=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[a-zA-Z]//g')
  [ -n "$exec_line" ] || fail "$entry has no Exec"

  work=$(mktemp -d "${TMPDIR:-/tmp}/try-package.XXXXXX")
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  i=0
  until xdotool getmouselocation >/dev/null 2>&1; do
    i=$((i + 1)); [ "$i" -lt 100 ] || fail "Xvfb did not start"; sleep 0.1
  done
  openbox >"$work/openbox.log" 2>&1 &
  wm=$!
  trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT INT TERM
  sleep 1

  # shellcheck disable=SC2086
  $exec_line >"$work/window.log" 2>&1 &
  program=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --classname waterlevel) ||
    { cat "$work/window.log" >&2; fail "no window of class waterlevel appeared"; }
  wid=$(echo "$wid" | head -n 1)
  echo "try-package: '$exec_line' from $entry opened the window \"$(xdotool getwindowname "$wid")\""
  xdotool windowactivate --sync "$wid" key --clearmodifiers alt+F4
  i=0
  while kill -0 "$program" 2>/dev/null; do
    i=$((i + 1)); [ "$i" -lt 100 ] || fail "the window did not close on Alt+F4"; sleep 0.1
  done
  status=0
  wait "$program" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/window.log" >&2; fail "the program exited $status"; }
  echo "try-package: Alt+F4 closed the window; exit status 0"
}

case ${1:-} in
  build) build ;;
  install) [ $# -eq 2 ] || fail "usage: $0 install DEB"; install "$2" ;;
  *) echo "usage: $0 build | install DEB" >&2; exit 64 ;;
esac
echo "try-package: $1: passed"
