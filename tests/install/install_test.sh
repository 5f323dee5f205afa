#!/bin/bash
# An installation into a prefix, as a user without root installs into ~/.local:
# cmake --install with --prefix and DESTDIR writes every file under DESTDIR/PREFIX and
# nothing beside it, and the installed programs find what they load relative to
# themselves there (the plot module, the bash completion through bash-completion).
# Run as root, the installation runs as the user nobody, who can write nowhere else.
# Usage: install_test.sh BUILD-DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
dest=$work/dest
prefix=$work/home/.local
fail() { echo "FAIL: $*"; exit 1; }

as_user=()
nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
# (A build folder that nobody cannot read, as under /root, is installed from by root,
# into DESTDIR alone.)
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1 &&
   "${nobody[@]}" test -r "$build/cmake_install.cmake"; then
    mkdir -p "$dest"; chown nobody "$dest"
    as_user=("${nobody[@]}")
    # CMake writes the list of installed files into the build folder, which is the
    # user's own folder when a user builds; here only that one file is lent to nobody.
    manifest=$build/install_manifest.txt
    touch "$manifest"; chown nobody "$manifest"
    trap 'chown 0:0 "$manifest"; rm -rf "$work"' EXIT
fi
if ! env DESTDIR="$dest" "${as_user[@]}" \
        cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"; fail "cmake --install --prefix $prefix failed"
fi

outside=$(cd "$dest" && find . \( -type f -o -type l \) | sed 's|^\.||' | grep -v "^$prefix/")
[ -z "$outside" ] || fail "installed outside the prefix $prefix:"$'\n'"$outside"

root=$dest$prefix
for f in bin/waterlevel-calc share/bash-completion/completions/waterlevel-calc \
         share/man/man1/waterlevel-calc.1 share/man/ru/man1/waterlevel-calc.1 \
         share/locale/ru/LC_MESSAGES/waterlevel.mo; do
    [ -e "$root/$f" ] || fail "$f is not installed under the prefix"
done

got=$("$root/bin/waterlevel-calc" --decimal-separator , 1 10 5 1,5 2>&1)
want=$'За 5 ч уровень составит 1,61 метров\nЧерез 5 ч уровень превысит 1,5 м'
[ "$got" = "$want" ] || fail "the installed waterlevel-calc answered: $got"

# The picture's module, found from the installed program's own folder.
if [ -e "$root/bin/waterlevel" ]; then
    "$root/bin/waterlevel-calc" --decimal-separator , --plot "$work/rise.svg" 1 10 5 1,5 >"$work/plot.log" 2>&1 ||
        { cat "$work/plot.log"; fail "the installed waterlevel-calc --plot failed"; }
    grep -q "<svg" "$work/rise.svg" || fail "the installed --plot wrote no SVG"
fi

# bash-completion finds the completion beside the program's prefix, as it does for
# ~/.local and /usr/local (its loader looks in PREFIX/share/bash-completion/completions
# of a command found on PATH).
library=/usr/share/bash-completion/bash_completion
if [ -r "$library" ]; then
    loaded=$(PATH="$root/bin:$PATH" XDG_DATA_HOME="$work/none" bash --norc -c '
        source '"$library"'
        if declare -F _comp_load >/dev/null; then _comp_load waterlevel-calc
        else __load_completion waterlevel-calc; fi
        complete -p waterlevel-calc' 2>&1)
    case $loaded in *waterlevel-calc*) ;; *) fail "bash-completion did not load the installed completion: $loaded" ;; esac
fi
echo "install: every file under $prefix, and the installed programs work from there"
