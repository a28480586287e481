#!/usr/bin/python3
"""The input side of the linux backend on a real, headless desktop: posting
keys, idle times, handwatch and tapwatch.

    cases_input.py BIN_DIR FIXTURE XDRIVE

Two fixtures run: one in the back (its own bus name) and one in the front.
What a posted key did is what the front fixture reports of itself (the keys
it received, its entry's selection, its focus); input for the monitors is
made by xdrive, either on the X server's own devices (hardware input) or
through XTest. Every program a case starts in the background is ended by its
process id; the desktop is stopped whatever happens. Exit 77: no desktop.
"""
import json
import os
import select
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import Background, Desktop, check, run_case  # noqa: E402

BACK_BUS = "org.deskhand.Back"
UNKNOWN_POSTER = -2  # the posting process of XTest input whose poster the server cannot name

# Every key of strokecaster's allow-list, the modifiers it is posted with
# and the key name the GTK fixture must receive. Keys that need Command or
# Control go with "cmd" (the Control key), except the two that open GTK's
# emoji chooser with Control, which go with "ctrl" (Super).
CMD, SUPER = 0x4, 0x4000000  # GDK's Control and Super state bits
COMBO = [(k, k) for k in "asdfhgzxcvbqweryoupiljkntm1234567890"] + [
    ("=", "equal"), ("-", "minus"), ("]", "bracketright"), ("[", "bracketleft"), ("'", "apostrophe"),
    ("\\", "backslash"), (",", "comma"), ("/", "slash"), ("`", "grave"),
    ("backspace", "BackSpace"), ("delete", "Delete"), ("home", "Home"), ("end", "End"),
] + [(f"f{i}", f"F{i}") for i in range(1, 13)]
SUPER_COMBO = [(";", "semicolon"), (".", "period")]
BASE = [("enter", "Return"), ("escape", "Escape"), ("space", "space"), ("left", "Left"), ("right", "Right"),
        ("down", "Down"), ("up", "Up"), ("pageup", "Page_Up"), ("pagedown", "Page_Down"), ("tab", "Tab")]
MODIFIER_KEYS = {"Control_L", "Control_R", "Super_L", "Super_R", "Alt_L", "Alt_R", "Shift_L", "Shift_R",
                 "Meta_L", "Meta_R"}


class Input(Background):
    def __init__(self, d, xdrive):
        super().__init__(d)
        self.xdrive = xdrive

    def x(self, *args):
        r = subprocess.run([self.xdrive, *map(str, args)], capture_output=True, text=True, env=self.d.env,
                           timeout=10)
        check(r.returncode == 0, f"xdrive {args}", r.stderr)
        return r.stdout

    def held(self):
        return self.x("held").split()

    def state(self, bus="org.deskhand.Fixture"):
        return self.d.fixture("State", name=bus)

    def keys(self, bus="org.deskhand.Fixture"):
        return [k for k in self.state(bus)["keys"] if k["key"] not in MODIFIER_KEYS]

    def post(self, *args):
        out, code = self.d.json("strokecaster", *args)
        check(code == 0, "strokecaster exits 0", code)
        return out

    def start(self, prog, *args):
        return self.background(os.path.join(self.d.bin, prog), *args)

    def wait_ready(self, p):
        line = p.stdout.readline().decode()
        check(line, "a first line from the monitor")
        ready = json.loads(line)
        check(ready.get("type") == "ready", "the first line is ready", ready)
        time.sleep(0.2)
        return ready

    def empty_spot(self):
        """A point inside the front fixture where a click or the wheel does nothing."""
        f = self.state()["widgets"]["link-help"]
        return f["x"] + f["w"] + 60, f["y"] + f["h"] // 2


def settle():
    time.sleep(0.3)


# ---------------------------------------------------------------------------


def case_allow_list(t, fx):
    """Every allowed key reaches the application as the key it names, with the modifier asked for."""
    t.d.fixture("Focus", "entry")
    before = len(t.keys())
    want = []
    for name, sym in COMBO:
        check(t.post("post-front", fx, name, "cmd")["ok"], f"post-front {name} cmd")
        want.append((sym, CMD))
    for name, sym in SUPER_COMBO:
        check(t.post("post-front", fx, name, "ctrl")["ok"], f"post-front {name} ctrl")
        want.append((sym, SUPER))
    for name, sym in BASE:
        check(t.post("post-front", fx, name)["ok"], f"post-front {name}")
        want.append((sym, 0))
    settle()
    got = [(k["key"], k["state"]) for k in t.keys()[before:]]
    check(got == want, "the keys the fixture received, in order", [g for g, w in zip(got, want) if g != w] or got)
    check(t.held() == [], "no key left held", t.held())


def case_modifiers(t, fx):
    """Each modifier word presses the key of the convention; all are released after the key."""
    t.d.fixture("Focus", "entry")
    before = len(t.keys())
    for mods in ["cmd+shift", "ctrl+alt", "option+command", "Shift+Cmd"]:
        check(t.post("post-front", fx, "a", mods)["ok"], f"post-front a {mods}")
    settle()
    got = [(k["key"], k["state"]) for k in t.keys()[before:]]
    check(got == [("A", CMD | 1), ("a", SUPER | 8), ("a", CMD | 8), ("A", CMD | 1)],
          "Shift, Control (Super), Option (Alt) and Command (Control) reach the application", got)
    check(t.held() == [], "no key left held", t.held())


def case_post_front_select_all(t, fx):
    t.d.fixture("Focus", "entry")  # focusing an entry selects all of it: the selection comes after
    t.d.fixture("SetText", "entry", "select all of this", 0)
    t.d.fixture("Select", "entry", 3, 3, 0)
    settle()
    e = t.state()["entry"]
    check((e["selStart"], e["selEnd"]) == (3, 3), "no selection before", e)
    out = t.post("post-front", fx, "a", "cmd")
    check(out == {"ok": True, "key": "a", "pid": fx, "via": "global"}, "the answer line", out)
    settle()
    e = t.state()["entry"]
    check((e["selStart"], e["selEnd"]) == (0, len("select all of this")), "Command-A selected all", e)


def case_post_tab(t, fx):
    t.d.fixture("Focus", "entry")
    settle()
    check(t.state()["focus"] == "entry", "the entry has the focus first")
    out = t.post("post", fx, "tab")
    check(out == {"ok": True, "key": "tab", "pid": fx, "via": "pid"}, "the answer line", out)
    settle()
    check(t.state()["focus"] == "view", "Tab moved the focus to the text view", t.state()["focus"])
    t.d.fixture("Focus", "button-cancel")
    settle()
    out = t.post("post", fx, "tab", "shift")
    settle()
    check(t.state()["focus"] == "button-save", "Shift-Tab moved it back a button", t.state()["focus"])


def case_refused(t, fx, back):
    """A refused key, and a post-front to an application in the back, post nothing."""
    t.d.fixture("Focus", "entry")
    settle()
    before, back_before = t.keys(), t.keys(BACK_BUS)
    for args, reason in [(("post-front", fx, "a"), "modifier_required"),
                         (("post", fx, "return"), "key_not_allowed"),
                         (("post", fx, "a", "fn"), "modifier_not_allowed"),
                         (("post-front", fx, "a", "shift"), "modifier_required"),
                         (("post-front", back, "a", "cmd"), "not_frontmost")]:
        out = t.post(*args)
        check(out == {"ok": False, "reason": reason}, f"strokecaster {args}", out)
    settle()
    check(t.keys() == before, "the front fixture received no key", t.keys()[len(before):])
    check(t.keys(BACK_BUS) == back_before, "the back fixture received no key")
    check(t.held() == [], "no key held", t.held())


def case_post_to_back(t, fx, back):
    """A post to a process without the active window never reaches the active one."""
    t.d.fixture("SetText", "entry", "front text", 0)
    t.d.fixture("Focus", "entry")
    settle()
    before = t.keys()
    for key, mods in [("a", "cmd"), ("x", "cmd"), ("tab", None)]:
        out = t.post("post", back, key, *([mods] if mods else []))
        check(out == {"ok": True, "key": key, "pid": back, "via": "pid"}, "the answer line", out)
    settle()
    s = t.state()
    check(t.keys() == before and s["entry"]["text"] == "front text" and s["focus"] == "entry",
          "the front fixture received nothing", s)
    front, _ = t.d.json("strokecaster", "front")
    check(front["pid"] == fx, "the front application did not change", front)
    check(t.held() == [], "no key held", t.held())


def case_idle(t, fx):
    # Relations between the times rather than bounds on each, so that a slow
    # start of strokecaster on a loaded machine does not matter.
    time.sleep(2.0)  # no input for a while
    x, y = t.empty_spot()
    t.x("move", x, y)
    idle, _ = t.d.json("strokecaster", "idle")
    check(idle["ok"] and 0 <= idle["mouseMoveMs"] < 1500, "the pointer moved just now", idle)
    check(idle["keyDownMs"] >= idle["mouseMoveMs"] + 1500, "no key since well before the move", idle)
    check(idle["anyMs"] <= idle["mouseMoveMs"] + 50, "any input: the move", idle)
    time.sleep(1.0)
    t.x("hwkey", "Shift_L", "tap")
    idle, _ = t.d.json("strokecaster", "idle")
    check(idle["keyDownMs"] < 1500 and idle["keyDownMs"] + 700 <= idle["mouseMoveMs"],
          "a key just now, the move a second before", idle)
    check(idle["anyMs"] <= idle["keyDownMs"] + 50, "any input: the key", idle)


def inputs(lines):
    return [(e["kind"], e["sourcePid"], e["held"]) for e in map(json.loads, lines) if e["type"] == "input"]


def case_handwatch_activity(t, fx):
    t.d.fixture("Focus", "entry")
    x, y = t.empty_spot()
    t.x("move", x, y)
    settle()
    hw = t.start("handwatch")
    t.wait_ready(hw)
    t.x("hwkey", "b", "down")
    t.x("hwkey", "b", "up")
    # A post by strokecaster, whose process id the lines must carry.
    sc = subprocess.Popen([os.path.join(t.d.bin, "strokecaster"), "post-front", str(fx), "z", "cmd"],
                          stdout=subprocess.PIPE, env=t.d.env)
    t.d.record(sc.pid)
    out, _ = sc.communicate(timeout=10)
    check(json.loads(out)["ok"], "the post", out)
    t.x("key", "c")  # XTest from a process that does not name itself
    t.x("hwbutton", 1)
    t.x("move", x + 5, y)
    settle()
    out, err, code = t.end(hw)
    check(err == "", "nothing on standard error", err)
    got = inputs(out.splitlines())
    want = [("keyboard", 0, True), ("release", 0, False),
            ("keyboard", sc.pid, False), ("release", sc.pid, False),
            ("keyboard", UNKNOWN_POSTER, False), ("release", UNKNOWN_POSTER, False),
            ("pointer", 0, True), ("release", 0, False),
            ("move", UNKNOWN_POSTER, False)]
    check(got == want, "the input lines", got)


def hotkeys(lines):
    return [(e["down"], e["source"]) for e in map(json.loads, lines) if e["type"] == "hotkey"]


def chord(t, how, hold=0.8):
    t.x(how, "Super_L", "down")
    t.x(how, "Alt_L", "down")
    time.sleep(hold)  # longer than two poll ticks: the poll must see the chord held
    t.x(how, "Alt_L", "up")
    t.x(how, "Super_L", "up")
    settle()


def case_handwatch_chord(t, fx):
    hw = t.start("handwatch", "--hotkey")
    t.wait_ready(hw)
    chord(t, "hwkey")
    chord(t, "key")  # posted: does not count without --accept-synthetic
    out, err, _ = t.end(hw)
    check(hotkeys(out.splitlines()) == [(True, "event"), (False, "event")],
          "Super+Alt (Control+Option) held and released, the posted chord ignored", out)
    hw = t.start("handwatch", "--hotkey", "--accept-synthetic")
    t.wait_ready(hw)
    chord(t, "key")
    t.x("key", "Super_L", "down")
    t.x("key", "Alt_L", "down")
    t.x("key", "Shift_L", "down")  # a third modifier breaks the chord
    t.x("key", "Shift_L", "up")
    t.x("key", "Alt_L", "up")
    t.x("key", "Super_L", "up")
    settle()
    out, err, _ = t.end(hw)
    check(hotkeys(out.splitlines()) == [(True, "event"), (False, "event"), (True, "event"), (False, "chord")],
          "with --accept-synthetic the posted chord counts; Shift breaks it", out)
    check(t.held() == [], "no key held", t.held())


def case_tapwatch(t, fx):
    x, y = t.empty_spot()
    t.x("move", x, y)
    tw = t.start("tapwatch")
    # tapwatch says nothing when its monitor is in place: click until it
    # reports one, then take every line it wrote so far.
    fd = tw.stdout.fileno()
    deadline, seen = time.time() + 20, b""
    while not seen and time.time() < deadline:
        t.x("hwbutton", 1)
        if select.select([fd], [], [], 0.3)[0]:
            seen = os.read(fd, 4096)
    check(seen.startswith(b"CLICK\n"), "tapwatch reports a first click", seen)
    while select.select([fd], [], [], 0.3)[0]:
        chunk = os.read(fd, 4096)
        if not chunk:
            break
    for b in [1, 3, 2, 8]:
        t.x("button", b)
    t.x("hwbutton", 1)
    t.x("hwbutton", 1)  # a double click: two presses
    for b in [4, 5]:  # the wheel
        t.x("button", b)
    t.x("move", x + 10, y + 5)
    t.x("key", "Shift_L")
    settle()
    out, err, code = t.end(tw)
    check(out == "CLICK\n" * 6, "one CLICK per button press, nothing for the wheel, motion or keys", out)
    check(err == "" and code == -signal.SIGTERM, "killed cleanly, nothing on standard error", (err, code))


def in_key_gap(pid, timeout=10):
    """Waits until the process sleeps between its key-down and key-up (its only sleep)."""
    sleeps = {"35", "230"}  # nanosleep, clock_nanosleep on x86-64
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with open(f"/proc/{pid}/syscall") as f:
                if f.read().split()[0] in sleeps:
                    return True
        except (OSError, IndexError):
            return False
    return False


def case_early_end(t, fx):
    """A strokecaster ended while its key is down still releases the key and its modifiers."""
    if os.uname().machine != "x86_64":
        print("note: early-end needs x86-64 system call numbers; skipped")
        return
    t.d.fixture("Focus", "entry")
    for sig in [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGTERM]:
        # A loaded machine may let a run slip through its 12 ms gap unseen:
        # such a run simply completes, and the next one is tried.
        for _ in range(20):
            before = len(t.keys())
            sc = subprocess.Popen([os.path.join(t.d.bin, "strokecaster"), "post-front", str(fx), "z", "cmd+shift"],
                                  stdout=subprocess.PIPE, env=t.d.env)
            t.d.record(sc.pid)
            caught = in_key_gap(sc.pid)
            if caught:
                sc.send_signal(sig)
            out, _ = sc.communicate(timeout=10)
            if caught:
                break
        check(caught, "strokecaster caught in the gap between key-down and key-up")
        check(sc.returncode == -sig and out == b"", f"ended by signal {sig} before its answer", (sc.returncode, out))
        settle()
        check([k["key"] for k in t.keys()[before:]] == ["Z"], "the key went down before the end", t.keys()[before:])
        check(t.held() == [], f"no key held after signal {sig}", t.held())


def case_session(t, fx):
    """handwatch's ready line from the logind session on the system bus, and without one."""
    hw = t.start("handwatch")
    ready = t.wait_ready(hw)
    t.end(hw)
    check(ready["onConsole"] is False and ready["locked"] is False, "no system bus here: no session", ready)
    for active, remote, locked, want in [("true", "false", "true", (True, True)),
                                         ("true", "true", "false", (False, False)),
                                         ("false", "false", "false", (False, False))]:
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=t.d.env, text=True)
        t.d.record(bus.pid)
        t.started.append(bus)
        address = bus.stdout.readline().strip()
        logind = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_logind.py"), address, active,
                                   remote, locked], stdout=subprocess.PIPE, env=t.d.env, text=True)
        t.d.record(logind.pid)
        t.started.append(logind)
        check(logind.stdout.readline().strip() == "ready", "the stand-in logind runs")
        env = dict(t.d.env, DBUS_SYSTEM_BUS_ADDRESS=address)
        p = subprocess.Popen([os.path.join(t.d.bin, "handwatch")], stdout=subprocess.PIPE, env=env)
        t.d.record(p.pid)
        t.started.append(p)
        ready = t.wait_ready(p)
        check((ready["onConsole"], ready["locked"]) == want,
              f"session active={active} remote={remote} locked={locked}", ready)
        t.end_all()


def case_no_x_server(t, fx):
    """Without an X server nothing can be posted or watched, and each program says so."""
    env = dict(t.d.env, DISPLAY=":31999")  # no server there; the session bus stays
    def run(*args):
        r = subprocess.run([os.path.join(t.d.bin, args[0]), *map(str, args[1:])], capture_output=True, env=env,
                           timeout=30)
        return r.stdout.decode(), r.stderr.decode(), r.returncode
    out, err, code = run("handwatch")
    check((json.loads(out), code) == ({"type": "error", "reason": "input_monitor_unavailable"}, 3),
          "handwatch: the tap cannot be created", (out, err, code))
    out, err, code = run("tapwatch")
    check((out, err, code) == ("", "failed_to_install_global_mouse_monitor\n", 2), "tapwatch", (out, err, code))
    out, err, code = run("strokecaster", "post", fx, "a", "cmd")
    check(json.loads(out) == {"ok": False, "reason": "event_create_failed"}, "strokecaster post", out)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: cases_input.py BIN_DIR FIXTURE XDRIVE")
    bin_dir, fixture, xdrive = sys.argv[1:]
    d = Desktop(bin_dir)
    t = Input(d, xdrive)
    failures = 0
    try:
        d.start()
        back = d.launch("back", fixture, "--name", BACK_BUS, "--title", "Back")
        fx = d.launch("fixture", fixture)
        d.activate(fx)
        cases = [("allow-list", lambda: case_allow_list(t, fx)), ("modifiers", lambda: case_modifiers(t, fx)),
                 ("post-front", lambda: case_post_front_select_all(t, fx)), ("post", lambda: case_post_tab(t, fx)),
                 ("refused", lambda: case_refused(t, fx, back)), ("post-to-back", lambda: case_post_to_back(t, fx, back)),
                 ("idle", lambda: case_idle(t, fx)), ("handwatch-activity", lambda: case_handwatch_activity(t, fx)),
                 ("handwatch-chord", lambda: case_handwatch_chord(t, fx)), ("tapwatch", lambda: case_tapwatch(t, fx)),
                 ("early-end", lambda: case_early_end(t, fx)), ("session", lambda: case_session(t, fx)),
                 ("no-x-server", lambda: case_no_x_server(t, fx))]
        for name, case in cases:
            try:
                failures += not run_case(name, case)
            finally:
                t.end_all()
            # Every case starts with the fixture in front and nothing held.
            try:
                front, _ = d.json("strokecaster", "front")
                if front.get("pid") != fx:
                    d.activate(fx)
            except Exception:
                pass
    finally:
        t.end_all()
        d.stop()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
