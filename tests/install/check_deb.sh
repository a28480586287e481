#!/bin/sh
# The Debian package (make package) as a user gets it: lintian finds nothing
# that is not overridden with a reason, dpkg installs it, the installed
# programs are the linux build's and run, their man pages render, and dpkg
# removes it again, leaving nothing behind. The package is removed whatever
# fails, so the machine is left as it was found.
# Usage: check_deb.sh <dir holding the one deskhand_*.deb>
set -eu
DIR=$1
PROGRAMS="uitree barlister fieldwright strokecaster pagereader handwatch tapwatch capture"
status=0
problem() { echo "FAIL $*"; status=1; }

set -- "$DIR"/deskhand_*.deb
[ $# = 1 ] && [ -f "$1" ] || { echo "FAIL not one package in $DIR: $*"; exit 1; }
DEB=$1

# lintian: errors, warnings and notes fail; overrides (packaging/debian) carry reasons.
lintian --fail-on error,warning,info --display-level '>=info' "$DEB" || problem "lintian (above)"
# The licence: the package's copyright file gives the suite's as LICENSE does.
license=$(dirname "$0")/../../LICENSE
copyright=$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/deskhand/copyright)
echo "$copyright" | grep -qx "License: MIT" || problem "the copyright file names no MIT licence"
echo "$copyright" | grep -qx "Copyright: 2027 the deskhand developers" || problem "the copyright file names no copyright holder"
want=$(sed -n '/^Permission/,$p' "$license" | tr -s ' \n' ' ')
got=$(echo "$copyright" | awk '/^ Permission/ { on = 1 } on { print } on && /^ SOFTWARE\.$/ { exit }' |
      sed 's/^ \.$//; s/^ //' | tr -s ' \n' ' ')
[ -n "$want" ] && [ "$want" = "$got" ] || problem "the copyright file's licence text differs from LICENSE"
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
case "$depends" in *libc6*) ;; *) problem "Depends names no libc6 (dpkg-shlibdeps not run?)" ;; esac

SUDO=""
if [ "$(id -u)" != 0 ]; then
  if sudo -n true 2>/dev/null; then SUDO="sudo -n"
  else echo "SKIP installing: not root and no sudo without a password"; exit $status; fi
fi
if dpkg -s deskhand >/dev/null 2>&1; then
  echo "SKIP installing: a deskhand package is installed already and is left alone"
  exit $status
fi

installed=0
remove() {
  [ $installed = 1 ] || return 0
  $SUDO dpkg --purge deskhand >/dev/null || echo "FAIL dpkg --purge deskhand"
}
trap remove EXIT
installed=1
$SUDO dpkg -i "$DEB" >/dev/null || { problem "dpkg -i $DEB"; exit 1; }

for p in $PROGRAMS; do
  [ -x "/usr/bin/$p" ] || problem "no /usr/bin/$p"
  page=$(man -w "$p" 2>/dev/null) || { problem "man -w $p finds no page"; continue; }
  [ "$page" = "/usr/share/man/man1/$p.1.gz" ] || problem "man -w $p: $page"
  MANWIDTH=80 man "$p" 2>/dev/null | grep -q "^NAME" || problem "man $p renders no NAME"
done
[ -f /usr/share/doc/deskhand/host.md ] || problem "no /usr/share/doc/deskhand/host.md"
[ -f /usr/share/doc/deskhand/copyright ] || problem "no /usr/share/doc/deskhand/copyright"
EXT=/usr/share/gnome-shell/extensions/windows@deskhand.github.io
for f in metadata.json extension.js; do
  [ -f "$EXT/$f" ] || problem "no $EXT/$f"
done
grep -qx "Exec=/usr/bin/strokecaster" /usr/share/applications/deskhand-strokecaster.desktop ||
  problem "no /usr/share/applications/deskhand-strokecaster.desktop naming /usr/bin/strokecaster"

# The linux build answers from the real desktop: with no display there is no
# frontmost application (the simulated desktop's would name its sample app).
front=$(env -u DISPLAY -u DESKHAND_SCENARIO /usr/bin/strokecaster front) || true
case "$front" in
  *'"ok":false'*) ;;
  *) problem "installed strokecaster front without a display printed '$front'" ;;
esac

trap - EXIT
$SUDO dpkg --purge deskhand >/dev/null || problem "dpkg --purge deskhand"
installed=0
dpkg -s deskhand >/dev/null 2>&1 && problem "deskhand still installed after dpkg --purge"
for p in $PROGRAMS; do
  [ ! -e "/usr/bin/$p" ] || problem "/usr/bin/$p left after removal"
  [ ! -e "/usr/share/man/man1/$p.1.gz" ] || problem "its man page left after removal: $p"
done
[ ! -e /usr/share/doc/deskhand ] || problem "/usr/share/doc/deskhand left after removal"
[ ! -e "$EXT" ] || problem "$EXT left after removal"

[ $status = 0 ] && echo "package $(basename "$DEB"): lintian clean, installed, $(echo $PROGRAMS | wc -w) programs and pages ran, removed"
exit $status
