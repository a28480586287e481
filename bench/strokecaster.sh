#!/bin/sh
# strokecaster against the baseline (a trivial program linked the same way),
# all on one generated desktop of a few hundred running applications with real
# sleeps: a whole "post" (its 12 ms gap included), "resolve" by a part of a
# name that only the substring pass finds at the end of the list, and by an
# exact name.
set -eu
BIN=$1
BASE=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
python3 "$(dirname "$0")/gen_strokecaster.py" 300 > "$TMP/apps.json"
S="env DESKHAND_SCENARIO=$TMP/apps.json"
hyperfine -N --warmup 5 --runs 100 --export-json "$TMP/result.json" \
  -n baseline "$S $BASE" \
  -n post "$S $BIN/strokecaster post 812 a cmd" \
  -n resolve-substring "$S $BIN/strokecaster resolve mapmaker" \
  -n resolve-exact "$S $BIN/strokecaster resolve ZetaMapmakerStudio" \
  -n front "$S $BIN/strokecaster front"
python3 - "$TMP/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
base = r[0]["mean"]
for x in r:
    print(f"{x['command']:<18} {x['mean'] * 1000:8.2f} ms  {x['mean'] / base:6.2f} x baseline")
PY
if [ -x /usr/bin/time ]; then
  for args in "post 812 a cmd" "resolve mapmaker"; do
    # shellcheck disable=SC2086
    /usr/bin/time -f "strokecaster $args: peak RSS %M KiB" env DESKHAND_SCENARIO="$TMP/apps.json" "$BIN/strokecaster" $args >/dev/null
  done
fi
