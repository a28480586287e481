#!/bin/bash
# Installs the build into an empty prefix as "make install" does, checks that
# every program, its man page and the host's guide are there and nothing
# else, that an installed program is the real desktop's build and runs, and
# that the pages render; checks that the Homebrew formula parses and installs
# the same files; then removes them as "make uninstall" does.
# Usage: check_install.sh <build dir> <source dir> "<programs;...>"
set -eu
BUILD=$1
SRC=$2
PROGRAMS=$(echo "$3" | tr ';' ' ')
FORMULA=$SRC/packaging/homebrew/deskhand.rb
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
[ -f "$PREFIX/share/doc/deskhand/host.md" ] || problem "no share/doc/deskhand/host.md"
# The real desktop's build: without a display there is no frontmost
# application (the simulated desktop's build would name its sample app).
if [ -x "$PREFIX/bin/strokecaster" ]; then
  front=$(env -u DISPLAY -u DESKHAND_SCENARIO "$PREFIX/bin/strokecaster" front)
  [ "$front" = '{"ok":false,"reason":"no_frontmost"}' ] || problem "installed strokecaster front printed '$front'"
fi
# GNOME Shell's extension: its two files in the system's extension folder,
# the folder named by the uuid its metadata gives.
ext=share/gnome-shell/extensions/windows@deskhand.github.io
for f in metadata.json extension.js; do
  cmp -s "$PREFIX/$ext/$f" "$SRC/platform/linux/gnome-shell-extension/$f" || problem "no $ext/$f as in the source"
done
uuid=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["uuid"])' "$PREFIX/$ext/metadata.json" 2>/dev/null || true)
[ "$uuid" = windows@deskhand.github.io ] || problem "the extension's uuid is '$uuid', not its folder's name"
# KWin's grant of its fake input: a desktop file naming the installed strokecaster.
desktop=share/applications/deskhand-strokecaster.desktop
grep -qx "Exec=$PREFIX/bin/strokecaster" "$PREFIX/$desktop" 2>/dev/null &&
  grep -qx "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input" "$PREFIX/$desktop" ||
  problem "no $desktop granting $PREFIX/bin/strokecaster KWin's fake input"
installed=$(cd "$PREFIX" && find . -type f | sed 's|^\./||' | grep -v -e "^$ext/" -e "^$desktop\$" | sort)
extra=$(echo "$installed" | grep -v -e '^bin/' -e '^share/man/man1/' -e '^share/doc/deskhand/' || true)
[ -z "$extra" ] || problem "unexpected files: $extra"

# The formula's lists (loaded with a stand-in for Homebrew's Formula class)
# against what was installed: bin/<program>, man1/<program>.1, doc/<file>.
ruby -c "$FORMULA" > /dev/null || problem "ruby -c $FORMULA"
# The licence LICENSE grants, as the formula declares it.
head -1 "$SRC/LICENSE" | grep -qx "MIT License" || problem "LICENSE is not the MIT licence"
grep -q '^  license "MIT"$' "$FORMULA" || problem "the formula declares no MIT licence"
from_formula=$(ruby -e '
  class Formula
    def self.method_missing(*) = nil
    def self.respond_to_missing?(*) = true
    def self.test(*) = nil # Kernel#test otherwise
  end
  load ARGV[0]
  files = Deskhand::PROGRAMS.flat_map { |p| ["bin/#{p}", "share/man/man1/#{p}.1"] }
  files += Deskhand::DOCS.map { |d| "share/doc/deskhand/#{File.basename(d)}" }
  puts files.sort' "$FORMULA") || problem "the formula's file lists cannot be read"
if [ "$from_formula" != "$installed" ]; then
  problem "the formula installs other files than make install:"
  diff -u --label "make install" --label "formula" <(echo "$installed") <(echo "$from_formula") || true
fi

make -s -C "$SRC" uninstall PREFIX="$PREFIX" > /dev/null
left=$(find "$PREFIX" -mindepth 1 -not -type d)
[ -z "$left" ] || problem "left after make uninstall: $left"
[ ! -e "$PREFIX/share/doc/deskhand" ] || problem "share/doc/deskhand left after make uninstall"
[ ! -e "$PREFIX/$ext" ] || problem "$ext left after make uninstall"
[ ! -e "$PREFIX/$desktop" ] || problem "$desktop left after make uninstall"

n=$(echo $PROGRAMS | wc -w)
[ $status = 0 ] && echo "installed and uninstalled $n programs and $n man pages; the formula lists the same $(echo "$installed" | wc -l) files"
exit $status
