#!/bin/sh
# fieldwright on a field holding a 1 MB value: "read" (cut to 400
# characters), "read --full" and "guarded-replace" (whose request carries the
# whole value as base64), against the baseline loading the same scenario.
# Commands that take standard input run through sh -c (hyperfine 1.15 has no
# --input), and so does their baseline.
set -eu
BIN=$1
BASE=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
HERE=$(dirname "$0")
for kind in mixed ascii; do
  python3 "$HERE/fieldwright_gen.py" 1000000 $kind > "$TMP/$kind.json"
  # The request repeats what "read --full" saw, as the host does.
  DESKHAND_SCENARIO="$TMP/$kind.json" "$BIN/fieldwright" read --full | python3 -c '
import base64, json, sys
seen = json.load(sys.stdin)
json.dump({"snapshot": {"identity": seen["identity"], "selLoc": seen["selLoc"], "selLen": seen["selLen"],
           "value_b64": base64.b64encode(seen["value"].encode()).decode()}, "text": "replaced"}, sys.stdout)' > "$TMP/$kind-request.json"
done
echo "value: $(wc -c < "$TMP/mixed.json") bytes of scenario (mixed), request $(wc -c < "$TMP/mixed-request.json") bytes"
for kind in mixed ascii; do
  S="$TMP/$kind.json"
  R="$TMP/$kind-request.json"
  echo "== $kind text"
  hyperfine -N --warmup 5 --runs 30 \
    -n baseline "env DESKHAND_SCENARIO=$S $BASE" \
    -n read "env DESKHAND_SCENARIO=$S $BIN/fieldwright read" \
    -n read-full "env DESKHAND_SCENARIO=$S $BIN/fieldwright read --full" \
    -n baseline-stdin "sh -c 'DESKHAND_SCENARIO=$S $BASE < $R'" \
    -n guarded-replace "sh -c 'DESKHAND_SCENARIO=$S $BIN/fieldwright guarded-replace < $R'"
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "$kind read --full: peak RSS %M KiB" env DESKHAND_SCENARIO="$S" "$BIN/fieldwright" read --full > /dev/null
    /usr/bin/time -f "$kind guarded-replace: peak RSS %M KiB" env DESKHAND_SCENARIO="$S" "$BIN/fieldwright" guarded-replace < "$R" > /dev/null
    /usr/bin/time -f "$kind baseline: peak RSS %M KiB" env DESKHAND_SCENARIO="$S" "$BASE" > /dev/null
  fi
done
