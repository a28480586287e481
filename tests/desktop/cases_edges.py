#!/usr/bin/python3
"""The edges a host meets on a real desktop: a dialog in front of the window
that has the menu bar (GTK 3 and Qt 5), a press whose reply the dialog's own
loop holds, a focused container beside and around a focused text, a
terminal's screen, and the element at the centre of Qt's text area.

    cases_edges.py BIN_DIR [CASE...]

The fixtures are toolkits/gtk3_edges_fixture.py (one process per kind) and
toolkits/qt5_fixture.py with its Help menu; expected values come from what
each reports of itself on the session bus. Exit status 0 when every case
passed, 1 otherwise, 77 when Xvfb cannot start here.
"""
import json
import os
import sys
import time

from harness import Desktop, Failed, FixtureBus, check, run_case

HERE = os.path.dirname(os.path.abspath(__file__))
KITS = os.path.join(HERE, "toolkits")
ENTRY_TEXT = "cell text"
VIEW_TEXT = "first line\nsecond line"
TERMINAL_LINE = "deskhand terminal line"


class Fixture:
    def __init__(self, d, busname, pid, app, about):
        self.d, self.busname, self.pid, self.app, self.about = d, busname, pid, app, about

    def call(self, method, *args):
        return FixtureBus(self.d.env["DBUS_SESSION_BUS_ADDRESS"], self.busname).call(method, *args)

    def state(self):
        return self.call("State")

    def wait(self, pred, what, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline:
            st = self.state()
            if pred(st):
                return st
            time.sleep(0.1)
        raise Failed(f"{what} within {seconds} s\n  got: {self.state()!r}")

    def open_dialog(self):
        self.call("Focus", "dialog")
        self.wait(lambda s: s["dialog"], "the dialog open")
        # In front: the window manager has made it the active window.
        deadline = time.time() + 5
        while time.time() < deadline:
            out, _ = self.d.run("uitree", "--front")
            if out.strip() == self.app and "About" in self.d.tool("xdotool", "getactivewindow", "getwindowname"):
                return
            time.sleep(0.1)
        raise Failed("the dialog in front")

    def close_dialog(self):
        self.call("Focus", "entry")
        self.wait(lambda s: not s["dialog"], "the dialog closed")


# ---------------------------------------------------------------------------
# A dialog in front


def case_dialog_front(d, fx):
    """With the About dialog in front, the application's menu bar is still
    its menu bar, and uitree lists the dialog before the window behind it."""
    fx.open_dialog()
    try:
        dump, _ = d.json("barlister", "dump", "front")
        check(dump.get("ok") is True and dump["app"]["pid"] == fx.pid, "barlister dump front with the dialog", dump)
        titles = [m["title"] for m in dump["menus"]]
        check(titles[:1] == ["File"] and titles[-1:] == ["Help"], "the application's menus", titles)
        out, code = d.run("uitree")
        lines = out.splitlines()
        check(code == 0 and lines[:1] == [f"APP|{fx.app}"], "uitree's APP line", lines[:2])
        roles = [l.split("|")[0] for l in lines[1:]]
        first_other = next((i for i, r in enumerate(roles) if r != "MenuBarItem"), None)
        check(roles[:1] == ["MenuBarItem"] and first_other is not None, "the menu bar first", lines)
        ok_line = next((i for i, l in enumerate(lines[1:]) if l.startswith("Button|OK|")), None)
        save_line = next((i for i, l in enumerate(lines[1:]) if l.startswith("Button|Save|")), None)
        check(ok_line is not None and save_line is not None, "the dialog's OK and the window's Save", lines)
        check(ok_line == first_other, "the dialog in front right after the menu bar, before the window", lines)
        check(ok_line < save_line, "the dialog before the window behind it", lines)
    finally:
        fx.close_dialog()


def case_dialog_press(d, fx):
    """barlister press of Help > About…: the dialog opens, and the press
    answers success although the item's reply waits for the dialog (Qt)."""
    before = fx.state()
    t0 = time.time()
    r, _ = d.json("barlister", "press", fx.pid, json.dumps(["Help", "About…"], ensure_ascii=False))
    took = time.time() - t0
    try:
        st = fx.wait(lambda s: s["dialog"], "the dialog open")
        check(r.get("ok") is True and r.get("axStatus") == 0, "press Help > About…", r)
        check(st["actionCount"] == before["actionCount"] + 1 and st["lastAction"] == "About", "About ran once", st)
        print(f"  press: {took:.2f} s")
    finally:
        fx.close_dialog()


# ---------------------------------------------------------------------------
# The focused element


def case_focus_container(d, fx):
    """A box that says FOCUSED and EDITABLE beside the entry with the
    keyboard focus, another around it: read answers the entry, every run."""
    st = fx.state()
    check(st["focus"] == "entry", "the fixture's entry has the focus", st)
    seen = set()
    for _ in range(3):
        r, _ = d.json("fieldwright", "read", "--full")
        check(r.get("ok") and r.get("role") == "AXTextField" and r.get("value") == st["entry"]["text"],
              "read --full answers the entry", r)
        seen.add(r["identity"])
    check(len(seen) == 1, "the same element in every run", seen)
    role, _ = d.json("strokecaster", "role", fx.pid)
    check(role.get("role") == "AXTextField", "strokecaster role", role)


# ---------------------------------------------------------------------------
# A terminal


def case_terminal(d, fx):
    """VTE's screen reads as a text area with its text, not settable; a
    write answers failure and the terminal's text stays."""
    st = fx.wait(lambda s: TERMINAL_LINE in s["terminal"], "the shell's line on the screen")
    r, _ = d.json("fieldwright", "read", "--full")
    check(r.get("ok") and r.get("role") == "AXTextArea", "read: a text area", r)
    check(TERMINAL_LINE in r.get("value", "") and r["value"].rstrip("\n") == st["terminal"].rstrip("\n"),
          "read: the terminal's text", r)
    check(r["valueSettable"] is False and r["selTextSettable"] is False, "read: not settable", r)
    out, _ = d.run("fieldwright", "replacesel", 0, 0, stdin="typed ".encode())
    w = json.loads(out)
    check(w.get("ok") is False, "replacesel answers failure", w)
    snapshot = {"identity": r["identity"], "selLoc": r.get("selLoc", 0), "selLen": r.get("selLen", 0),
                "value": r["value"]}
    out, _ = d.run("fieldwright", "guarded-replace", stdin=json.dumps({"snapshot": snapshot, "text": "typed "}).encode())
    g = json.loads(out)
    check(g.get("ok") is False, "guarded-replace answers failure", g)
    time.sleep(0.3)
    check(fx.state()["terminal"] == st["terminal"], "the terminal's text unchanged", fx.state()["terminal"])


# ---------------------------------------------------------------------------


def start(d):
    qt = d.launch("qt5", "/usr/bin/python3", os.path.join(KITS, "qt5_fixture.py"), "--entry", ENTRY_TEXT,
                  "--text", VIEW_TEXT, "--name", "org.deskhand.FixtureQt", "--title", "Qt edges", "--about", "1")
    fixtures = {"qt5": Fixture(d, "org.deskhand.FixtureQt", qt, "deskhand-qt-fixture", True)}
    for kind in ("dialog", "focus", "terminal"):
        bus = "org.deskhand.Fixture" + kind.capitalize()
        pid = d.launch(kind, "/usr/bin/python3", os.path.join(KITS, "gtk3_edges_fixture.py"), "--kind", kind,
                       "--entry", ENTRY_TEXT, "--name", bus)
        fixtures[kind] = Fixture(d, bus, pid, f"deskhand-gtk3-{kind}-fixture", kind == "dialog")
    return fixtures


CASES = [
    ("gtk3_dialog_front", "dialog", case_dialog_front),
    ("qt5_dialog_front", "qt5", case_dialog_front),
    ("gtk3_dialog_press", "dialog", case_dialog_press),
    ("qt5_dialog_press", "qt5", case_dialog_press),
    ("focus_container", "focus", case_focus_container),
    ("terminal", "terminal", case_terminal),
]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: cases_edges.py BIN_DIR [CASE...]")
    bin_dir, chosen = sys.argv[1], sys.argv[2:]
    d = Desktop(bin_dir)
    failures = ran = 0
    try:
        d.start()
        fixtures = start(d)
        unknown = [c for c in chosen if c not in {n for n, _, _ in CASES}]
        check(not unknown, "known cases", unknown)
        for name, kind, case in CASES:
            if chosen and name not in chosen:
                continue
            fx = fixtures[kind]
            ran += 1

            def one(fx=fx, case=case):
                deadline = time.time() + 10
                while not d.windows_of(fx.pid) and time.time() < deadline:
                    time.sleep(0.2)
                d.activate(fx.pid)
                case(d, fx)
            failures += not run_case(f"edges:{name}", one)
    finally:
        d.stop()
    print(f"{ran - failures} passed, {failures} failed")
    sys.exit(1 if failures or not ran else 0)


if __name__ == "__main__":
    main()
