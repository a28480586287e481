#!/usr/bin/python3
"""Every program against a window whose sheet manages its descendants
(fixture/sheet_fixture.c: MANAGES_DESCENDANTS, two million children made as
they are asked for, each ref_child counted), the way a spreadsheet's is. After
each run: the sheet received no more child requests than the bound allows
(no walk enumerates it: what it shows is read through its Selection), the
fixture answers a call at once, an accessibility read of it too, and its CPU
is at rest.

    cases_managed.py BIN_DIR SHEET_FIXTURE [CELLS]

Exit status 77 when Xvfb cannot start here.
"""
import json
import os
import subprocess
import sys
import time

from harness import Desktop, Failed, check, run_case

BUS_NAME = "org.deskhand.SheetFixture"
# The most child requests a run may cost the sheet. No walk enumerates it (its
# selected children come through Selection, which is not counted); the one
# bounded visit is a menu bar read's count of the application's objects
# before its bulk read (a Collection match capped at 1,001, which the
# toolkit's bridge makes by asking each object for its children in order).
CHILD_CALL_BOUND = 1001
# At rest: at most this share of a CPU over the second after a run.
REST_SHARE = 0.10
# A program's run on this small window, whatever the sheet holds.
RUN_SECONDS = 8.0


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def a11y_read_seconds(d, pid):
    """How long the fixture's accessible application takes to list its
    windows (one GetChildren of the application, on the accessibility bus),
    at most 5 s."""
    from gi.repository import Gio, GLib
    addr = d.bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None, 0, 5000,
                           None).unpack()[0]
    conn = Gio.DBusConnection.new_for_address_sync(
        addr, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        registry = conn.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                  "org.a11y.atspi.Accessible", "GetChildren", None, None, 0, 5000, None)
        for name, path in registry.unpack()[0]:
            try:
                owner = conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None, 0, 5000,
                                       None).unpack()[0]
            except GLib.Error:
                continue
            if owner != pid:
                continue
            t0 = time.time()
            conn.call_sync(name, path, "org.a11y.atspi.Accessible", "GetChildren", None, None, 0, 5000, None)
            return time.time() - t0
        raise Failed(f"no accessible application of {pid}")
    finally:
        conn.close_sync(None)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    bin_dir, fixture = sys.argv[1], sys.argv[2]
    cells = sys.argv[3] if len(sys.argv) > 3 else "2000000"
    d = Desktop(bin_dir)
    failures = ran = 0
    try:
        d.start()
        pid = d.launch("sheet", fixture, "--cells", cells)
        d.activate(pid)
        state = lambda: d.fixture("State", name=BUS_NAME)  # noqa: E731

        def focus(widget):
            d.fixture("Focus", widget, name=BUS_NAME)
            time.sleep(0.2)

        def after_run(what, started, before):
            seconds = time.time() - started
            t0 = time.time()
            now = state()
            answer = time.time() - t0
            spent = now["childCalls"] - before["childCalls"]
            check(spent <= CHILD_CALL_BOUND, f"{what}: the sheet's child requests within {CHILD_CALL_BOUND}", spent)
            check(answer < 1.0, f"{what}: the fixture answers at once", answer)
            read = a11y_read_seconds(d, pid)
            check(read < 1.0, f"{what}: an accessibility read answers at once", read)
            c0 = cpu_ticks(pid)
            time.sleep(1.0)
            share = (cpu_ticks(pid) - c0) / os.sysconf("SC_CLK_TCK")
            check(share <= REST_SHARE, f"{what}: the fixture's CPU at rest afterwards", share)
            check(seconds < RUN_SECONDS, f"{what}: the run within {RUN_SECONDS} s", seconds)
            print(f"  {what}: {seconds:.2f} s, {spent} child requests, "
                  f"{now['selectionCalls'] - before['selectionCalls']} selection calls, CPU after {share:.2f} s/s")

        def program(*args, want=None, stdin=None):
            def case():
                d.activate(pid)
                before = state()
                t0 = time.time()
                out, code = d.run(*args, stdin=stdin)
                after_run(" ".join(map(str, args)), t0, before)
                if want:
                    want(out, code)
            return case

        def lines_of(out, code):
            lines = out.splitlines()
            check(code == 0 and lines[:1] == ["APP|deskhand-sheet-fixture"], "uitree's APP line", lines[:2])
            check(any(l.startswith("MenuBarItem|View|") for l in lines), "uitree lists the menu bar", lines)
            check(any(l.startswith("Button|OK|") for l in lines), "uitree lists the button after the sheet", lines)

        def one_json(pred, what):
            def want(out, code):
                check(out.count("\n") == 1, f"{what}: one answer line", out)
                got = json.loads(out)
                check(pred(got), what, got)
            return want

        def dump_ok(out, code):
            got = json.loads(out)
            check(got.get("ok") and [m["title"] for m in got["menus"]] == ["Edit", "View"], "barlister dump", got)

        def pressed(out, code):
            got = json.loads(out)
            check(got.get("ok"), "barlister press", got)
            check(state()["lastAction"].replace("_", "") == "Formula Bar", "the fixture saw the press", state())

        def shortcut(out, code):
            got = json.loads(out)
            check(got.get("ok") and got.get("path") == ["Edit", "Copy"], "barlister find-shortcut", got)

        def read_cell(out, code):
            got = json.loads(out)
            check("ok" in got, "fieldwright read answers", got)

        cases = [
            ("uitree", program("uitree", want=lines_of)),
            ("uitree_front", program("uitree", "--front",
                                     want=lambda o, c: check(o == "deskhand-sheet-fixture\n", "front", o))),
            ("uitree_running", program("uitree", "--running",
                                       want=lambda o, c: check("deskhand-sheet-fixture" in o.splitlines(), "running",
                                                               o))),
            ("barlister_dump", program("barlister", "dump", "front", want=dump_ok)),
            ("barlister_dump_pid", program("barlister", "dump", pid, want=dump_ok)),
            ("barlister_press", program("barlister", "press", pid, json.dumps(["View", "Formula Bar"]),
                                        want=pressed)),
            ("barlister_find_shortcut", program("barlister", "find-shortcut", pid, "c", "cmd", want=shortcut)),
            ("fieldwright_read", program("fieldwright", "read", want=read_cell)),
            ("fieldwright_read_full", program("fieldwright", "read", "--full", want=read_cell)),
            ("strokecaster_role", program("strokecaster", "role", pid,
                                          want=one_json(lambda g: "ok" in g, "strokecaster role"))),
            ("strokecaster_front", program("strokecaster", "front",
                                           want=one_json(lambda g: g.get("pid") == pid, "strokecaster front"))),
            ("pagereader_info", program("pagereader", "info", want=one_json(lambda g: "ok" in g, "pagereader info"))),
            ("pagereader_text", program("pagereader", "text", want=one_json(lambda g: "ok" in g, "pagereader text"))),
        ]

        def elementat():
            # A point inside the sheet: under the window's top-left corner,
            # past the menu bar and the entry (the window is placed at 40, 40).
            geo = d.tool("xdotool", "search", "--pid", str(pid), "--name", "Sheets", "getwindowgeometry")
            pos = [l for l in geo.splitlines() if "Position" in l]
            check(pos, "the window's position", geo)
            x, y = (int(v) for v in pos[0].split()[1].split(","))
            return program("fieldwright", "elementat", x + 120, y + 130,
                           want=one_json(lambda g: "ok" in g, "fieldwright elementat"))()

        def capture():
            # capture reports on standard error: run here, not through d.run.
            path = os.path.join(os.path.dirname(d.state), "capture.json")
            d.activate(pid)
            before = state()
            t0 = time.time()
            r = subprocess.run([os.path.join(bin_dir, "capture"), "--pid", str(pid), "--out", path],
                               capture_output=True, env=d.env, timeout=30)
            after_run("capture", t0, before)
            check(r.returncode == 0 and os.path.getsize(path) > 0, "capture wrote its file", r.stderr)
            os.unlink(path)

        cases += [("fieldwright_elementat", elementat)]
        if os.path.exists(os.path.join(bin_dir, "capture")):
            cases += [("capture", capture)]
        # The focus in the sheet (its current cell), then in the entry.
        for where in ("sheet", "entry"):
            for name, case in cases:
                def focused(case=case, where=where):
                    focus(where)
                    case()
                ran += 1
                failures += not run_case(f"managed:{where}:{name}", focused)
    finally:
        d.stop()
    print(f"{ran - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
