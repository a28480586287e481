#!/bin/sh
# What a Mac answers to the programs that need no permission, word for word,
# for the Apple CI to keep (.github/workflows/macos.yml): the system, each
# program's slices and minimum macOS, each command with its output and exit
# status. It checks nothing (smoke.py does); it lets a reader see the answers.
#   answers.sh BIN_DIR
b=${1:?usage: answers.sh BIN_DIR}
sw_vers
echo "machine: $(uname -m)"
echo
for p in uitree barlister fieldwright strokecaster pagereader handwatch tapwatch; do
  echo "$p: $(lipo -archs "$b/$p" 2>&1), $(otool -l "$b/$p" | awk '/LC_BUILD_VERSION/ {f=1} f && /minos/ {print "minos " $2; exit}')"
done
echo
for cmd in "uitree --running" "uitree --front" "strokecaster front" "strokecaster resolve Finder" \
           "strokecaster idle" "fieldwright screeninfo"; do
  echo "\$ $cmd"
  # $cmd is split into the program and its arguments on purpose.
  # shellcheck disable=SC2086
  "$b"/$cmd
  echo "(exit $?)"
  echo
done
