#!/bin/sh
# pagereader text on generated pages of 1 000, 5 000 and 20 000 static texts
# (zero latency) and on the sample browser, against the baseline loading the
# same scenario. The baseline's time is start-up plus loading the scenario;
# what pagereader takes beyond it is its own work (and the simulated calls).
set -eu
BIN=$1
BASE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
SIZES="1000 5000 20000"
for n in $SIZES; do
  python3 "$HERE/gen_page.py" "$n" > "$TMP/page$n.json"
  echo "page of $n texts: $(wc -c < "$TMP/page$n.json") bytes of JSON;" \
    "$(env DESKHAND_SCENARIO="$TMP/page$n.json" "$BIN/pagereader" text | cut -c1-80)..."
done
SAMPLE="$HERE/../demo.d/browser_front.json"
set -- -n baseline-sample "env DESKHAND_SCENARIO=$SAMPLE $BASE" \
       -n text-sample "env DESKHAND_SCENARIO=$SAMPLE $BIN/pagereader text"
for n in $SIZES; do
  set -- "$@" -n "baseline-$n" "env DESKHAND_SCENARIO=$TMP/page$n.json $BASE" \
              -n "text-$n" "env DESKHAND_SCENARIO=$TMP/page$n.json $BIN/pagereader text"
done
hyperfine -N --warmup 5 --runs 40 --export-json "$TMP/runs.json" "$@"
python3 - "$TMP/runs.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
print(f"{'page':>8} {'baseline ms':>12} {'text ms':>9} {'ratio':>6} {'own ms':>7} {'own us/text':>12}")
for size in ["sample", "1000", "5000", "20000"]:
    b, t = runs[f"baseline-{size}"]["mean"] * 1e3, runs[f"text-{size}"]["mean"] * 1e3
    per = f"{(t - b) * 1e3 / int(size):12.2f}" if size.isdigit() else f"{'':>12}"
    print(f"{size:>8} {b:12.2f} {t:9.2f} {t / b:6.2f} {t - b:7.2f} {per}")
PY
if [ -x /usr/bin/time ]; then
  for n in $SIZES; do
    /usr/bin/time -f "text on $n texts: peak RSS %M KiB" env DESKHAND_SCENARIO="$TMP/page$n.json" "$BIN/pagereader" text >/dev/null
    /usr/bin/time -f "baseline on $n texts: peak RSS %M KiB" env DESKHAND_SCENARIO="$TMP/page$n.json" "$BASE" >/dev/null
  done
fi
# Instruction counts do not depend on the machine's load: with valgrind and
# PR_INSTRUCTIONS=1, the baseline's and pagereader's counts per page.
if [ "${PR_INSTRUCTIONS:-0}" = 1 ] && command -v valgrind >/dev/null 2>&1; then
  for n in $SIZES; do
    for prog in "$BASE" "$BIN/pagereader text"; do
      DESKHAND_SCENARIO="$TMP/page$n.json" valgrind --tool=callgrind --callgrind-out-file="$TMP/cg" \
        $prog 2>&1 >/dev/null | sed -n "s/.*Collected : \([0-9]*\)/$n texts, ${prog##*/}: \1 instructions/p"
    done
  done
fi
