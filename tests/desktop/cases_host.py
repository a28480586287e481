#!/usr/bin/python3
"""examples/host.py on a real, headless desktop, with the linux build's programs.

    cases_host.py BIN_DIR FIXTURE

For each of the GTK 3 fixture (FIXTURE) and the Qt 5 fixture
(toolkits/qt5_fixture.py) and each row of CASES, the field is given a text
and a selection through the fixture's control interface and host.py is run
with BIN_DIR. With nothing selected it must write nothing and say so; with a
selection it must announce the replacement before it makes it and the field
must then hold exactly what it announced. Every field is checked through the
fixture, not through the programs, and no menu item may have been pressed.

Every process started is ended by its id; the desktop is stopped whatever
happens. Exit 77: no desktop here.
"""
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import Desktop, Failed, check, run_case, utf16  # noqa: E402

HOST = os.path.join(HERE, "..", "..", "examples", "host.py")
NEW = "Friday"
NOTES = "Notes \U0001F44D\U0001F3FD caf\u00e9\nmeet on Thursday at noon\nbring the plan"
# (case, widget, text, selection in code points); a collapsed selection is a caret.
CASES = [
    ("entry-caret", "entry", "hello world", (3, 3)),
    ("entry-selected", "entry", "hello world", (6, 11)),
    ("view-caret", "view", NOTES, (len(NOTES), len(NOTES))),
    ("view-selected", "view", NOTES, (NOTES.index("Thursday"), NOTES.index("Thursday") + len("Thursday"))),
]
KITS = {"gtk3": "org.deskhand.Fixture", "qt5": "org.deskhand.QtFixture"}


def prepare(d, bus, widget, text, start, end):
    d.fixture("SetText", widget, text, 0, name=bus)
    d.fixture("Focus", widget, name=bus)
    d.fixture("Select", widget, start, end, 0, name=bus)
    for _ in range(100):
        st = d.fixture("State", name=bus)
        if st["focus"] == widget and st[widget]["text"] == text and \
                sorted((st[widget]["selStart"], st[widget]["selEnd"])) == [start, end]:
            return st
        d.fixture("Focus", widget, name=bus)
        time.sleep(0.02)
    raise Failed(f"the fixture's {widget} did not take the text, the selection and the focus")


def ended(r):
    check((r.returncode, r.stderr) == (0, ""), "host.py ends with 0, nothing on standard error",
          (r.returncode, r.stderr, r.stdout))


def case(d, kit, pid, widget, text, sel):
    bus = KITS[kit]
    d.activate(pid)
    start, end = sel
    before = prepare(d, bus, widget, text, start, end)
    r = subprocess.run([sys.executable, HOST, d.bin], capture_output=True, text=True, env=d.env, timeout=120)
    after = d.fixture("State", name=bus)
    out = r.stdout
    check(after["actionCount"] == before["actionCount"], "no menu item pressed (the fixtures have no cmd+c)", out)
    announced = re.findall(r"^will replace (.*)$", out, re.M)
    if start == end:
        check(after[widget]["text"] == text, "nothing written: the field's text unchanged", after[widget]["text"])
        ended(r)
        check(announced == [] and "not written: nothing is selected\n" in out, "host.py says it writes nothing",
              out)
        return
    old = text[start:end]
    loc = utf16(text[:start])
    want = f'"{old}" at {loc}+{utf16(old)} with "{NEW}"'
    ended(r)
    check(announced == [want], f"host.py announces one replacement: {want}", out)
    check(out.index("will replace") < out.index("replaced "), "the announcement comes before the write", out)
    check(after[widget]["text"] == text[:start] + NEW + text[end:], "the field holds exactly what it announced",
          after[widget]["text"])
    other = "view" if widget == "entry" else "entry"
    check(after[other]["text"] == before[other]["text"], f"the {other} untouched", after[other]["text"])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bin_dir, fixture = sys.argv[1:3]
    d = Desktop(bin_dir)
    failures = 0
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))  # ctest's time limit: clean up on the way out
    try:
        d.start()
        pids = {"gtk3": d.launch("fixture", fixture, "--entry", "x")}
        pids["qt5"] = d.launch("qt5", "/usr/bin/python3", os.path.join(HERE, "toolkits", "qt5_fixture.py"),
                               "--name", KITS["qt5"], "--title", "Qt Fixture")
        # The Qt fixture's frame shows before the window manager has taken its window.
        deadline = time.time() + 15
        while not d.windows_of(pids["qt5"]) and time.time() < deadline:
            time.sleep(0.1)
        for kit, pid in pids.items():
            for name, widget, text, sel in CASES:
                failures += not run_case(f"{kit}:{name}", lambda: case(d, kit, pid, widget, text, sel))
    finally:
        d.stop()
    print(f"{len(KITS) * len(CASES) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
