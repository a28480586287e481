#!/bin/sh
# barlister against the baseline (a trivial program linked the same way,
# loading the same scenario). On the sample desktop: start-up alone (no
# command: the tables and the ten patterns are built, then the run fails),
# "dump", "press" and "find-shortcut". On a generated menu bar of 840 items
# over three levels with no latency: "dump" (cut at 800 items) and a
# "find-shortcut" that walks everything and finds nothing.
set -eu
BIN=$1
BASE=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
python3 "$(dirname "$0")/barlister_gen.py" 10 > "$TMP/big.json"
B="$TMP/big.json"
echo "generated menu bar: $(DESKHAND_SCENARIO=$B "$BIN/barlister" dump front | python3 -c '
import json, sys
d = json.load(sys.stdin)
print(d["itemCount"], "items listed, truncated:", d["truncated"], ",", sum(len(m["items"]) for m in d["menus"]), "in the output")')"
echo "== sample desktop"
hyperfine -N --warmup 5 --runs 200 \
  -n baseline "$BASE" \
  -n start-up "$BIN/barlister" \
  -n dump "$BIN/barlister dump front" \
  -n press "$BIN/barlister press 812 [\"Edit\",\"Copy\"]" \
  -n find-shortcut "$BIN/barlister find-shortcut 812 z cmd+shift"
echo "== generated menu bar"
hyperfine -N --warmup 5 --runs 100 \
  -n baseline-big "env DESKHAND_SCENARIO=$B $BASE" \
  -n start-up-big "env DESKHAND_SCENARIO=$B $BIN/barlister" \
  -n dump-big "env DESKHAND_SCENARIO=$B $BIN/barlister dump front" \
  -n find-shortcut-miss "env DESKHAND_SCENARIO=$B $BIN/barlister find-shortcut 812 zz cmd"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "dump of the generated menu bar: peak RSS %M KiB" env DESKHAND_SCENARIO="$B" "$BIN/barlister" dump front > /dev/null
  /usr/bin/time -f "baseline on the generated menu bar: peak RSS %M KiB" env DESKHAND_SCENARIO="$B" "$BASE" > /dev/null
fi
