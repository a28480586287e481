#!/bin/bash
# A headless desktop for the integration cases: Xvfb on a free display, a
# private D-Bus session, the accessibility bus with IsEnabled set, openbox,
# a fresh HOME, and what Qt 5 needs to join (AT_SPI_BUS on the root window,
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON). Everything it starts is recorded by process id in the state
# directory and ended by those ids only (with their descendants).
#
#   desktop.sh start STATE [OWNER_PID]   start; prints nothing, writes STATE/env
#                                        exit 77: Xvfb cannot start here (skip)
#   desktop.sh launch STATE NAME CMD...  start an application in the desktop and
#                                        wait until it shows a SHOWING frame;
#                                        prints the process id of the application
#                                        (CMD's, or a child's that CMD started)
#   desktop.sh stop STATE                end everything started, remove STATE
#
# With OWNER_PID, a watchdog stops the desktop as soon as that process is
# gone, so a harness killed by a time limit leaves nothing behind.
set -u
PY=/usr/bin/python3   # Debian's python3: the one that has pyatspi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

die() { echo "desktop.sh: $*" >&2; exit 1; }

record() { echo "$1" >>"$STATE/pids"; }

# The process ids below $1 (children first), read from /proc.
descendants() {
  local kid
  for kid in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    descendants "$kid"
    echo "$kid"
  done
}

# The processes of the process group that $1 leads: a helper a compositor
# forked and left behind (its parent gone) is no descendant, but stays in
# the group of the process that was started in a session of its own.
group_members() {
  ps -e -o pid= -o pgid= 2>/dev/null | awk -v g="$1" '$2 == g && $1 != g { print $1 }'
}

# Whether process $1 is one of this desktop's: everything the desktop starts
# carries DESKHAND_DESKTOP=$STATE in its environment. A recorded id whose
# process has ended may already name another program's process (ids wrap
# quickly on a busy machine), which is never ours to end.
ours() {
  { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -qxF "DESKHAND_DESKTOP=$STATE"
}

stop_all() {
  [ -f "$STATE/pids" ] || { rm -rf "$STATE"; return 0; }
  local pids="" p q
  # Latest first; each with its descendants (Firefox's content processes,
  # the buses' activated services) and the rest of the group it leads, or,
  # of an ended process, what is left of its group. Each one checked: the
  # id of an ended group leader may lead another run's group by now.
  for p in $(tac "$STATE/pids"); do
    for q in $(descendants "$p") $(group_members "$p") $p; do ours "$q" && pids="$pids $q"; done
  done
  for p in $pids; do kill -TERM "$p" 2>/dev/null; done
  for _ in $(seq 1 30); do
    local alive=""
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive="$alive $p"; done
    [ -z "$alive" ] && break
    sleep 0.1
  done
  # What the group forked meanwhile (a compositor that restarts the XWayland
  # it lost before it goes itself) is ended too.
  local late=""
  for p in $(cat "$STATE/pids"); do late="$late $(group_members "$p")"; done
  for p in $late; do ours "$p" && kill -TERM "$p" 2>/dev/null; done
  [ -n "${late// }" ] && sleep 0.2
  # Checked again: an id that ended during the wait may have been reused.
  for p in $pids $late; do ours "$p" && kill -KILL "$p" 2>/dev/null; done
  rm -rf "$STATE"
}

wait_for() {  # tries, then a command that must succeed
  local tries=$1; shift
  for _ in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

start() {
  [ -e "$STATE" ] && die "$STATE exists"
  mkdir -p "$STATE/home" "$STATE/run" || die "cannot create $STATE"
  chmod 700 "$STATE/run"
  : >"$STATE/pids"
  export DESKHAND_DESKTOP="$STATE"
  command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; rm -rf "$STATE"; exit 77; }

  # -displayfd: Xvfb picks a free display itself and writes its number.
  Xvfb -displayfd 7 -nolisten tcp -screen 0 1280x800x24 7>"$STATE/display" \
    >"$STATE/xvfb.log" 2>&1 &
  record $!
  local xvfb=$!
  for _ in $(seq 1 100); do [ -s "$STATE/display" ] && break; kill -0 $xvfb 2>/dev/null || break; sleep 0.05; done
  if [ ! -s "$STATE/display" ]; then
    echo "SKIP: Xvfb cannot start on this machine ($(tail -1 "$STATE/xvfb.log"))"
    stop_all; exit 77
  fi
  export DISPLAY=":$(head -1 "$STATE/display")"
  wait_for 100 xdpyinfo || { stop_all; die "Xvfb on $DISPLAY does not answer"; }

  export HOME="$STATE/home" XDG_CONFIG_HOME="$STATE/home/.config" XDG_DATA_HOME="$STATE/home/.local/share"
  export XDG_CACHE_HOME="$STATE/home/.cache" XDG_RUNTIME_DIR="$STATE/run"
  # GTK_A11Y stays unset: GTK 4 reads it and turns its accessibility off for
  # a value it does not know ("atk" among them).
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=0
  # GTK 4 draws with GL, here Mesa's software rasterizer: an animated window
  # (gtk4-widget-factory's spinners) then redraws without pause, and the
  # idle callback in which GTK 4 registers with the accessibility registry
  # never runs. Cairo draws the same in a fraction of the time.
  export GSK_RENDERER=cairo
  # GTK 3's dialogs never through a portal (the bus below starts none).
  export GTK_USE_PORTAL=0
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY GTK_A11Y

  # A session bus that starts none of the machine's services: no keyring
  # daemon (its "choose a password" prompt would hold Chromium's first page),
  # no desktop portal, gvfs or IBus, whatever packages the machine has. Only
  # what the desktop starts itself (the accessibility bus) is on it.
  mkdir -p "$STATE/bus-services"
  cat >"$STATE/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$STATE/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$STATE/session.conf" --fork --print-address=3 --print-pid=4 \
    3>"$STATE/bus.address" 4>"$STATE/bus.pid" </dev/null >/dev/null 2>&1 || { stop_all; die "the session bus does not start"; }
  record "$(head -1 "$STATE/bus.pid")"
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$STATE/bus.address")
  export DBUS_SESSION_BUS_ADDRESS

  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  record $!
  wait_for 100 gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress || { stop_all; die "the accessibility bus does not start"; }
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null ||
    { stop_all; die "cannot set IsEnabled"; }
  local addr
  addr=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress | sed -e "s/^('//" -e "s/',)$//")
  wait_for 100 gdbus call --address "$addr" --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/accessible/root \
    --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible ChildCount ||
    { stop_all; die "the accessibility registry does not answer"; }
  # Qt 5 finds the accessibility bus only through this root-window property
  # (a real session's bus launcher sets it); with IsEnabled alone it connects
  # but never registers.
  xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$addr" || { stop_all; die "cannot set AT_SPI_BUS"; }

  openbox --sm-disable >/dev/null 2>&1 &
  record $!
  wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { stop_all; die "openbox does not start"; }

  {
    echo "export DISPLAY='$DISPLAY' DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' DESKHAND_DESKTOP='$STATE'"
    echo "export HOME='$HOME' XDG_CONFIG_HOME='$XDG_CONFIG_HOME' XDG_DATA_HOME='$XDG_DATA_HOME'"
    echo "export XDG_CACHE_HOME='$XDG_CACHE_HOME' XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR'"
    echo "export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=0 GSK_RENDERER=cairo GTK_USE_PORTAL=0"
    echo "export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1"
    echo "unset AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY GTK_A11Y"
  } >"$STATE/env"

  if [ -n "${OWNER:-}" ]; then
    # The watchdog: detached from the caller's pipes so it never holds them open.
    ( trap '' HUP; while kill -0 "$OWNER" 2>/dev/null && [ -d "$STATE" ]; do sleep 0.5; done
      [ -d "$STATE" ] && "$0" stop "$STATE" ) </dev/null >/dev/null 2>&1 &
    echo $! >"$STATE/watchdog"
  fi
}

launch() {
  local name=$1; shift
  # shellcheck disable=SC1091
  . "$STATE/env"
  "$@" >"$STATE/$name.log" 2>&1 </dev/null &
  local pid=$!
  record $pid
  # Ready when its accessible application has a SHOWING frame; registration
  # alone comes too early. The application may be a child of the command
  # (LibreOffice's soffice script starts soffice.bin): its process id is
  # the one printed.
  local app
  if ! app=$("$PY" "$HERE/frame_check.py" "$pid" 40 2>>"$STATE/$name.log"); then
    echo "desktop.sh: $name (pid $pid) showed no frame; log: $(tail -3 "$STATE/$name.log")" >&2
    return 1
  fi
  echo "$app"
}

cmd=${1:-}; STATE=${2:-}
[ -n "$STATE" ] || die "usage: desktop.sh start|launch|stop STATE ..."
case "$cmd" in
  start) OWNER=${3:-}; start ;;
  launch) shift 2; launch "$@" ;;
  stop) [ -f "$STATE/watchdog" ] && kill "$(cat "$STATE/watchdog")" 2>/dev/null; stop_all ;;
  *) die "unknown command $cmd" ;;
esac
