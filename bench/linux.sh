#!/bin/bash
# The linux backend against the same walks in Python with pyatspi, in one
# run on the same running applications of a headless desktop:
#   uitree on gtk3-widget-factory         vs  bench/linux_walk.py uitree
#   barlister dump of the GTK3 fixture    vs  bench/linux_walk.py menus
# (gtk3-widget-factory has no menu bar, so the menus are the fixture's.)
# Prints the mean times, the ratio and the D-Bus messages each run sends
# (sendmsg calls counted by strace: one per call into an application or the
# registry). The outputs are compared first: the walks must print the same.
#
#   bench/linux.sh [BIN_DIR] [FIXTURE]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/linux/bin}
FIXTURE=${2:-$ROOT/build/linux/tests/desktop/deskhand-fixture}
PY=/usr/bin/python3
WALK=$ROOT/bench/linux_walk.py
STATE=$(mktemp -u /tmp/deskhand-bench-XXXXXX)

cleanup() { "$ROOT/tests/desktop/desktop.sh" stop "$STATE"; }
trap cleanup EXIT
"$ROOT/tests/desktop/desktop.sh" start "$STATE" $$
. "$STATE/env"
FX=$("$ROOT/tests/desktop/desktop.sh" launch "$STATE" fixture "$FIXTURE" --entry "hello" --text "some text")
WF=$("$ROOT/tests/desktop/desktop.sh" launch "$STATE" widget-factory gtk3-widget-factory)
for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
  xprop -id "$w" _NET_WM_PID | grep -q "= $WF\$" && xdotool windowactivate --sync $((w)) && break
done
sleep 0.5
"$BIN/strokecaster" front | grep -q "\"pid\":$WF" || { echo "gtk3-widget-factory is not in front"; exit 1; }

# The same lines from both sides.
"$BIN/uitree" >"$STATE/uitree.c"
"$PY" "$WALK" uitree >"$STATE/uitree.py"
diff "$STATE/uitree.c" "$STATE/uitree.py" >/dev/null || { echo "uitree and the Python walk differ:";
  diff "$STATE/uitree.c" "$STATE/uitree.py" | head -20; exit 1; }
menu_lines() {  # barlister's dump as path|enabled|mark|shortcut, without the blanked items
  "$PY" -c '
import json, sys
d = json.load(sys.stdin)
for m in d["menus"]:
    for i in m["items"]:
        if i["dynamic"]: continue
        s = i["shortcut"]
        sc = "-" if s is None else s["key"] + "+" + "+".join(s["modifiers"])
        print(">".join(i["path"]) + "|" + str(i["enabled"]).lower() + "|" + (i["mark"] or "-") + "|" + sc)'
}
"$BIN/barlister" dump "$FX" | menu_lines >"$STATE/menus.c"
"$PY" "$WALK" menus "$FX" | grep -v '^File>Open Recent>' >"$STATE/menus.py"
diff "$STATE/menus.c" "$STATE/menus.py" >/dev/null || { echo "barlister and the Python walk differ:";
  diff "$STATE/menus.c" "$STATE/menus.py" | head -20; exit 1; }
echo "outputs agree: $(($(wc -l <"$STATE/uitree.c") - 1)) element lines, $(wc -l <"$STATE/menus.c") menu items"

sends() { strace -f -qq -c -e trace=sendmsg -o "$STATE/strace" "$@" >/dev/null 2>&1
          awk '$NF == "sendmsg" {print $4}' "$STATE/strace"; }
mean() { hyperfine -N --warmup 3 --runs "${RUNS:-20}" --export-json "$STATE/h.json" "$1" >/dev/null 2>&1
         "$PY" -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["mean"]*1000))' "$STATE/h.json"; }

printf "%-34s %10s %12s\n" "run" "mean ms" "D-Bus sends"
row() { printf "%-34s %10s %12s\n" "$1" "$2" "$3"; }
c1=$(mean "$BIN/uitree"); p1=$(mean "$PY $WALK uitree")
row "uitree (gtk3-widget-factory)" "$c1" "$(sends "$BIN/uitree")"
row "  pyatspi walk" "$p1" "$(sends $PY "$WALK" uitree)"
c2=$(mean "$BIN/barlister dump $FX"); p2=$(mean "$PY $WALK menus $FX")
row "barlister dump (fixture)" "$c2" "$(sends "$BIN/barlister" dump "$FX")"
row "  pyatspi walk" "$p2" "$(sends $PY "$WALK" menus "$FX")"
"$PY" -c 'import sys; a=list(map(float,sys.argv[1:])); print("ratio: uitree %.1fx, barlister %.1fx faster than the Python walk" % (a[1]/a[0], a[3]/a[2]))' "$c1" "$p1" "$c2" "$p2"

# ---- The input side on X11 (bench/linux_input.sh, on a desktop of its own):
# strokecaster post-front against xdotool key for the same key.
echo
"$ROOT/bench/linux_input.sh" "$BIN" "$FIXTURE"
