#!/bin/bash
# The linux backend's input side on a headless desktop: a whole
# "strokecaster post-front" (its 12 ms gap between key-down and key-up
# included) against Debian's "xdotool key" for the same key, Control+A into
# the project's GTK3 fixture, in one hyperfine run. Both start a process,
# open the display, press Control and A and release them.
#
#   bench/linux_input.sh [BIN_DIR] [FIXTURE]
#
# Defaults: build/linux/bin and the fixture of the linux build. The desktop
# is started here (tests/desktop/desktop.sh) and always stopped.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/linux/bin}
FIXTURE=${2:-$ROOT/build/linux/tests/desktop/deskhand-fixture}
DESKTOP=$ROOT/tests/desktop/desktop.sh
STATE=$(mktemp -u /tmp/deskhand-bench-input.XXXXXX)
"$DESKTOP" start "$STATE" $$ || { echo "no headless desktop: nothing measured"; exit 0; }
TMP=$(mktemp -d)
trap '"$DESKTOP" stop "$STATE"; rm -rf "$TMP"' EXIT
# shellcheck disable=SC1091
. "$STATE/env"
FX=$("$DESKTOP" launch "$STATE" fixture "$FIXTURE")
for _ in $(seq 1 50); do
  "$BIN/strokecaster" front | grep -q "\"pid\":$FX" && break
  sleep 0.1
done
"$BIN/strokecaster" front | grep -q "\"pid\":$FX" || { echo "the fixture did not come to the front"; exit 1; }

# The load average (1, 5, 15 minutes) goes beside the figures: times on a
# loaded machine are not comparable with an idle one's.
before=$(cut -d' ' -f1-3 /proc/loadavg)
hyperfine -N --warmup 5 --runs 100 --export-json "$TMP/result.json" \
  -n "strokecaster post-front" "$BIN/strokecaster post-front $FX a cmd" \
  -n "xdotool key" "xdotool key ctrl+a"
python3 - "$TMP/result.json" "$before" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
sc, xd = r["strokecaster post-front"], r["xdotool key"]
cpu = lambda x: x["user"] + x["system"]
for x in (sc, xd):
    print(f"{x['command']:<24} {x['mean'] * 1000:7.2f} ms ± {x['stddev'] * 1000:5.2f}  (min {x['min'] * 1000:.2f})"
          f"  cpu {cpu(x) * 1000:5.2f} ms (user {x['user'] * 1000:.2f}, system {x['system'] * 1000:.2f})"
          f"  load {sys.argv[2]} -> {sys.argv[3]}")
print(f"strokecaster / xdotool: wall {sc['mean'] / xd['mean']:.2f}, cpu {cpu(sc) / cpu(xd):.2f}")
PY
# Nothing of either may stay held.
held=$("$ROOT/build/linux/tests/desktop/deskhand-xdrive" held 2>/dev/null || true)
[ -z "$held" ] || echo "warning: keys held after the run: $held"
