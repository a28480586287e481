#!/bin/sh
# Installs the build into an empty prefix as "make install" does, checks that
# every program and its man page are there, that the installed programs run
# and the pages render, then removes them as "make uninstall" does.
# Usage: check_install.sh <build dir> <source dir> "<programs;...>"
set -eu
BUILD=$1
SRC=$2
PROGRAMS=$(echo "$3" | tr ';' ' ')
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
status=0
problem() { echo "FAIL $*"; status=1; }

cmake --install "$BUILD" --prefix "$PREFIX" --strip > /dev/null
for p in $PROGRAMS; do
  [ -x "$PREFIX/bin/$p" ] || problem "no program bin/$p"
  page="$PREFIX/share/man/man1/$p.1"
  [ -f "$page" ] || { problem "no man page share/man/man1/$p.1"; continue; }
  out=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || problem "man -l $p.1 failed"
  [ -z "$out" ] || problem "man -l $p.1: $out"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || problem "man -l $p.1 renders no NAME"
done
if [ -x "$PREFIX/bin/uitree" ]; then
  front=$(env -u DESKHAND_SCENARIO "$PREFIX/bin/uitree" --front)
  [ "$front" = "Scribe" ] || problem "installed uitree --front printed '$front'"
fi
extra=$(find "$PREFIX" -type f | grep -v -e '/bin/' -e '/share/man/man1/' || true)
[ -z "$extra" ] || problem "unexpected files: $extra"

make -s -C "$SRC" uninstall PREFIX="$PREFIX" > /dev/null
left=$(find "$PREFIX" -type f)
[ -z "$left" ] || problem "left after make uninstall: $left"

n=$(echo $PROGRAMS | wc -w)
[ $status = 0 ] && echo "installed and uninstalled $n programs and $n man pages"
exit $status
