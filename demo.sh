#!/bin/sh
# Shows each built program doing its main job on the built-in sample desktop.
BIN=${1:-build/bin}
unset DESKHAND_SCENARIO DESKHAND_JOURNAL

show() {
  echo "\$ $*"
  prog=$1; shift
  "$BIN/$prog" "$@"
  echo "(exit $?)"
  echo
}

showin() {
  input=$1; shift
  # printf, not echo: sh's echo would turn a "\n" inside a JSON input into a line break.
  printf '%s\n' "\$ printf '%s' '$input' | $*"
  prog=$1; shift
  printf '%s' "$input" | "$BIN/$prog" "$@"
  echo "(exit $?)"
  echo
}

[ -x "$BIN/uitree" ] && { show uitree; show uitree --front; show uitree --running; }
for f in demo.d/*.sh; do [ -f "$f" ] && . "$f"; done
exit 0
