#!/bin/sh
# Peak memory per input byte (/usr/bin/time -v, maximum resident set size):
#   replacesel and guarded-replace with ASCII and mixed text of each size in
#   SIZES (MB, default "1 10 100 200"), and reads of a field of 10 million
#   characters (fieldwright read, read --full, strokecaster role, uitree).
# Each figure is measured over a baseline: bench/baseline on the same
# scenario, which pays the simulated desktop's own memory (it holds the
# field's value as the scenario gives it). Prints bytes per input byte (per
# character for reads) over the baseline, and the whole peak per byte.
# Usage: memory.sh [BIN] [BASELINE]; needs about 3 GB of free memory at 200 MB.
set -eu
BIN=${1:-build/bin}
BASE=${2:-build/release/bench/baseline}
SIZES=${SIZES:-1 10 100 200}
READ_CHARS=${READ_CHARS:-10000000}
HERE=$(dirname "$0")
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# peak KiB of: command args... (stdin from $IN, scenario from $SCEN)
peak() {
  env DESKHAND_SCENARIO="$SCEN" /usr/bin/time -v "$@" < "$IN" 2>"$TMP/time" >"$TMP/out" || true
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$TMP/time"
}

# label bytes base_kib peak_kib: one line of figures
report() {
  awk -v l="$1" -v n="$2" -v b="$3" -v p="$4" -v o="$(head -c 60 "$TMP/out" | tr '\n' ' ')" 'BEGIN {
    printf "%-34s %11d  peak %8.1f MB  over baseline %7.2f B/byte  whole %7.2f B/byte  %s\n",
      l, n, p / 1024, (p - b) * 1024 / n, p * 1024 / n, o }'
}

echo "== replacesel (sample desktop; input: the text on standard input)"
SCEN="" IN=/dev/null
base=$(peak "$BASE")
for kind in ascii mixed; do
  for mb in $SIZES; do
    n=$((mb * 1000000))
    python3 "$HERE/memory_gen.py" text $n $kind "$TMP/in"
    IN="$TMP/in"
    p=$(peak "$BIN/fieldwright" replacesel 0 0)
    report "replacesel $kind ${mb} MB" "$(wc -c < "$TMP/in")" "$base" "$p"
    rm -f "$TMP/in"
  done
done

echo "== guarded-replace (input: the request, half value, half new text, base64)"
for kind in ascii mixed; do
  for mb in $SIZES; do
    n=$((mb * 1000000))
    python3 "$HERE/memory_gen.py" guard $n $kind "$TMP/scen.json" "$TMP/in"
    SCEN="$TMP/scen.json" IN=/dev/null
    base=$(peak "$BASE")
    IN="$TMP/in"
    p=$(peak "$BIN/fieldwright" guarded-replace)
    report "guarded-replace $kind ${mb} MB" "$(wc -c < "$TMP/in")" "$base" "$p"
    rm -f "$TMP/in" "$TMP/scen.json"
  done
done

echo "== reads of a field of $READ_CHARS characters (per character)"
for kind in ascii1 mixed; do
  python3 "$HERE/memory_gen.py" field "$READ_CHARS" $kind "$TMP/scen.json"
  SCEN="$TMP/scen.json" IN=/dev/null
  base=$(peak "$BASE")
  for cmd in "fieldwright read" "fieldwright read --full" "strokecaster role 1" "uitree"; do
    set -- $cmd
    prog=$1
    shift
    [ -x "$BIN/$prog" ] || continue
    p=$(peak "$BIN/$prog" "$@")
    report "$cmd ($kind)" "$READ_CHARS" "$base" "$p"
  done
  rm -f "$TMP/scen.json"
done
