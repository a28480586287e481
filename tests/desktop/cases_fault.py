#!/usr/bin/python3
"""Faults of the desktop and a live user, on a real, headless desktop.

    cases_fault.py fault BIN_DIR FIXTURE XDRIVE
    cases_fault.py soak BIN_DIR FIXTURE XDRIVE [SECONDS]
    cases_fault.py soak_gtk4|soak_qt5 BIN_DIR FIXTURE XDRIVE [SECONDS]
    cases_fault.py soak_load BIN_DIR FIXTURE XDRIVE [SECONDS]
    cases_fault.py hung BIN_DIR FIXTURE XDRIVE

"fault": the target application stopped during every program, killed in the
middle of a walk; windows closing during runs; DISPLAY unset; no desktop
session at all (no display, no buses); the X server
stopped, then gone (the monitors end); strokecaster killed with SIGKILL in
the middle of a post, with no key held afterwards by the server's own key
state. Each program must end within its bound with one documented line and
nothing on standard error, and nothing may be written.

"hung": two applications, the GTK 3 fixture and the Qt 5 one; one of them
stopped (SIGSTOP), or its main loop blocked (the Qt fixture's Hang), in
front and behind. Every program answers within the allowance docs/host.md
gives, with the answer it documents for an application that does not
answer; a request about the other application answers at its own speed.

"soak": a user types into the fixture's entry, moves its selection or sets
its value at a random moment while guarded-replace, replacesel and setrange
run; after each try the entry must hold one of the texts that try allows and
the answer must agree. SECONDS (default 90, or DESKHAND_SOAK_SECONDS) bounds
the soak; it prints its tries and outcomes. soak_gtk4 and soak_qt5 run it
on the GTK 4 and Qt 5 fixtures (tests/desktop/toolkits/) instead of GTK 3's.

"soak_load": what a host does all day. With handwatch and tapwatch running,
mixed requests (uitree, barlister dump, fieldwright read, setrange and
guarded-replace, strokecaster post) go to the GTK 3, GTK 4 and Qt 5 fixtures
and Firefox in turn for SECONDS: every answer within its allowance
(docs/host.md), every field holding exactly what the soak wrote (read through
the fixtures and the page, not our programs), every post seen by handwatch
with its poster, and afterwards no application busy (CPU) or grown (resident
memory, against a stated tolerance). It prints requests per kind, answer
times per program and application, CPU and memory before and after.

Every process started is ended by its id; the desktop is stopped whatever
happens. Exit 77: no desktop here.
"""
import collections
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import Background, Desktop, Failed, PageServer, check, run_case, utf16, utf16_slice  # noqa: E402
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


def desktop_process(d, name):
    """The process of this desktop (by its home) whose program is `name`."""
    home = ("HOME=" + d.env["HOME"]).encode()
    for p in os.listdir("/proc"):
        try:
            if p.isdigit() and os.path.basename(open(f"/proc/{p}/cmdline", "rb").read().split(b"\0")[0]) == \
                    name.encode() and home in open(f"/proc/{p}/environ", "rb").read().split(b"\0"):
                return int(p)
        except OSError:
            pass
    raise Failed(f"no {name} among the desktop's processes")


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


# ---------------------------------------------------------------------------
# the load soak: what a host does all day

# What docs/host.md tells a host to allow each request, in seconds.
ALLOWANCE = {"uitree": 30.0, "barlister dump": 1.6, "fieldwright read": 13.0, "fieldwright setrange": 13.0,
             "fieldwright guarded-replace": 15.0, "strokecaster post": 2.0}
# The request mix: kinds drawn with these weights (a write is a read, a
# setrange, a read and a guarded-replace).
LOAD_MIX = [("read", 3), ("write", 3), ("post", 2), ("dump", 2), ("uitree", 1)]
# An application is at rest when its processes use less than this share of a
# core (or no more than before the soak plus this), measured over REST_WINDOW.
REST_SHARE = 0.05
REST_WINDOW = 2.0
# Its resident memory may grow by this much over the soak (the first requests
# of a session make the toolkit build its accessible objects; the before
# figure is taken after a warm-up round, so this is what the soak adds).
RSS_TOLERANCE_KB = 16 * 1024
RSS_TOLERANCE_SHARE = 0.10
LOAD_TEXTS = {"entry": "hello world", "view": "alpha beta gamma\ndelta \U0001F600 epsilon"}
LOAD_PIECES = ["x", "yz", " ", "w\u00f6rd", "\U0001F44D", "\u4e2d\u6587", "\n", "end"]
FIREFOX_TEXT = "first \U0001F600 line\nsecond line"  # pages/write.html's text area


class LoadApp:
    """One application of the load soak: its process, how its fields are set
    and read without our programs (the fixture's bus, or the page's reports),
    and what each field must hold."""

    def __init__(self, kind, pid, d, bus=None, pages=None):
        self.kind, self.pid, self.d, self.bus, self.pages = kind, pid, d, bus, pages
        self.widgets = ["notes"] if pages else ["entry", "view"]
        self.expected = {"notes": FIREFOX_TEXT} if pages else dict(LOAD_TEXTS)
        self.widget = self.widgets[0]

    def state(self):
        if self.pages:
            rep = self.pages.latest() or {}
            return {"focus": "notes", "notes": {"text": rep.get("value")}}
        return self.d.fixture("State", name=self.bus)

    def text(self, widget):
        return self.state()[widget]["text"]

    def focus(self, widget):
        """The user clicks into a field (the page has one, focused by itself)."""
        self.widget = widget
        if self.pages:
            return
        for _ in range(100):
            if self.d.fixture("State", name=self.bus)["focus"] == widget:
                return
            self.d.fixture("Focus", widget, name=self.bus)
            time.sleep(0.02)
        raise Failed(f"{self.kind}: the {widget} did not take the focus")

    def reset(self, widget):
        """The user puts the field's first text back."""
        self.d.fixture("SetText", widget, LOAD_TEXTS[widget], 0, name=self.bus)
        self.expected[widget] = LOAD_TEXTS[widget]
        self.settled(widget)

    def settled(self, widget, seconds=2.0):
        """The field's text once it holds what it must (or after `seconds`)."""
        deadline = time.time() + seconds
        while True:
            text = self.text(widget)
            if text == self.expected[widget] or time.time() > deadline:
                return text
            time.sleep(0.02)


def process_tree(pid):
    """pid and its descendants (Firefox's content processes)."""
    parent = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                parent[int(p)] = int(open(f"/proc/{p}/stat").read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    tree, grew = {pid}, True
    while grew:
        more = {p for p, pp in parent.items() if pp in tree} - tree
        tree |= more
        grew = bool(more)
    return tree


def rss_kb(pid):
    total = 0
    for p in process_tree(pid):
        try:
            for line in open(f"/proc/{p}/status"):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_seconds(pid):
    total = 0
    for p in process_tree(pid):
        try:
            fields = open(f"/proc/{p}/stat").read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / os.sysconf("SC_CLK_TCK")


def cpu_share(pids, window=REST_WINDOW):
    """Each process tree's share of a core over `window` seconds."""
    before = {k: cpu_seconds(p) for k, p in pids.items()}
    time.sleep(window)
    return {k: (cpu_seconds(p) - before[k]) / window for k, p in pids.items()}


def load_pieces(rnd, most):
    return "".join(rnd.choice(LOAD_PIECES) for _ in range(rnd.randint(0, most)))


class LoadSoak:
    def __init__(self, t, apps, rnd):
        self.t, self.apps, self.rnd = t, apps, rnd
        self.times = collections.defaultdict(list)  # (kind, app) -> seconds
        self.outcomes = collections.Counter()
        self.wrong, self.late = [], []
        self.post_pids = []

    def request(self, app, kind, *args, stdin=None):
        """One run as a host makes it: timed against its allowance, one answer, nothing on standard error."""
        prog = kind.split()[0]
        t0 = time.time()
        p = subprocess.Popen([os.path.join(self.t.d.bin, prog), *map(str, args)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.t.d.env)
        if prog == "strokecaster":
            self.post_pids.append(p.pid)
        out, err = p.communicate(stdin.encode() if stdin is not None else None, timeout=PROGRAM_SECONDS)
        took = time.time() - t0
        self.times[(kind, app.kind)].append(took)
        if took >= ALLOWANCE[kind]:
            self.late.append((kind, app.kind, round(took, 2)))
        out, err = out.decode(), err.decode()
        check(err == "", f"{kind} on {app.kind}: nothing on standard error", err)
        if prog == "uitree":
            check(out.startswith("APP|") and out.count("\n") >= 2, f"uitree on {app.kind}: its lines", out[:300])
            return out
        check(out.endswith("\n") and out.count("\n") == 1, f"{kind} on {app.kind}: one answer line", out[:300])
        return json.loads(out)

    def read(self, app):
        r = self.request(app, "fieldwright read", "read", "--full")
        check(r.get("ok") is True, f"fieldwright read on {app.kind}", r)
        # Nothing written that was not asked: the field holds what the soak left in it.
        live = app.text(app.widget)
        check(live == app.expected[app.widget], f"{app.kind}'s {app.widget} holds only what was written",
              (live, app.expected[app.widget]))
        check(r.get("value") == live, f"fieldwright read on {app.kind}: the {app.widget}'s text",
              (r.get("value"), live))
        self.outcomes[("read", app.kind, "ok")] += 1
        return r

    def write(self, app):
        if not app.pages and self.rnd.random() < 0.2:
            app.focus(self.rnd.choice(app.widgets))
        widget = app.widget
        if not app.pages and len(app.expected[widget]) > 80:
            app.reset(widget)
        snap = self.read(app)
        value = snap["value"]
        a, b = sorted(self.rnd.randint(0, len(value)) for _ in range(2))
        loc, length = utf16(value[:a]), utf16(value[a:b])
        r = self.request(app, "fieldwright setrange", "setrange", loc, length)
        # A setrange that answers failure is re-read like any other (docs/host.md).
        check("ok" in r, f"setrange on {app.kind}", r)
        self.outcomes[("setrange", app.kind, "ok" if r["ok"] else f"failed({r.get('axErr')})")] += 1
        snap = self.read(app)
        check(isinstance(snap.get("selLoc"), int) and isinstance(snap.get("selLen"), int),
              f"fieldwright read on {app.kind}: the selection", snap)
        new = load_pieces(self.rnd, 3)
        request = json.dumps({"snapshot": {k: snap.get(k) for k in ("identity", "selLoc", "selLen", "value")},
                              "text": new})
        r = self.request(app, "fieldwright guarded-replace", "guarded-replace", stdin=request)
        before = snap["value"]
        sel = (snap.get("selLoc"), snap.get("selLen"))
        sa = len(utf16_slice(before, 0, sel[0]))
        sb = len(utf16_slice(before, 0, sel[0] + sel[1]))
        meant = before[:sa] + new + before[sb:]
        verdict = "landed" if r.get("ok") else r.get("reason", "?")
        app.expected[widget] = meant if r.get("ok") else before
        live = app.settled(widget)
        if live != app.expected[widget] or (r.get("ok") and r.get("valueAfter") != meant):
            # Text that was not asked for, or an answer that says otherwise than the field.
            wrong = "WRITTEN" if live not in (before, meant) else "ANSWER"
            self.wrong.append((wrong, app.kind, widget, before, sel, new, r, live))
            app.expected[widget] = live  # judged once; the soak goes on from what the field holds
            verdict = wrong
        self.outcomes[("write", app.kind, verdict)] += 1

    def post(self, app):
        r = self.request(app, "strokecaster post", "post", app.pid, self.rnd.choice(["left", "right"]))
        check(r.get("ok") is True, f"strokecaster post to {app.kind}", r)
        self.outcomes[("post", app.kind, "ok")] += 1

    def dump(self, app):
        r = self.request(app, "barlister dump", "dump", app.pid)
        check(r.get("ok") is True and r.get("menus"), f"barlister dump of {app.kind}", r)
        self.outcomes[("dump", app.kind, "truncated" if r.get("truncated") else "ok")] += 1

    def uitree(self, app):
        out = self.request(app, "uitree")
        check(out.startswith(f"APP|"), "uitree", out[:100])
        self.outcomes[("uitree", app.kind, "ok")] += 1

    def untouched(self, app):
        """Every field of the application holds what the soak left in it."""
        for widget in app.widgets:
            live = app.text(widget)
            check(live == app.expected[widget], f"{app.kind}'s {widget} holds only what was written",
                  (live, app.expected[widget]))

    def visit(self, app, steps):
        self.untouched(app)
        self.t.d.activate(app.pid)
        if not app.pages:
            app.focus(app.widget)
        kinds = [k for k, w in LOAD_MIX for _ in range(w)]
        for kind in (kinds if steps is None else [self.rnd.choice(kinds) for _ in range(steps)]):
            getattr(self, kind)(app)


def launch_load_apps(t, fixture):
    """The GTK 3, GTK 4 and Qt 5 fixtures and Firefox on the write page, each with its window managed."""
    d = t.d
    kits = os.path.join(HERE, "toolkits")
    apps = [LoadApp("gtk3", d.launch("fixture", fixture, "--entry", LOAD_TEXTS["entry"], "--text",
                                     LOAD_TEXTS["view"]), d, bus="org.deskhand.Fixture")]
    for kind, script in (("gtk4", "gtk4_fixture.py"), ("qt5", "qt5_fixture.py")):
        bus = f"org.deskhand.Load{kind.capitalize()}"
        pid = d.launch(kind, "/usr/bin/python3", os.path.join(kits, script), "--entry", LOAD_TEXTS["entry"],
                       "--text", LOAD_TEXTS["view"], "--name", bus, "--title", f"Load {kind}")
        apps.append(LoadApp(kind, pid, d, bus=bus))
    pages = PageServer(os.path.join(HERE, "pages"))
    d.closers.append(pages.close)
    profile = os.path.join(d.state, "firefox-profile")
    os.makedirs(profile, exist_ok=True)
    shutil.copy(os.path.join(HERE, "firefox-user.js"), os.path.join(profile, "user.js"))
    ff = d.launch("firefox", "firefox-esr", "--no-remote", "--new-instance", "--profile", profile,
                  pages.url("write.html"))
    apps.append(LoadApp("firefox", ff, d, pages=pages))
    deadline = time.time() + 60
    for app in apps:
        while not d.windows_of(app.pid) and time.time() < deadline:
            time.sleep(0.1)
        check(d.windows_of(app.pid), f"{app.kind}'s window")
    check(pages.wait_report(lambda r: r.get("value") == FIREFOX_TEXT, 30) is not None, "the page's first report")
    d.activate(ff)
    for _ in range(100):  # the autofocused text area takes the focus once the page is up
        r = json.loads(t.run("fieldwright", "read", "--full")[2] or "{}")
        if r.get("value") == FIREFOX_TEXT:
            break
        time.sleep(0.2)
    check(r.get("value") == FIREFOX_TEXT, "Firefox's text area focused", r)
    for app in apps[:3]:
        for widget, text in LOAD_TEXTS.items():
            check(app.settled(widget) == text, f"{app.kind}'s {widget} holds its first text", app.text(widget))
    return apps


def load_soak(t, apps, seconds):
    """handwatch and tapwatch running while thousands of mixed requests go to
    four applications: every answer within its allowance, every field holding
    exactly what was written, no application left busy or grown, every post
    seen by handwatch with its poster."""
    d = t.d
    rnd = random.Random(int(os.environ.get("DESKHAND_SOAK_SEED", time.time())))
    soak = LoadSoak(t, apps, rnd)
    hw = t.background(os.path.join(d.bin, "handwatch"))
    tw = t.background(os.path.join(d.bin, "tapwatch"))
    check(json.loads(hw.stdout.readline()).get("type") == "ready", "handwatch ready")
    lines = {"handwatch": [], "tapwatch": []}
    drains = [threading.Thread(target=lambda p=p, k=k: lines[k].extend(iter(p.stdout.readline, b"")), daemon=True)
              for k, p in (("handwatch", hw), ("tapwatch", tw))]
    for th in drains:
        th.start()
    pids = {app.kind: app.pid for app in apps}
    # The accessibility bus and its registry serve every application: they too.
    pids["a11y-bus"] = a11y_bus_pid(d)
    pids["registry"] = desktop_process(d, "at-spi2-registryd")
    monitors = {"handwatch": hw.pid, "tapwatch": tw.pid}
    # A warm-up round (every kind on every application), then the figures before.
    for app in apps:
        soak.visit(app, None)
    rest_before = cpu_share(pids)
    rss_before = {k: rss_kb(p) for k, p in pids.items()}
    cpu_monitors = {k: cpu_seconds(p) for k, p in monitors.items()}
    t0 = time.time()
    deadline = t0 + seconds
    visits = 0
    while time.time() < deadline:
        soak.visit(apps[visits % len(apps)], 12)
        visits += 1
    soaked = time.time() - t0
    for app in apps:
        soak.untouched(app)
    cpu_monitors = {k: cpu_seconds(p) - cpu_monitors[k] for k, p in monitors.items()}
    # At rest: each application's share of a core back under the bound within 15 s.
    rest_after, busy = {}, set(pids)
    rest_deadline = time.time() + 15
    while busy and time.time() < rest_deadline:
        share = cpu_share({k: pids[k] for k in busy})
        for k, v in share.items():
            rest_after[k] = v
            if v < REST_SHARE or v <= rest_before[k] + REST_SHARE:
                busy.discard(k)
    rss_after = {k: rss_kb(p) for k, p in pids.items()}
    for p in (hw, tw):
        check(p.poll() is None, "the monitors still run", p.returncode)
    hw_out, hw_err, _ = t.end(hw)
    tw_out, tw_err, _ = t.end(tw)
    for th in drains:
        th.join(timeout=5)
    seen = collections.Counter()
    for raw in lines["handwatch"]:
        e = json.loads(raw)
        check(e.get("type") == "input", "handwatch: only input lines", e)
        if e.get("kind") == "keyboard":
            seen[e.get("sourcePid")] += 1
    unseen = [p for p in soak.post_pids if seen[p] < 1]

    requests = collections.Counter(kind for (kind, _), v in soak.times.items() for _ in v)
    total = sum(requests.values())
    print(f"load soak: {total} requests in {soaked:.0f} s ({visits} visits of 12 steps), handwatch and tapwatch "
          f"running (their CPU {cpu_monitors['handwatch']:.2f} s and {cpu_monitors['tapwatch']:.2f} s)")
    print("  requests per kind: " + ", ".join(f"{k} {n}" for k, n in sorted(requests.items())))
    print(f"  {'request':28} {'app':8} {'n':>5} {'median':>7} {'max':>7} {'allow':>6}")
    for (kind, app), v in sorted(soak.times.items()):
        v = sorted(v)
        print(f"  {kind:28} {app:8} {len(v):5} {v[len(v) // 2]:7.3f} {v[-1]:7.3f} {ALLOWANCE[kind]:6.1f}")
    print(f"  {'process':8} {'cpu before':>10} {'cpu after':>10} {'rss before':>11} {'rss after':>11} {'growth':>8}")
    for k in pids:
        print(f"  {k:8} {rest_before[k]:10.3f} {rest_after.get(k, 0):10.3f} {rss_before[k] / 1024:9.1f}MB "
              f"{rss_after[k] / 1024:9.1f}MB {(rss_after[k] - rss_before[k]) / 1024:+7.1f}M")
    print("  outcomes: " + ", ".join(f"{k[0]} {k[1]} {k[2]}: {n}" for k, n in sorted(soak.outcomes.items())))
    print(f"  handwatch: {len(lines['handwatch'])} lines, every post seen with its poster: {not unseen}; "
          f"tapwatch: {len(lines['tapwatch'])} lines")
    for w in soak.wrong[:10]:
        print("  wrong:", w)
    check(not soak.wrong, "every field holds exactly what the soak wrote, and every answer agrees",
          collections.Counter((w[0], w[1]) for w in soak.wrong))
    check(not soak.late, "every answer within its allowance", soak.late[:20])
    check(not busy, "every application at rest after the soak", {k: rest_after[k] for k in busy})
    grown = {k: (rss_before[k], rss_after[k]) for k in pids
             if rss_after[k] - rss_before[k] > max(RSS_TOLERANCE_KB, RSS_TOLERANCE_SHARE * rss_before[k])}
    check(not grown, "no application grown past the tolerance", grown)
    check(not unseen, "handwatch saw every post with its poster", unseen[:10])
    check((hw_err, tw_err, tw_out, lines["tapwatch"]) == ("", "", "", []), "the monitors: nothing else",
          (hw_err, tw_err, lines["tapwatch"][:5]))
# hung applications

# What a run may take past its allowance on a loaded machine.
HUNG_SLACK = 1.5
NAME_BOUND = 1.0  # the backend's bound on asking an application its name
QT_NAME = "deskhand-qt-fixture"
QT_BUS = "org.deskhand.FixtureQt"


def hung_runs(pid, name, front):
    """(args, allowance in seconds as docs/host.md gives it, check of the answer) of each program
    about the application `pid` called `name` that does not answer; `front`: it is in front."""
    def field_err(out):
        return json.loads(out).get("error", "").startswith("no_focused_element(-25204)")

    def jl(key, want):
        return lambda out: json.loads(out).get(key) == want
    runs = [
        (("strokecaster", "resolve", name), 2, jl("pid", pid)),
        (("strokecaster", "role", pid), 13, jl("axStatus", -25204)),
        (("uitree", "--running"), 2, lambda out: len(out.splitlines()) >= 2),
        (("barlister", "dump", pid), 1.6, jl("reason", "no_menu_bar")),
        (("barlister", "find-shortcut", pid, "n", "ctrl"), 1.6, jl("reason", "no_menu_bar")),
        (("barlister", "press", pid, '["File","New"]'), 3, jl("reason", "no_menu_bar")),
    ]
    if front:
        runs += [
            (("strokecaster", "front"), 2, jl("pid", pid)),
            (("uitree", "--front"), 2, lambda out: len(out.splitlines()) == 1),
            (("uitree",), 13, lambda out: out.splitlines()[0].startswith("APP|") and len(out.splitlines()) == 1),
            (("fieldwright", "read"), 13, field_err),
            (("fieldwright", "setrange", 0, 5), 13, field_err),
            (("fieldwright", "bounds", 0, 5), 13, field_err),
            # Inside both fixtures' windows (each at the screen's top left).
            (("fieldwright", "elementat", 300, 120), 13, jl("err", -25204)),
            (("fieldwright", "replacesel", 0, 5), 15, field_err),
            (("fieldwright", "guarded-replace"), 15, field_err),
            (("pagereader", "info"), 14, jl("winErr", -25204)),
            (("pagereader", "text"), 21, jl("error", "no_window_-25204")),
            (("barlister", "dump", "front"), 1.6, jl("reason", "no_menu_bar")),
        ]
    return runs


def healthy_runs(pid, name, front):
    """The requests about the application that answers, each with what its answer must hold."""
    runs = [(("strokecaster", "resolve", name), lambda out: json.loads(out).get("pid") == pid),
            # Behind, an application may have no focused element (-25212); it answers.
            (("strokecaster", "role", pid), lambda out: json.loads(out).get("axStatus") in (0, -25212)),
            (("uitree", "--running"), lambda out: name in out.splitlines()),
            (("barlister", "dump", pid), lambda out: json.loads(out).get("ok") is True)]
    if front:
        runs += [(("strokecaster", "front"), lambda out: json.loads(out).get("pid") == pid),
                 (("uitree", "--front"), lambda out: out == name + "\n"),
                 (("uitree",), lambda out: len(out.splitlines()) > 1),
                 (("fieldwright", "read"), lambda out: json.loads(out).get("ok") is True),
                 (("pagereader", "info"), lambda out: json.loads(out).get("pid") == pid)]
    return runs


class Hung:
    """The two applications of the hung group: the GTK 3 fixture and the Qt 5 one."""

    def __init__(self, t, fx, qt):
        self.t, self.fx, self.qt = t, fx, qt
        self.names = {fx: "deskhand-fixture", qt: QT_NAME}
        self.normal = {}  # (args, front) -> seconds of the same request with nothing stopped

    def time(self, args, stdin=None):
        took, code, out, err = self.t.run(*args, stdin=stdin)
        check(err == "", f"{args}: nothing on standard error", err)
        return took, out

    def baseline(self):
        """Each healthy request's time with both applications answering: the best of three."""
        for front in (self.fx, self.qt):
            self.t.d.activate(front)
            for pid in (self.fx, self.qt):
                for args, ok in healthy_runs(pid, self.names[pid], pid == front):
                    best = min(self.time(args)[0] for _ in range(3))
                    self.normal[(args, pid == front)] = best

    def against(self, pid, front, what, stdin, extra):
        """Every program about `pid` while it does not answer (`front`: it is in front), then the
        requests about the other application; `extra` is what a request about the other may cost
        past its normal time."""
        other = self.qt if pid == self.fx else self.fx
        for args, allowance, ok in hung_runs(pid, self.names[pid], front):
            took, out = self.time(args, stdin.get(args[1] if len(args) > 1 else ""))
            self.t.times.append((f"{what}: {' '.join(map(str, args))}", round(took, 2)))
            check(took < allowance + HUNG_SLACK, f"{args} with {what}: within its allowance of {allowance} s",
                  round(took, 2))
            check(ok(out), f"{args} with {what}: the documented answer", out)
        for args, ok in healthy_runs(other, self.names[other], not front):
            took, out = self.time(args)
            normal = self.normal[(args, not front)]
            self.t.times.append((f"{what}, the other: {' '.join(map(str, args))}", round(took, 2),
                                 round(normal, 2)))
            check(ok(out), f"{args} about the other application while {what}", out)
            check(took < normal + extra + 1.0, f"{args} about the other application while {what}: at its speed "
                  f"({normal:.2f} s alone)", round(took, 2))


def hang(d, seconds):
    """Blocks the Qt fixture's main loop (its Hang), without waiting for its answer."""
    from gi.repository import GLib
    d.bus.call(QT_BUS, "/org/deskhand/Fixture", "org.deskhand.Fixture", "Hang",
               GLib.Variant("(u)", (int(seconds * 1000),)), None, 0, int(seconds * 1000) + 10000, None, None)


def released(d, qt):
    """Ends the Qt fixture's Hang (SIGUSR1 to its pid) and waits until it answers again."""
    os.kill(qt, signal.SIGUSR1)
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            d.fixture("State", name=QT_BUS)
            return
        except Exception:  # noqa: BLE001 -- not answering yet
            time.sleep(0.1)
    raise Failed("the Qt fixture did not answer after its hang")


def case_stopped(h, stopped_front):
    """The GTK 3 fixture stopped (SIGSTOP), in front or behind the Qt fixture."""
    t, d = h.t, h.t.d
    d.activate(h.fx)
    prepare_entry(d, ORIGINAL, 6, 11)
    snap = json.loads(t.run("fieldwright", "read", "--full")[2])
    check(snap.get("value") == ORIGINAL, "snapshot before the stop", snap)
    stdin = {"replacesel": "THERE", "guarded-replace": snapshot_request(snap, "THERE")}
    d.activate(h.fx if stopped_front else h.qt)
    os.kill(h.fx, signal.SIGSTOP)
    try:
        # A stopped process is not asked: a request about the other costs nothing of it.
        h.against(h.fx, stopped_front, "the GTK 3 fixture stopped", stdin, 0)
    finally:
        os.kill(h.fx, signal.SIGCONT)
    time.sleep(0.5)
    text, _ = entry_state(d)
    check(text == ORIGINAL, "nothing written while the fixture was stopped", text)


def case_hung(h, hung_front):
    """The Qt fixture's main loop blocked (it runs, it does not answer), in front or behind."""
    t, d = h.t, h.t.d
    d.activate(h.qt if hung_front else h.fx)
    before = d.fixture("State", name=QT_BUS)["entry"]["text"]
    snap = {"identity": "x", "selLoc": 0, "selLen": 0, "value": before}
    stdin = {"replacesel": "THERE", "guarded-replace": snapshot_request(snap, "THERE")}
    hang(d, 300)
    try:
        time.sleep(0.3)
        # It is asked, and one short wait for its name is what it costs the other.
        h.against(h.qt, hung_front, "the Qt fixture hung", stdin, NAME_BOUND)
    finally:
        released(d, h.qt)
    text = d.fixture("State", name=QT_BUS)["entry"]["text"]
    check(text == before, "nothing written while the Qt fixture hung", text)


def hung_group(t, fx):
    qt = t.d.launch("qt5", "/usr/bin/python3", os.path.join(HERE, "toolkits", "qt5_fixture.py"), "--entry",
                    "qt text", "--name", QT_BUS)
    deadline = time.time() + 15
    while not t.d.windows_of(qt) and time.time() < deadline:
        time.sleep(0.1)
    h = Hung(t, fx, qt)
    h.baseline()
    return [("stopped-in-front", lambda: case_stopped(h, True)),
            ("stopped-behind", lambda: case_stopped(h, False)),
            ("hung-in-front", lambda: case_hung(h, True)),
            ("hung-behind", lambda: case_hung(h, False))]


# The soak on the other toolkits' fixtures (tests/desktop/toolkits/).
SOAK_KITS = {"soak_gtk4": "gtk4_fixture.py", "soak_qt5": "qt5_fixture.py"}


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("fault", "hung", "soak", "soak_load", *SOAK_KITS):
        sys.exit("usage: cases_fault.py fault|hung|soak|soak_gtk4|soak_qt5|soak_load BIN_DIR FIXTURE XDRIVE [SECONDS]")
    group, bin_dir, fixture, xdrive = sys.argv[1:5]
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else float(os.environ.get("DESKHAND_SOAK_SECONDS", 90))
    d = Desktop(bin_dir)
    t = Runner(d, xdrive)
    t.fixture_binary = fixture
    failures = 0
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))  # ctest's time limit: clean up on the way out
    try:
        d.start()
        if group == "soak_load":
            # Four applications of its own, started by the case.
            fx = None
        elif group in SOAK_KITS:
            # A toolkit's fixture: the same bus interface as the GTK 3 one.
            fx = d.launch(group, "/usr/bin/python3", os.path.join(HERE, "toolkits", SOAK_KITS[group]), "--entry",
                          ORIGINAL)
            # Its frame shows before the window manager has taken its window.
            deadline = time.time() + 10
            while not d.windows_of(fx) and time.time() < deadline:
                time.sleep(0.1)
        else:
            fx = d.launch("fixture", fixture, "--entry", ORIGINAL)
        if fx is not None:
            d.activate(fx)
        if group == "soak_load":
            cases = [(group, lambda: load_soak(t, launch_load_apps(t, fixture), seconds))]
        elif group == "hung":
            cases = hung_group(t, fx)
        elif group != "fault":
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
        if group == "hung":
            print("note: seconds per run (and alone):", t.times)
    finally:
        t.end_all()
        d.stop()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
