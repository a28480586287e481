#!/usr/bin/python3
"""Faults of the desktop and a live user, on a real, headless desktop.

    cases_fault.py fault BIN_DIR FIXTURE XDRIVE
    cases_fault.py soak BIN_DIR FIXTURE XDRIVE [SECONDS]
    cases_fault.py soak_gtk4|soak_qt5 BIN_DIR FIXTURE XDRIVE [SECONDS]

"fault": the target application stopped during every program, killed in the
middle of a walk; windows closing during runs; DISPLAY unset; no desktop
session at all (no display, no buses); the X server
stopped, then gone (the monitors end); strokecaster killed with SIGKILL in
the middle of a post, with no key held afterwards by the server's own key
state. Each program must end within its bound with one documented line and
nothing on standard error, and nothing may be written.

"soak": a user types into the fixture's entry, moves its selection or sets
its value at a random moment while guarded-replace, replacesel and setrange
run; after each try the entry must hold one of the texts that try allows and
the answer must agree. SECONDS (default 90, or DESKHAND_SOAK_SECONDS) bounds
the soak; it prints its tries and outcomes. soak_gtk4 and soak_qt5 run it
on the GTK 4 and Qt 5 fixtures (tests/desktop/toolkits/) instead of GTK 3's.

Every process started is ended by its id; the desktop is stopped whatever
happens. Exit 77: no desktop here.
"""
import collections
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import Background, Desktop, Failed, check, run_case  # noqa: E402
from cases_input import in_key_gap  # noqa: E402

PROGRAM_SECONDS = 60  # a run that takes longer than this has hung
X_BOUND = 1.5  # the backend's bound on waiting for the X server
# What a run may take past its own bounds on a loaded machine.
SLACK = 8.0
RACE_SPAN_US = int(os.environ.get("DESKHAND_RACE_SPAN_US", 3000))


class Runner(Background):
    def __init__(self, d, xdrive):
        super().__init__(d)
        self.xdrive = xdrive
        self.times = []  # (label, seconds) of the runs checked

    def run(self, *args, env=None, stdin=None):
        """One program run: (seconds, exit status, stdout, stderr)."""
        t0 = time.time()
        r = subprocess.run([os.path.join(self.d.bin, args[0]), *map(str, args[1:])], capture_output=True,
                           env=env or self.d.env, input=stdin.encode() if stdin is not None else None,
                           timeout=PROGRAM_SECONDS)
        return time.time() - t0, r.returncode, r.stdout.decode(), r.stderr.decode()

    def one_line(self, label, got, limit, lines=1):
        """Checks a run's answer: `lines` lines (None: any number), nothing on standard error, in time."""
        took, code, out, err = got
        check(err == "", f"{label}: nothing on standard error", err)
        check(out.endswith("\n") and (lines is None or out.count("\n") == lines), f"{label}: its answer", out)
        self.times.append((label, round(took, 2)))
        check(took < limit, f"{label}: within {limit:.1f} s", round(took, 2))
        return out, code

    def held(self):
        r = subprocess.run([self.xdrive, "held"], capture_output=True, text=True, env=self.d.env, timeout=10)
        check(r.returncode == 0, "xdrive held", r.stderr)
        return r.stdout.split()



def xvfb_pid(d):
    for line in open(os.path.join(d.state, "pids")):
        pid = int(line)
        try:
            if open(f"/proc/{pid}/cmdline").read().split("\0")[0].endswith("Xvfb"):
                return pid
        except OSError:
            pass
    raise Failed("no Xvfb among the desktop's processes")


def entry_state(d):
    st = d.fixture("State")
    return st["entry"]["text"], st["entry"]


def prepare_entry(d, text, start, end):
    d.fixture("SetText", "entry", text, 0)
    d.fixture("Select", "entry", start, end, 0)
    for _ in range(100):
        st = d.fixture("State")
        if st["focus"] == "entry" and st["entry"]["text"] == text:
            return
        d.fixture("Focus", "entry")
        time.sleep(0.02)
    raise Failed("the fixture's entry did not take the text and the focus")


def snapshot_request(snap, text):
    return json.dumps({"snapshot": {k: snap[k] for k in ("identity", "selLoc", "selLen", "value")}, "text": text})


# ---------------------------------------------------------------------------
# faults


def case_stopped_application(t, fx):
    """Every program against an application that does not answer: each ends within its bound, nothing written."""
    d = t.d
    prepare_entry(d, "hello world", 6, 11)
    snap = json.loads(t.run("fieldwright", "read", "--full")[2])
    check(snap.get("value") == "hello world", "snapshot before the stop", snap)
    runs = [("uitree",), ("fieldwright", "read"), ("fieldwright", "setrange", 0, 5),
            ("fieldwright", "replacesel", 0, 5), ("fieldwright", "guarded-replace"),
            ("barlister", "dump", fx), ("strokecaster", "role", fx), ("pagereader", "info")]
    runs_while_stopped(t, fx, runs, snap, "the application")
    print("note: seconds per run against the stopped application:", t.times)


def runs_while_stopped(t, pid, runs, snap, what):
    """Each run with process `pid` stopped: one line (any for uitree), nothing on standard error,
    within its bound; then, with the process going again, nothing written into the entry."""
    os.kill(pid, signal.SIGSTOP)
    try:
        for args in runs:
            stdin = {"replacesel": "THERE", "guarded-replace": snapshot_request(snap, "THERE")}.get(
                args[1] if len(args) > 1 else "")
            # The native default of 6 s a call, a few calls at most before a program gives up.
            t.one_line(f"{' '.join(map(str, args))} with {what} stopped", t.run(*args, stdin=stdin), 30 + SLACK,
                       lines=None if args[0] == "uitree" else 1)
    finally:
        os.kill(pid, signal.SIGCONT)
    time.sleep(0.5)
    text, _ = entry_state(t.d)
    check(text == "hello world", f"nothing written while {what} was stopped", text)


def case_killed_mid_walk(t, fx):
    """The application killed while uitree walks it: uitree ends with one line, nothing on standard error."""
    d = t.d
    for delay in (0.02, 0.08, 0.2):
        victim = d.launch("victim", t.fixture_binary, "--name", "org.deskhand.Victim", "--title", "Victim")
        d.activate(victim)
        p = subprocess.Popen([os.path.join(d.bin, "uitree")], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=d.env)
        d.record(p.pid)
        time.sleep(delay)
        os.kill(victim, signal.SIGKILL)
        t0 = time.time()
        out, err = p.communicate(timeout=PROGRAM_SECONDS)
        check(err == b"", f"uitree, victim killed after {delay} s: nothing on standard error", err)
        check(out.endswith(b"\n") and p.returncode in (0, 1), "uitree ends with its answer", (p.returncode, out[-200:]))
        check(time.time() - t0 < 30 + SLACK, "uitree ends within its bound", time.time() - t0)
    d.activate(fx)


def case_windows_closing(t, fx):
    """Windows opening and closing during runs: no run ends with an X error."""
    d = t.d
    stop = threading.Event()

    def churn():
        rnd = random.Random(7)
        while not stop.is_set():
            p = subprocess.Popen(["xev", "-name", "churn"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=d.env)
            d.record(p.pid)
            time.sleep(rnd.uniform(0.01, 0.15))
            p.kill()
            p.wait()

    threads = [threading.Thread(target=churn) for _ in range(3)]
    for th in threads:
        th.start()
    try:
        for i in range(12):
            for args in (("strokecaster", "resolve", "deskhand-fixture"), ("strokecaster", "front"),
                         ("fieldwright", "read"), ("uitree",)):
                out, code = t.one_line(f"{' '.join(args)} under window churn ({i})", t.run(*args), 30 + SLACK,
                                       lines=None if args[0] == "uitree" else 1)
                check(code in (0, 1), f"{args[0]}: its own exit status", code)
    finally:
        stop.set()
        for th in threads:
            th.join()
    d.activate(fx)


def case_display_unset(t, fx):
    """No DISPLAY: each program answers its documented failure."""
    env = dict(t.d.env)
    env.pop("DISPLAY", None)
    want = {("strokecaster", "front"): ('{"ok":false,"reason":"no_frontmost"}\n', 0),
            ("strokecaster", "post", fx, "a", "cmd"): ('{"ok":false,"reason":"event_create_failed"}\n', 0),
            # Nothing measures idle times without the X server: a failure, not zeros.
            ("strokecaster", "idle"): ('{"ok":false,"reason":"idle_unavailable"}\n', 0),
            ("fieldwright", "read"): ('{"ok":false,"error":"no_frontmost_app"}\n', 1),
            ("uitree",): ("ERR|no_frontmost\n", 1),
            ("tapwatch",): ("", 2)}
    for args, (line, code) in want.items():
        took, got_code, out, err = t.run(*args, env=env)
        if args == ("tapwatch",):
            check((out, err, got_code) == ("", "failed_to_install_global_mouse_monitor\n", 2), "tapwatch", (out, err))
            continue
        check(err == "", f"{args}: nothing on standard error", err)
        check((out, got_code) == (line, code), f"{args} without DISPLAY", (out, got_code))
    took, code, out, err = t.run("handwatch", env=env)
    check((json.loads(out), code, err) == ({"type": "error", "reason": "input_monitor_unavailable"}, 3, ""),
          "handwatch without DISPLAY", (out, code, err))


# No desktop session at all: the answers of a service that is not there,
# never those of a missing permission (accessibility_not_trusted,
# input_monitor_permission, -25211), which would send a host to ask the user.
NO_DESKTOP = {("uitree",): ("ERR|no_frontmost\n", 1),
              ("barlister", "dump", "front"): ('{"ok":false,"reason":"no_frontmost"}\n', 0),
              ("barlister", "dump", "FX"): ('{"ok":false,"reason":"app_not_found"}\n', 0),
              ("fieldwright", "read"): ('{"ok":false,"error":"no_frontmost_app"}\n', 1),
              ("fieldwright", "elementat", "10", "10"): ('{"ok":true,"found":false,"err":-25204}\n', 0),
              ("strokecaster", "role", "FX"): ('{"ok":true,"role":null,"valueLength":null,"axStatus":-25204}\n', 0),
              ("strokecaster", "post", "FX", "a", "cmd"): ('{"ok":false,"reason":"event_create_failed"}\n', 0),
              ("strokecaster", "post-front", "FX", "a", "cmd"): ('{"ok":false,"reason":"not_frontmost"}\n', 0),
              ("strokecaster", "idle"): ('{"ok":false,"reason":"idle_unavailable"}\n', 0),
              ("pagereader", "info"): ('{"ok":false,"error":"no_frontmost_app"}\n', 1),
              ("handwatch",): ('{"type":"error","reason":"input_monitor_unavailable"}\n', 3),
              ("handwatch", "--hotkey"): ('{"type":"error","reason":"hotkey_tap_unavailable"}\n', 3)}


def case_no_desktop(t, fx):
    """No display and no buses: each program answers that the service is unavailable, at once."""
    env = {k: v for k, v in t.d.env.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
                        "AT_SPI_BUS_ADDRESS")}
    for args, (line, code) in NO_DESKTOP.items():
        args = tuple(fx if a == "FX" else a for a in args)
        out, got_code = t.one_line(f"{args} without a desktop", t.run(*args, env=env), 2 + SLACK)
        check((out, got_code) == (line, code), f"{args} without a desktop", (out, got_code))
    took, code, out, err = t.run("tapwatch", env=env)
    check((out, err, code) == ("", "failed_to_install_global_mouse_monitor\n", 2), "tapwatch without a desktop",
          (out, err, code))


def buses_of(d):
    """The D-Bus daemons running with this desktop's home: (process id, command line)."""
    home = ("HOME=" + d.env["HOME"]).encode()
    found = set()
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            cmd = open(f"/proc/{p}/cmdline", "rb").read()
            if b"dbus-daemon" in cmd and home in open(f"/proc/{p}/environ", "rb").read().split(b"\0"):
                found.add((int(p), cmd.decode(errors="replace")))
        except OSError:
            pass
    return found


# Without a working accessibility bus the programs answer as without the
# accessibility permission (the native platform's untrusted answers).
UNTRUSTED = {("fieldwright", "read"): '{"ok":false,"error":"no_focused_element(-25211) app=Deskhand-fixture"}\n',
             ("barlister", "dump", "FX"): '{"ok":false,"reason":"accessibility_not_trusted"}\n',
             ("strokecaster", "role", "FX"): '{"ok":true,"role":null,"valueLength":null,"axStatus":-25211}\n',
             ("strokecaster", "post-front", "FX", "a", "cmd"): '{"ok":false,"reason":"accessibility_not_trusted"}\n',
             ("uitree",): "APP|Deskhand-fixture\n"}


def untrusted_runs(fx):
    return {tuple(fx if a == "FX" else a for a in args): line for args, line in UNTRUSTED.items()}


def case_session_bus_unset(t, fx):
    """No session bus address: the untrusted answers at once, nothing on standard error, and no bus started."""
    env = dict(t.d.env)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    before = buses_of(t.d)
    for args, line in untrusted_runs(fx).items():
        out, _ = t.one_line(f"{args} without a session bus", t.run(*args, env=env), 2 + SLACK)
        check(out == line, f"{args}: the untrusted answer", out)
    check(buses_of(t.d) == before, "no session bus started (no autolaunch)", buses_of(t.d) - before)


def a11y_bus_pid(d):
    for pid, cmd in buses_of(d):
        if "accessibility.conf" in cmd:
            return pid
    raise Failed("no accessibility bus among the desktop's processes")


def case_a11y_bus(t, fx):
    """The accessibility bus stopped, then gone: each program within its bound, nothing on standard
    error, nothing written; once it is gone, the untrusted answers at once."""
    d = t.d
    prepare_entry(d, "hello world", 6, 11)
    snap = json.loads(t.run("fieldwright", "read", "--full")[2])
    bus = a11y_bus_pid(d)
    runs = [("uitree",), ("fieldwright", "read"), ("fieldwright", "replacesel", 0, 5),
            ("fieldwright", "guarded-replace"), ("barlister", "dump", fx), ("strokecaster", "role", fx),
            ("pagereader", "info")]
    runs_while_stopped(t, bus, runs, snap, "the accessibility bus")
    os.kill(bus, signal.SIGKILL)
    time.sleep(0.2)
    for args, line in untrusted_runs(fx).items():
        out, _ = t.one_line(f"{args} with the accessibility bus gone", t.run(*args), 2 + SLACK)
        check(out == line, f"{args}: the untrusted answer", out)
    took, code, out, err = t.run("fieldwright", "replacesel", 0, 5, stdin="THERE")
    check(err == "" and json.loads(out).get("ok") is False, "replacesel with the accessibility bus gone", out)
    text, _ = entry_state(d)
    check(text == "hello world", "nothing written with the accessibility bus gone", text)


def case_post_killed(t, fx):
    """strokecaster killed with SIGKILL in the middle of its post: no key stays down in the server."""
    if os.uname().machine != "x86_64":
        print("note: the key gap is found by x86-64 system call numbers; skipped")
        return
    d = t.d
    d.fixture("Focus", "entry")
    caught = 0
    for i in range(40):
        sc = subprocess.Popen([os.path.join(d.bin, "strokecaster"), "post-front", str(fx), "a", "cmd+shift"],
                              stdout=subprocess.PIPE, env=d.env)
        d.record(sc.pid)
        # Half the runs while the program sleeps (waiting for its stroke to be
        # carried out, or in the gap before its key-up), half at a random moment.
        if i % 2 == 0:
            if in_key_gap(sc.pid):
                caught += 1
        else:
            time.sleep(random.uniform(0, 0.04))
        sc.kill()
        sc.wait()
        time.sleep(0.05)
        check(t.held() == [], f"no key held after SIGKILL ({i})", t.held())
    check(caught > 0, "at least one run killed between its key-down and key-up", caught)
    print(f"note: {caught} of 20 gap runs killed in the gap, no key held after any of the 40")


def case_text_it_cannot_carry(t, fx):
    """A NUL in the replacement: refused before the field is touched."""
    d = t.d
    prepare_entry(d, ORIGINAL, 6, 11)
    snap = json.loads(t.run("fieldwright", "read", "--full")[2])
    out, _ = t.one_line("guarded-replace with a NUL",
                        t.run("fieldwright", "guarded-replace", stdin=snapshot_request(snap, "ab\u0000cdefgh")),
                        30 + SLACK)
    answer = json.loads(out)
    check((answer.get("ok"), answer.get("valueAfter")) == (False, ORIGINAL), "guarded-replace refused", answer)
    check(entry_state(d)[0] == ORIGINAL, "the entry untouched", entry_state(d)[0])
    prepare_entry(d, ORIGINAL, 6, 11)
    out, _ = t.one_line("replacesel with a NUL byte", t.run("fieldwright", "replacesel", 6, 5, stdin="\0"),
                        30 + SLACK)
    check(json.loads(out).get("ok") is False, "replacesel refused", out)
    check(entry_state(d)[0] == ORIGINAL, "the entry untouched", entry_state(d)[0])


def case_large_write(t, fx):
    """A large replacement that takes the toolkit seconds is answered as landed."""
    d = t.d
    d.fixture("SetText", "view", "start end", 0)
    d.fixture("Focus", "view")
    # 425,000 characters by default; DESKHAND_LARGE_LINES for more by hand.
    big = "0123456789abcdef\n" * int(os.environ.get("DESKHAND_LARGE_LINES", 25000))
    for _ in range(50):
        if d.fixture("State")["focus"] == "view":
            break
        time.sleep(0.05)
    out, _ = t.one_line(f"replacesel of {len(big):,} characters", t.run("fieldwright", "replacesel", 6, 3, stdin=big),
                        60)
    answer = json.loads(out)
    check((answer.get("ok"), answer.get("writeErr"), answer.get("valueAfterLength")) == (True, 0, 6 + len(big)),
          "landed and answered as landed", {k: answer.get(k) for k in ("ok", "writeErr", "valueAfterLength")})
    check(d.fixture("State")["view"]["text"] == "start " + big, "the view holds the text once")
    print(f"note: replacesel of {len(big):,} characters took {t.times[-1][1]:.1f} s")
    d.fixture("SetText", "view", "", 0)


def case_x_stopped(t, fx):
    """The X server stopped: each program ends after the X bound with its documented line."""
    xv = xvfb_pid(t.d)
    want = [(("strokecaster", "front"), '{"ok":false,"reason":"no_frontmost"}\n'),
            (("strokecaster", "idle"), '{"ok":false,"reason":"idle_unavailable"}\n'),
            (("uitree",), "ERR|no_frontmost\n"),
            (("fieldwright", "read"), '{"ok":false,"error":"no_frontmost_app"}\n'),
            (("pagereader", "info"), '{"ok":false,"error":"no_frontmost_app"}\n'),
            (("strokecaster", "post", fx, "a", "cmd"), '{"ok":false,"reason":"event_create_failed"}\n')]
    os.kill(xv, signal.SIGSTOP)
    try:
        for args, line in want:
            out, _ = t.one_line(f"{args} with the X server stopped", t.run(*args), 2 * X_BOUND + SLACK)
            if line is not None:
                check(out == line, f"{args}: the documented answer", out)
    finally:
        os.kill(xv, signal.SIGCONT)


def case_x_gone(t, fx):
    """The X server gone: the monitors end (handwatch with input_monitor_disabled), nothing on standard error."""
    hw = t.background(os.path.join(t.d.bin, "handwatch"))
    hk = t.background(os.path.join(t.d.bin, "handwatch"), "--hotkey")
    tw = t.background(os.path.join(t.d.bin, "tapwatch"))
    for p in (hw, hk):
        check(json.loads(p.stdout.readline())["type"] == "ready", "monitor ready")
    time.sleep(0.5)
    os.kill(xvfb_pid(t.d), signal.SIGKILL)
    ends = {}
    for name, p in (("handwatch", hw), ("handwatch --hotkey", hk), ("tapwatch", tw)):
        try:
            out, err = p.communicate(timeout=X_BOUND + SLACK)
        except subprocess.TimeoutExpired:
            raise Failed(f"{name} still runs after the X server is gone")
        t.started.remove(p)
        ends[name] = (p.returncode, out.decode(), err.decode())
    check(ends["handwatch"] == (0, '{"type":"error","reason":"input_monitor_disabled"}\n', ""), "handwatch",
          ends["handwatch"])
    check(ends["handwatch --hotkey"] == (0, '{"type":"tap_reenabled"}\n', ""), "handwatch --hotkey",
          ends["handwatch --hotkey"])
    check(ends["tapwatch"] == (0, "", ""), "tapwatch", ends["tapwatch"])


# ---------------------------------------------------------------------------
# the soak

NEW = "THERE"
ORIGINAL = "hello world"  # "world" selected
USER = {"type": "a key x typed", "select": "the selection moved to hello", "set": "the value set to hello wOrld"}
# For each command and change of the user: the texts the entry may end with
# when the answer is a failure, and when it is success. A write that did not
# land leaves the change alone (a key typed while our insertion stood lands
# where the caret was, after "world"); one that landed first has the change
# after it. replacesel compares only the length of the range it set, so a
# selection moved before its write takes the replacement, and a value set
# before it gets its range set again. setrange never changes the text.
ALLOWED = {
    "guarded-replace": {"type": ({"hello x", "hello worldx"}, {"hello THEREx"}),
                        "select": ({ORIGINAL}, {"hello THERE"}),
                        "set": ({"hello wOrld"}, {"hello wOrld"})},
    "replacesel": {"type": ({"hello x", "hello worldx"}, {"hello THEREx"}),
                   "select": ({ORIGINAL}, {"hello THERE", "THERE world"}),
                   "set": ({"hello wOrld"}, {"hello wOrld", "hello THERE"})},
    "setrange": {"type": ({"hello x", "x world"},) * 2,
                 "select": ({ORIGINAL},) * 2,
                 "set": ({"hello wOrld"},) * 2},
}


def soak_try(t, rnd, command):
    d = t.d
    prepare_entry(d, ORIGINAL, 6, 11)
    action = rnd.choice(sorted(USER))
    delay_ms = rnd.randint(0, 60)
    stdin, args = None, None
    if command == "guarded-replace":
        snap = json.loads(t.run("fieldwright", "read", "--full")[2])
        check(snap.get("value") == ORIGINAL and (snap.get("selLoc"), snap.get("selLen")) == (6, 5),
              "snapshot", snap)
        args, stdin = ("fieldwright", "guarded-replace"), snapshot_request(snap, NEW)
    elif command == "replacesel":
        args, stdin = ("fieldwright", "replacesel", 6, 5), NEW
    else:
        args = ("fieldwright", "setrange", 0, 5)

    def change():
        if action == "type":
            time.sleep(delay_ms / 1000)
            subprocess.run([t.xdrive, "key", "x"], env=d.env, timeout=10, capture_output=True)
        elif action == "select":
            d.fixture("Select", "entry", 0, 5, delay_ms)
        else:
            d.fixture("SetText", "entry", "hello wOrld", delay_ms)

    d.fixture("History")
    th = threading.Thread(target=change)
    th.start()
    took, code, out, err = t.run(*args, stdin=stdin)
    th.join()
    time.sleep(0.1 + 0.001 * max(0, delay_ms - took * 1000))
    text, _ = entry_state(d)
    history = d.fixture("History")
    check(err == "", f"{command}: nothing on standard error", err)
    answer = json.loads(out)
    ok = answer.get("ok") is True
    refused, landed = ALLOWED[command][action]
    verdict = ("landed" if ok else "refused") if text in (landed if ok else refused) else "WRONG"
    return command, action, verdict, text, {"answer": answer, "delayMs": delay_ms, "history": history}


def soak(t, fx, seconds):
    rnd = random.Random(int(os.environ.get("DESKHAND_SOAK_SEED", time.time())))
    outcomes = collections.Counter()
    wrong = []
    deadline = time.time() + seconds
    commands = ["guarded-replace", "replacesel", "setrange"]
    tries = 0
    while time.time() < deadline:
        command, action, verdict, text, detail = soak_try(t, rnd, commands[tries % 3])
        tries += 1
        outcomes[(command, action, verdict, text)] += 1
        if verdict == "WRONG":
            wrong.append((command, action, text, detail))
    print(f"soak: {tries} tries in {seconds} s (user's change at a random 0-60 ms into each run)")
    for (command, action, verdict, text), n in sorted(outcomes.items()):
        print(f"  {command:16} {action:7} {verdict:8} {text!r:20} {n}")
    for w in wrong:
        print("  wrong:", w)
    check(not wrong, "every try left an allowed text with an answer that agrees", len(wrong))


def race(t, fx, rounds, span_us):
    """A new value set a few hundred microseconds after our insertion shows,
    swept across the write's steps, so that it also lands between the read
    that shows the insertion and the delete. The entry must end holding the
    new value whatever the answer; the put-backs (the delete took the new
    value's text, which went back) are counted from the entry's history."""
    d = t.d
    outcomes = collections.Counter()
    wrong = []
    for i in range(rounds):
        command = ("guarded-replace", "replacesel")[i % 2]
        delay_us = (i // 2) * span_us // (rounds // 2)
        prepare_entry(d, ORIGINAL, 6, 11)
        if command == "guarded-replace":
            snap = json.loads(t.run("fieldwright", "read", "--full")[2])
            args, stdin = ("fieldwright", "guarded-replace"), snapshot_request(snap, NEW)
        else:
            args, stdin = ("fieldwright", "replacesel", 6, 5), NEW
        d.fixture("History")
        d.fixture("SetTextAfter", "hello worldTHERE", "hello wOrld", delay_us)
        _, _, out, err = t.run(*args, stdin=stdin)
        time.sleep(0.05)
        text, _ = entry_state(d)
        history = d.fixture("History")
        answer = json.loads(out)
        put_back = "hello " in history and history[-1] == "hello wOrld"
        verdict = "put back" if put_back else ("landed" if answer.get("ok") else "refused")
        if text != "hello wOrld" or err:
            verdict = "WRONG"
            wrong.append((command, delay_us, text, answer, history, err))
        outcomes[(command, verdict)] += 1
    print(f"race: {rounds} tries, the new value 0-{span_us} us after our insertion")
    for (command, verdict), n in sorted(outcomes.items()):
        print(f"  {command:16} {verdict:9} {n}")
    for w in wrong:
        print("  wrong:", w)
    check(not wrong, "the entry ends with the user's new value every time", len(wrong))


# The soak on the other toolkits' fixtures (tests/desktop/toolkits/).
SOAK_KITS = {"soak_gtk4": "gtk4_fixture.py", "soak_qt5": "qt5_fixture.py"}


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("fault", "soak", *SOAK_KITS):
        sys.exit("usage: cases_fault.py fault|soak|soak_gtk4|soak_qt5 BIN_DIR FIXTURE XDRIVE [SECONDS]")
    group, bin_dir, fixture, xdrive = sys.argv[1:5]
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else float(os.environ.get("DESKHAND_SOAK_SECONDS", 90))
    d = Desktop(bin_dir)
    t = Runner(d, xdrive)
    t.fixture_binary = fixture
    failures = 0
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))  # ctest's time limit: clean up on the way out
    try:
        d.start()
        if group in SOAK_KITS:
            # A toolkit's fixture: the same bus interface as the GTK 3 one.
            fx = d.launch(group, "/usr/bin/python3", os.path.join(HERE, "toolkits", SOAK_KITS[group]), "--entry",
                          ORIGINAL)
            # Its frame shows before the window manager has taken its window.
            deadline = time.time() + 10
            while not d.windows_of(fx) and time.time() < deadline:
                time.sleep(0.1)
        else:
            fx = d.launch("fixture", fixture, "--entry", ORIGINAL)
        d.activate(fx)
        if group != "fault":
            # The Python fixtures answer more slowly: the window comes later.
            cases = [("race", lambda: race(t, fx, *((200, 1000) if group == "soak" else (100, RACE_SPAN_US)))),
                     (group, lambda: soak(t, fx, seconds))]
        else:
            # The X server's faults last: the desktop does not survive them.
            cases = [("stopped-application", lambda: case_stopped_application(t, fx)),
                     ("killed-mid-walk", lambda: case_killed_mid_walk(t, fx)),
                     ("windows-closing", lambda: case_windows_closing(t, fx)),
                     ("display-unset", lambda: case_display_unset(t, fx)),
                     ("no-desktop", lambda: case_no_desktop(t, fx)),
                     ("post-killed", lambda: case_post_killed(t, fx)),
                     ("text-it-cannot-carry", lambda: case_text_it_cannot_carry(t, fx)),
                     ("large-write", lambda: case_large_write(t, fx)),
                     ("session-bus-unset", lambda: case_session_bus_unset(t, fx)),
                     ("x-stopped", lambda: case_x_stopped(t, fx)),
                     # The accessibility bus does not come back: after every case that needs it.
                     ("accessibility-bus", lambda: case_a11y_bus(t, fx)),
                     ("x-gone", lambda: case_x_gone(t, fx))]
        only = os.environ.get("DESKHAND_CASES")  # a comma-separated choice, for a rerun by hand
        for name, case in cases:
            if only and name not in only.split(","):
                continue
            try:
                failures += not run_case(name, case)
            finally:
                t.end_all()
    finally:
        t.end_all()
        d.stop()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
