#!/bin/bash
# The linux backend against the same walks in Python with pyatspi, on a
# headless desktop, fresh applications for each pair (a libatspi client
# leaves every application it touched slower, so the pyatspi side runs last):
#   uitree on gtk3-widget-factory            vs  bench/linux_walk.py uitree
#   barlister dump of the GTK3 fixture       vs  bench/linux_walk.py menus
#   barlister dump of a big menu bar (the fixture with 250 more items with
#   accelerators) against a quarter of barlister's default budget (150 ms)
#   strokecaster post-front                  vs  xdotool key (bench/linux_input.sh)
# For each run of ours: the messages it sends on the accessibility bus by
# method and by destination (dbus-monitor; 0 may go to an application it does
# not read), and the shared libraries each program loads. Times are hyperfine
# means of wall and CPU (user + system) time; on a shared machine the CPU
# times and the message counts are the stable figures.
#
#   bench/linux.sh [BIN_DIR] [FIXTURE]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/linux/bin}
FIXTURE=${2:-$ROOT/build/linux/tests/desktop/deskhand-fixture}
PY=/usr/bin/python3
WALK=$ROOT/bench/linux_walk.py
DESKTOP=$ROOT/tests/desktop/desktop.sh
STATE=$(mktemp -u /tmp/deskhand-bench-XXXXXX)
RUNS=${RUNS:-20}

cleanup() { "$DESKTOP" stop "$STATE"; }
trap cleanup EXIT
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
"$DESKTOP" start "$STATE" $$
# shellcheck disable=SC1091
. "$STATE/env"
A11Y=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
       sed -n 's/.*string "\(.*\)"/\1/p')

activate() {  # pid: its window to the front, and wait until the programs see it there
  local w
  for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    xprop -id "$w" _NET_WM_PID | grep -q "= $1\$" && xdotool windowactivate --sync $((w)) && break
  done
  for _ in $(seq 1 50); do "$BIN/strokecaster" front | grep -q "\"pid\":$1" && break; sleep 0.1; done
  "$BIN/strokecaster" front | grep -q "\"pid\":$1" || { echo "$1 is not in front"; exit 1; }
  sleep 0.3
}

# The messages one run sends on the accessibility bus: by method, and by
# destination (the application read, the registry, the bus itself, others).
messages() {  # target-pid command...
  local target=$1; shift
  dbus-monitor --address "$A11Y" "type='method_call'" >"$STATE/mon" 2>/dev/null &
  local mon=$!
  sleep 0.5
  "$@" >/dev/null
  sleep 0.3
  kill "$mon"; wait "$mon" 2>/dev/null || true
  local name
  name=$(dbus-send --bus="$A11Y" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' | tr -d '"' | while read -r n; do
           p=$(dbus-send --bus="$A11Y" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
               org.freedesktop.DBus.GetConnectionUnixProcessID "string:$n" 2>/dev/null | awk '/uint32/ {print $2}')
           [ "$p" = "$target" ] && echo "$n"; done | head -1)
  "$PY" - "$STATE/mon" "$name" <<'PY'
import re, sys, collections
mon, target = sys.argv[1], sys.argv[2]
calls = [l for l in open(mon) if l.startswith("method call")]
senders = collections.Counter(re.search(r"sender=(\S+)", l).group(1) for l in calls)
# Ours: the sender of most calls (the monitor's own are two).
ours = senders.most_common(1)[0][0]
by_method, by_dest = collections.Counter(), collections.Counter()
for l in calls:
    if re.search(r"sender=(\S+)", l).group(1) != ours:
        continue
    dest = re.search(r"destination=(\S+)", l).group(1)
    by_method[re.search(r"member=(\S+)", l).group(1)] += 1
    kind = ("application read" if dest == target else "registry" if dest == "org.a11y.atspi.Registry"
            else "bus" if dest == "org.freedesktop.DBus" else "other applications")
    by_dest[kind] += 1
by_dest.setdefault("other applications", 0)
print("    messages: %d; by method: %s" % (sum(by_method.values()),
      ", ".join(f"{m} {n}" for m, n in by_method.most_common())))
print("    by destination: " + ", ".join(f"{k} {v}" for k, v in sorted(by_dest.items())))
PY
}

# The machine's load average (1, 5 and 15 minutes), printed beside every
# figure: on a loaded machine times grow with it (CPU times too, on a
# machine short of cores), so a figure is only comparable with its load.
load() { cut -d' ' -f1-3 /proc/loadavg; }

# hyperfine's means for each command: wall and CPU (user + system), in ms,
# with the load average at the start and the end of the runs.
timed() {  # name1 cmd1 [name2 cmd2]
  local args=() i before
  for ((i = 1; i <= $#; i += 2)); do args+=(-n "${!i}"); j=$((i + 1)); args+=("${!j}"); done
  before=$(load)
  hyperfine -N --warmup 3 --runs "$RUNS" --export-json "$STATE/h.json" "${args[@]}" >/dev/null 2>&1
  "$PY" - "$STATE/h.json" "$before" "$(load)" <<'PY'
import json, sys
res = json.load(open(sys.argv[1]))["results"]
for r in res:
    print("    %-32s wall %7.1f ms  cpu %6.1f ms  (load %s -> %s)" % (r["command"], r["mean"] * 1000,
          (r["user"] + r["system"]) * 1000, sys.argv[2], sys.argv[3]))
if len(res) == 2:
    a, b = res
    print("    ratio (pyatspi / ours): wall %.1fx, cpu %.1fx" %
          (b["mean"] / a["mean"], (b["user"] + b["system"]) / (a["user"] + a["system"])))
PY
}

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

echo "== libraries each program loads (ldd)"
for p in "$BIN"/*; do printf "    %-14s %s\n" "$(basename "$p")" "$(ldd "$p" | grep -c '=>\|ld-linux')"; done
if ldd "$BIN"/* | grep -q 'atspi\|glib\|libdbus\|systemd'; then echo "    libatspi, GLib, libdbus or libsystemd loaded"; fi

echo "== uitree on gtk3-widget-factory (fresh) against the pyatspi walk"
WF=$("$DESKTOP" launch "$STATE" widget-factory gtk3-widget-factory)
activate "$WF"
messages "$WF" "$BIN/uitree"
"$BIN/uitree" >"$STATE/uitree.c"
"$PY" "$WALK" uitree >"$STATE/uitree.py"
diff "$STATE/uitree.c" "$STATE/uitree.py" >/dev/null || { echo "uitree and the Python walk differ:";
  diff "$STATE/uitree.c" "$STATE/uitree.py" | head -20; exit 1; }
echo "    outputs agree: $(($(wc -l <"$STATE/uitree.c") - 1)) element lines"
timed "uitree" "$BIN/uitree" "pyatspi walk" "$PY $WALK uitree"

echo "== barlister dump of the fixture (fresh) against the pyatspi walk"
FX=$("$DESKTOP" launch "$STATE" fixture "$FIXTURE" --entry "hello" --text "some text")
activate "$FX"
messages "$FX" "$BIN/barlister" dump "$FX"
"$BIN/barlister" dump "$FX" | menu_lines >"$STATE/menus.c"
"$PY" "$WALK" menus "$FX" | grep -v '^File>Open Recent>' >"$STATE/menus.py"
diff "$STATE/menus.c" "$STATE/menus.py" >/dev/null || { echo "barlister and the Python walk differ:";
  diff "$STATE/menus.c" "$STATE/menus.py" | head -20; exit 1; }
echo "    outputs agree: $(wc -l <"$STATE/menus.c") menu items"
timed "barlister dump" "$BIN/barlister dump $FX" "pyatspi walk" "$PY $WALK menus $FX"

echo "== barlister dump of a big menu bar (fresh fixture, 250 more items with accelerators)"
BIG=$("$DESKTOP" launch "$STATE" big "$FIXTURE" --big-menus 250 --name org.deskhand.Big)
activate "$BIG"
# One run, its wall and CPU time (user + system, from the kernel's account
# of the child) measured around it.
"$PY" - "$BIN/barlister" "$BIG" "$STATE/big.json" "$(load)" <<'PY'
import json, resource, subprocess, sys, time
t0, r0 = time.monotonic(), resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[3], "w") as out:
    subprocess.run([sys.argv[1], "dump", sys.argv[2]], stdout=out, check=False)
wall, r1 = (time.monotonic() - t0) * 1000, resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime) * 1000
d = json.load(open(sys.argv[3]))
items = sum(len(m["items"]) for m in d["menus"])
keys = sum(1 for m in d["menus"] for i in m["items"] if i["shortcut"])
print(f"    first run on the fresh application: {d['ms']} ms by its own clock (goal 150), whole process "
      f"wall {wall:.0f} ms, cpu {cpu:.1f} ms; {items} items, {keys} shortcuts, truncated "
      f"{str(d['truncated']).lower()} (load {sys.argv[4]})")
PY
messages "$BIG" "$BIN/barlister" dump "$BIG"
timed "barlister dump (big)" "$BIN/barlister dump $BIG"
echo "load average at the end of the walks: $(load)"

# ---- The input side on X11 (bench/linux_input.sh, on a desktop of its own):
# strokecaster post-front against xdotool key for the same key.
echo
echo "== strokecaster post-front against xdotool key"
"$ROOT/bench/linux_input.sh" "$BIN" "$FIXTURE"
