#!/bin/sh
# uitree on the sample desktop and on a generated large tree, against the
# baseline (a trivial program linked the same way, loading the same scenario).
set -eu
BIN=$1
BASE=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
python3 "$(dirname "$0")/gen_uitree.py" 200 20 > "$TMP/big.json"
echo "generated tree: $(python3 -c "import json,sys;d=json.load(open(sys.argv[1]));n=0
def c(x):
    global n; n+=1; [c(k) for k in x.get('children',[])+x.get('windows',[])]
[c(a) for a in d['apps']];print(n)" "$TMP/big.json") elements"
hyperfine -N --warmup 5 --runs 100 \
  -n baseline-sample "$BASE" \
  -n uitree-sample "$BIN/uitree" \
  -n uitree-running "$BIN/uitree --running"
hyperfine -N --warmup 5 --runs 50 \
  -n baseline-big "env DESKHAND_SCENARIO=$TMP/big.json $BASE" \
  -n uitree-big "env DESKHAND_SCENARIO=$TMP/big.json $BIN/uitree"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "uitree big tree: peak RSS %M KiB" env DESKHAND_SCENARIO="$TMP/big.json" "$BIN/uitree" >/dev/null
fi
