#!/usr/bin/python3
"""The write side on a real, headless desktop: barlister press, fieldwright
setrange / guarded-replace / replacesel on the GTK3 fixture (checked against
what the fixture reports of itself on the session bus, not through the
accessibility bus), and what a write does in a Firefox text area (checked
against what the page reports to the server that serves it).

    cases_write.py --bin DIR --tools DIR --desktop desktop.sh --pages DIR [CASE...]

Exit status 0 when every case passed, 1 otherwise, 77 when Xvfb cannot start
here. Every case has a time limit; every process started is ended by its id
(desktop.sh stop, and subprocess's own kill of a program that overran)."""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback

from harness import Desktop, PageServer, cp_of_utf16, graphemes, utf16, utf16_slice

CASE_SECONDS = 90
PROGRAM_SECONDS = 20

# ---- the fixture


class Fixture:
    def __init__(self, desktop, binary):
        self.desktop = desktop
        self.pid = desktop.launch("fixture", binary, "--entry", "", "--text", "")

    def call(self, method, *args):
        return self.desktop.fixture(method, *args)

    def state(self):
        return self.call("State")

    def prepare(self, widget, text):
        """The fixture in front, `widget` focused, holding `text`."""
        self.call("Present")
        self.call("SetEditable", widget, True)
        self.call("SetText", widget, text, 0)
        # Through another widget: after a press on a closed menu's item GTK's
        # accessible focus stays off the field until the focus really moves
        # (docs/linux.md).
        self.call("Focus", "button-save")
        self.call("Focus", widget)
        for _ in range(50):
            st = self.state()
            if st["active"] and st["focus"] == widget and st[widget]["text"] == text:
                return st
            time.sleep(0.05)
        raise AssertionError("the fixture did not come to the front with %s focused" % widget)


# ---- running the programs


class Run:
    def __init__(self, opts, desktop):
        self.bin = opts.bin
        self.tools = opts.tools
        self.desktop = desktop

    def program(self, name, *args, stdin=None, tool=False):
        path = os.path.join(self.tools if tool else self.bin, name)
        r = subprocess.run([path, *[str(a) for a in args]], input=(stdin or "").encode(), capture_output=True,
                           env=self.desktop.env, timeout=PROGRAM_SECONDS)
        lines = r.stdout.decode().splitlines()
        if os.environ.get("DESKHAND_CASES_VERBOSE"):
            print("  %s %s -> %s" % (name, list(args), r.stdout.decode().strip()))
        if len(lines) != 1:
            raise AssertionError("%s %s: expected one line, got %r (stderr %r)" %
                                 (name, list(args), r.stdout, r.stderr))
        return json.loads(lines[0])


def expect(cond, what, got=None):
    if not cond:
        raise AssertionError(what + ("" if got is None else ": got %r" % (got,)))


def eq(got, want, what):
    if got != want:
        raise AssertionError("%s: want %r, got %r" % (what, want, got))


def request(snapshot, text):
    return json.dumps({"snapshot": {k: snapshot[k] for k in ("identity", "selLoc", "selLen", "value")},
                       "text": text})


# ---- the cases on the fixture


def case_press(run, fx, **_):
    fx.call("Present")
    st = fx.state()
    r = run.program("barlister", "press", fx.pid, '["File","New"]')
    eq(r.get("ok"), True, "press File>New ok")
    eq(r.get("axStatus"), 0, "press File>New axStatus")
    time.sleep(0.2)
    after = fx.state()
    eq(after["lastAction"].replace("_", ""), "New", "the fixture's last action")
    eq(after["actionCount"], st["actionCount"] + 1, "actions run")
    # Pressed without opening the menu.
    eq(after["widgets"]["item-new"]["mapped"], False, "File menu open after the press")

    for flip in range(2):
        before = fx.state()["checked"]
        r = run.program("barlister", "press", fx.pid, '["View","Word Wrap"]')
        eq(r.get("ok"), True, "press View>Word Wrap ok (press %d)" % (flip + 1))
        time.sleep(0.2)
        eq(fx.state()["checked"], not before, "check item after press %d" % (flip + 1))

    # Refusals press nothing.
    st = fx.state()
    for path, reason in ((["File", "Print…"], "menu_disabled"), (["File", "Export"], "has_submenu"),
                         (["File", "Open Recent"], "has_submenu")):
        r = run.program("barlister", "press", fx.pid, json.dumps(path, ensure_ascii=False))
        eq((r.get("ok"), r.get("reason")), (False, reason), "press %s" % ">".join(path))
    # The backend itself, asked directly: no usable action is -25206.
    for role, title in (("AXMenuItem", "Print…"), ("AXScrollArea", "")):
        r = run.program("deskhand-write-check", fx.pid, "press", role, title, tool=True)
        eq(r["status"], -25206, "AXPress on %s %r" % (role, title))
    time.sleep(0.2)
    after = fx.state()
    eq((after["actionCount"], after["checked"]), (st["actionCount"], st["checked"]), "actions after refusals")
    eq(after["widgets"]["item-print"]["mapped"], False, "File menu open after the refusals")
    r = run.program("deskhand-write-check", fx.pid, "manual", tool=True)
    eq(r, {"app": -25205, "window": -25205}, "AXManualAccessibility")


def case_press_hung(run, fx, **_):
    """A press on an application that stopped answering answers -25204
    within about the messaging timeout (barlister's "maybeDone"), and nothing
    happens while it is stopped."""
    st = fx.state()
    proc = subprocess.Popen([os.path.join(run.tools, "deskhand-write-check"), str(fx.pid), "press-later",
                             "AXButton", "Save"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            env=run.desktop.env)
    try:
        eq(json.loads(proc.stdout.readline().decode()), {"found": True}, "the Save button found")
        os.kill(fx.pid, signal.SIGSTOP)
        started = time.time()
        out, _ = proc.communicate(b"go\n", timeout=PROGRAM_SECONDS)
        took = time.time() - started
    finally:
        os.kill(fx.pid, signal.SIGCONT)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    eq(json.loads(out.decode()), {"status": -25204}, "AXPress on a stopped application")
    expect(took < 3.5, "the press waited about the 1 s timeout", took)
    time.sleep(0.3)
    eq(fx.state()["actionCount"], st["actionCount"], "actions run")


SETRANGE_ROWS = [
    # widget, text, location, length (UTF-16), selected text
    ("entry", "a😀b😀c", 3, 3, "b😀"),
    ("entry", "a😀b😀c", 1, 2, "😀"),
    ("entry", "a😀b😀c", 6, 0, ""),
    ("entry", "a😀b😀c", 4, 3, "😀c"),  # to the end (past it: case_ranges_outside)
    ("view", "x😀y\n😀 two e\u0301", 4, 4, "\n😀 "),
    ("view", "x😀y\n😀 two e\u0301", 8, 3, "two"),
    ("view", "x😀y\n😀 two e\u0301", 3, 0, ""),
]


def case_setrange(run, fx, **_):
    for widget, text, loc, length, sel in SETRANGE_ROWS:
        row = "%s %r %d %d" % (widget, text, loc, length)
        fx.prepare(widget, text)
        r = run.program("fieldwright", "setrange", loc, length)
        want_len = utf16(sel)
        eq((r.get("ok"), r.get("axErr")), (True, 0), row + ": setrange status")
        eq((r.get("selLoc"), r.get("selLen"), r.get("selText")), (loc, want_len, sel), row + ": setrange answer")
        eq(r["rangeObservation"]["sameElement"], True, row + ": sameElement")
        st = fx.state()[widget]
        eq((st["selStart"], st["selEnd"]), (cp_of_utf16(text, loc), cp_of_utf16(text, loc + want_len)),
           row + ": the fixture's selection (code points)")
        eq(st["text"], text, row + ": text untouched")
        r = run.program("fieldwright", "read")
        eq((r.get("selLoc"), r.get("selLen")), (loc, want_len), row + ": read after")


RANGE_TEXT = "hello 😀 world"


def case_ranges_outside(run, fx, **_):
    """A range outside the text: setrange, replacesel and bounds answer the
    illegal-argument status (-25201) and change nothing; an empty range inside
    it has a caret's bounds (zero width, the line's height)."""
    units = utf16(RANGE_TEXT)
    for widget in ("entry", "view"):
        fx.prepare(widget, RANGE_TEXT)
        fx.call("Select", widget, 2, 5, 0)
        time.sleep(0.1)
        for loc, length in ((-1, 2), (0, -5), (0, units + 1), (units + 1, 0), (units, 1)):
            row = "%s setrange %d %d" % (widget, loc, length)
            r = run.program("fieldwright", "setrange", loc, length)
            eq((r.get("ok"), r.get("axErr")), (False, -25201), row + ": refused")
            st = fx.state()[widget]
            eq((st["selStart"], st["selEnd"], st["text"]), (2, 5, RANGE_TEXT), row + ": the fixture's selection kept")
        r = run.program("fieldwright", "replacesel", units + 1, 0, stdin="x")
        eq(r, {"ok": False, "error": "setrange_failed(-25201) app=deskhand-fixture"}, widget + " replacesel past the end")
        eq(fx.state()[widget]["text"], RANGE_TEXT, widget + ": nothing written")
        for loc, length in ((99999, 1), (-1, 1), (0, -1), (units, 1)):
            r = run.program("fieldwright", "bounds", loc, length)
            eq(r, {"ok": False, "error": "bounds_err(-25201) app=deskhand-fixture"},
               "%s bounds %d %d" % (widget, loc, length))
        first = run.program("fieldwright", "bounds", 0, 1)
        last = run.program("fieldwright", "bounds", units - 1, 1)
        expect(first.get("ok") and first["w"] > 0 and first["h"] > 0, widget + ": bounds of the first character", first)
        for loc, x in ((0, first["x"]), (units, last["x"] + last["w"])):
            r = run.program("fieldwright", "bounds", loc, 0)
            eq((r.get("ok"), r.get("x"), r.get("w"), r.get("h")), (True, x, 0.0, last["h"]),
               "%s: the caret's bounds at %d" % (widget, loc))


GUARD_TEXT = "Ω𝄞e\u0301 ok 😀"


def snapshot_after_select(run, fx, widget, text, start_cp, end_cp):
    fx.prepare(widget, text)
    fx.call("Select", widget, start_cp, end_cp, 0)
    time.sleep(0.1)
    snap = run.program("fieldwright", "read", "--full")
    eq(snap.get("value"), text, "snapshot value")
    return snap


def expected_after(text, snap, new):
    loc, length = snap["selLoc"], snap["selLen"]
    return utf16_slice(text, 0, loc) + new + utf16_slice(text, loc + length, utf16(text))


def check_landed(fx, widget, text, snap, r, label):
    want = expected_after(text, snap, GUARD_TEXT)
    eq((r.get("ok"), r.get("mutationAttempted")), (True, True), label + ": result")
    eq(r.get("valueAfter"), want, label + ": valueAfter")
    st = fx.state()[widget]
    eq(st["text"], want, label + ": the fixture's text")
    caret = cp_of_utf16(want, snap["selLoc"] + utf16(GUARD_TEXT))
    eq((st["selStart"], st["selEnd"]), (caret, caret), label + ": the caret after the new text")


GUARD_FIELDS = [
    ("entry", "left 😀 e\u0301 right", 5, 9),   # selects "😀 é" (code points 5..9)
    ("view", "one 𝄞\ntwo 😀 three", 6, 11),     # selects "two 😀"
]


def case_guard_lands(run, fx, **_):
    for widget, text, s, e in GUARD_FIELDS:
        snap = snapshot_after_select(run, fx, widget, text, s, e)
        r = run.program("fieldwright", "guarded-replace", stdin=request(snap, GUARD_TEXT))
        expect("first_mismatch" not in r and "recheck" not in r, widget + ": no mismatch expected", r)
        check_landed(fx, widget, text, snap, r, widget)


def case_guard_refuses(run, fx, **_):
    for widget, text, s, e in GUARD_FIELDS:
        # The user changed the text between the snapshot and the run.
        snap = snapshot_after_select(run, fx, widget, text, s, e)
        other = text + " typed"
        fx.call("SetText", widget, other, 0)
        r = run.program("fieldwright", "guarded-replace", stdin=request(snap, GUARD_TEXT))
        eq((r.get("ok"), r.get("reason"), r.get("mutationAttempted"), r.get("recheck")),
           (False, "target_changed", False, "failed"), widget + " text changed: result")
        expect("value" in r.get("mismatch", []), widget + " text changed: mismatch has value", r)
        eq((r.get("value_len_now"), r.get("value_len_expected"), r.get("value_equal_utf16")),
           (utf16(other), utf16(text), False), widget + " text changed: value details")
        time.sleep(0.1)
        eq(fx.state()[widget]["text"], other, widget + " text changed: the fixture's text untouched")

        # The user moved the selection and left it there.
        snap = snapshot_after_select(run, fx, widget, text, s, e)
        fx.call("Select", widget, 0, 0, 0)
        r = run.program("fieldwright", "guarded-replace", stdin=request(snap, GUARD_TEXT))
        eq((r.get("ok"), r.get("reason"), r.get("mutationAttempted")), (False, "target_changed", False),
           widget + " selection moved: result")
        eq((r.get("mismatch"), r.get("sel_now")), (["sel_loc", "sel_len"], "0,0"),
           widget + " selection moved: mismatch")
        eq(fx.state()[widget]["text"], text, widget + " selection moved: the fixture's text untouched")


def case_write_after_another_read(run, fx, **_):
    """A write replaces what the read through the same handle saw, whatever
    element was read in between: the entry's selection moved after its read
    and the view was read after that, so the write is refused and the entry
    keeps its text (a write that took the view's read, or the live
    selection, would replace the wrong text)."""
    fx.prepare("entry", "hello world")
    fx.call("Select", "entry", 6, 11, 0)
    p = subprocess.Popen([os.path.join(run.tools, "deskhand-write-check"), str(fx.pid), "crossed", "THERE"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=run.desktop.env, text=True)
    try:
        eq(p.stdout.readline().strip(), '{"read":true}', "the entry read")
        fx.call("Select", "entry", 0, 5, 0)
        for _ in range(50):
            if (fx.state()["entry"]["selStart"], fx.state()["entry"]["selEnd"]) == (0, 5):
                break
            time.sleep(0.02)
        p.stdin.write("go\n")
        p.stdin.flush()
        answer = json.loads(p.stdout.readline())
    finally:
        p.stdin.close()
        p.wait(timeout=PROGRAM_SECONDS)
    expect(answer["status"] != 0, "the write refused", answer)
    eq(fx.state()["entry"]["text"], "hello world", "the entry's text untouched")


def case_guard_recheck(run, fx, **_):
    """The selection moves away and comes back within the 120 ms the guard
    waits: the second comparison passes and the write lands. The fixture
    moves it back a delay after the case asks; that must fall between the
    program's first comparison and its second, and where those fall depends
    on the machine's load (a sanitized build starts 200 ms later). So the
    delay is searched: too short (the write landed with no first mismatch)
    makes it longer, too long (refused, the field untouched) shorter, until
    one falls inside the window."""
    for widget, text, s, e in GUARD_FIELDS:
        early, late, delay = 0, None, 60
        for _attempt in range(14):
            snap = snapshot_after_select(run, fx, widget, text, s, e)
            fx.call("Select", widget, 0, 0, 0)
            fx.call("Select", widget, s, e, delay)
            r = run.program("fieldwright", "guarded-replace", stdin=request(snap, GUARD_TEXT))
            time.sleep(delay / 1000)
            if "first_mismatch" not in r:
                early = delay
            elif r.get("recheck") == "passed":
                break
            else:
                eq((r.get("mutationAttempted"), r.get("mismatch"), r.get("sel_now")),
                   (False, ["sel_loc", "sel_len"], "0,0"), widget + ": a refusal with the selection away")
                eq(fx.state()[widget]["text"], text, widget + ": the fixture's text after the refusal")
                late = delay
            delay = (early + late) // 2 if late is not None else delay + 40
        else:
            raise AssertionError(widget + ": no delay fell between the two comparisons")
        eq(r.get("first_mismatch"), ["sel_loc", "sel_len"], widget + ": first_mismatch")
        eq(r.get("recheck"), "passed", widget + ": recheck")
        check_landed(fx, widget, text, snap, r, widget + " after the recheck")


def case_readonly(run, fx, **_):
    """GTK takes EditableText calls on a read-only field and ignores them:
    the settable flags say so and the write is not reported as done."""
    for widget, text, s, e in GUARD_FIELDS:
        snap = snapshot_after_select(run, fx, widget, text, s, e)
        fx.call("SetEditable", widget, False)
        r = run.program("fieldwright", "read", "--full")
        eq((r.get("valueSettable"), r.get("selTextSettable"), r.get("rangeSettable")), (False, False, True),
           widget + " read-only: settable flags")
        r = run.program("fieldwright", "guarded-replace", stdin=request(snap, GUARD_TEXT))
        eq((r.get("ok"), r.get("reason"), r.get("mutationAttempted"), r.get("valueAfter")),
           (False, "native_write_failed", True, text), widget + " read-only: guarded-replace")
        eq(fx.state()[widget]["text"], text, widget + " read-only: the fixture's text")
        fx.call("SetEditable", widget, True)


def case_value_and_focus(run, fx, **_):
    """AXValue (EditableText set contents) and AXFocused (Component grab
    focus), which no program writes, asked of the backend directly."""
    for widget in ("entry", "view"):
        fx.prepare(widget, "old text")
        r = run.program("deskhand-write-check", fx.pid, "set-value", "new 😀 e\u0301", tool=True)
        eq(r["status"], 0, widget + ": AXValue set")
        eq(fx.state()[widget]["text"], "new 😀 e\u0301", widget + ": the fixture's text after AXValue")
        fx.prepare(widget, "old text")
        fx.call("SetEditable", widget, False)
        r = run.program("deskhand-write-check", fx.pid, "set-value", "refused", tool=True)
        eq(r["status"], -25204, widget + " read-only: AXValue set is not reported done")
        eq(fx.state()[widget]["text"], "old text", widget + " read-only: the fixture's text")
        fx.call("SetEditable", widget, True)
    fx.prepare("entry", "x")
    r = run.program("deskhand-write-check", fx.pid, "focus", "AXButton", "Cancel", tool=True)
    eq(r["status"], 0, "AXFocused on the Cancel button")
    eq(fx.state()["focus"], "button-cancel", "the fixture's focus")


def case_replacesel(run, fx, **_):
    long_text = "😀 " + "".join("line%02d " % i for i in range(20)) + "e\u0301nd 𝄞"
    new = "Ω𝄞e\u0301 inserted"
    for widget in ("entry", "view"):
        for loc, length in ((3, 7), (0, 0), (utf16(long_text) - 2, 2)):
            row = "%s %d %d" % (widget, loc, length)
            fx.prepare(widget, long_text)
            r = run.program("fieldwright", "replacesel", loc, length, stdin=new)
            want = utf16_slice(long_text, 0, loc) + new + utf16_slice(long_text, loc + length, utf16(long_text))
            g = graphemes(want)
            eq((r.get("ok"), r.get("writeErr")), (True, 0), row + ": result")
            eq(r.get("valueAfterLength"), len(g), row + ": valueAfterLength")
            eq(r.get("valueAfterPrefix"), "".join(g[:80]), row + ": valueAfterPrefix")
            eq(r.get("valueAfterSuffix"), "".join(g[-80:]), row + ": valueAfterSuffix")
            st = fx.state()[widget]
            eq(st["text"], want, row + ": the fixture's text")
            caret = cp_of_utf16(want, loc + utf16(new))
            eq((st["selStart"], st["selEnd"]), (caret, caret), row + ": the caret after the new text")


# ---- Firefox


def case_firefox(run, fx, desktop, pages, profile, **_):
    """pagereader info while the page is still held back by the server, then
    what writes do in the page's text area."""
    # The desktop cases' profile settings: no first-run pages, no dialogs.
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "firefox-user.js"),
                os.path.join(profile, "user.js"))
    url = pages.url("late/write.html")
    pid = desktop.launch("firefox", "firefox-esr", "--no-remote", "--new-instance", "--profile", profile, url)

    # While the server holds the page back the document has no http URL:
    # pagereader looks, sets AXManualAccessibility (which this desktop
    # refuses), waits 0.25 s, looks again and answers without a pageUrl.
    started = time.time()
    r = run.program("pagereader", "info")
    took = time.time() - started
    eq((r.get("ok"), r.get("pid"), "pageUrl" in r), (True, pid, False), "pagereader info, page held back")
    expect(took >= 0.25, "pagereader info, page held back: the second look waited", took)
    # Once the page comes, its URL arrives a little later still (Firefox
    # builds the document's tree after the page loads); every run in between
    # answers, and the URL, once there, is the page's.
    pages.release()
    deadline = time.time() + 15
    while time.time() < deadline:
        r = run.program("pagereader", "info")
        eq((r.get("ok"), r.get("pid")), (True, pid), "pagereader info while the page loads")
        if "pageUrl" in r:
            break
        time.sleep(0.1)
    eq(r.get("pageUrl"), url, "pagereader info pageUrl")

    text = "first 😀 line\nsecond line"
    rep = pages.wait_report(lambda x: True, 10)
    expect(rep is not None and rep["value"] == text, "the page's first report", rep)
    r = None
    for _ in range(40):  # the autofocused text area takes the focus once the page is up
        r = run.program("fieldwright", "read", "--full")
        if r.get("role") == "AXTextArea" and r.get("value") == text:
            break
        time.sleep(0.1)
    eq((r.get("role"), r.get("value")), ("AXTextArea", text), "the focused text area")
    # Firefox moves the selection (a moment later) but ignores EditableText.
    eq((r.get("valueSettable"), r.get("selTextSettable"), r.get("rangeSettable")), (False, False, True),
       "Firefox text area settable flags")

    r = run.program("fieldwright", "setrange", 6, 3)
    eq((r.get("ok"), r.get("axErr"), r.get("selLoc"), r.get("selLen"), r.get("selText")), (True, 0, 6, 3, "😀 "),
       "Firefox setrange")
    rep = pages.wait_report(lambda x: x["selStart"] == 6 and x["selEnd"] == 9)
    eq((rep["selStart"], rep["selEnd"]), (6, 9), "the page's selection (UTF-16 units)")

    r = run.program("fieldwright", "replacesel", 0, 5, stdin="Hello")
    eq((r.get("ok"), r.get("writeErr")), (False, -25204), "Firefox replacesel: the write does not land")
    eq(r.get("valueAfterPrefix"), text, "Firefox replacesel: value after")

    snap = run.program("fieldwright", "read", "--full")
    r = run.program("fieldwright", "guarded-replace", stdin=request(snap, "Hello"))
    eq((r.get("ok"), r.get("reason"), r.get("mutationAttempted"), r.get("valueAfter")),
       (False, "native_write_failed", True, text), "Firefox guarded-replace")
    time.sleep(0.3)
    r = run.program("deskhand-write-check", pid, "set-value", "Hello", tool=True)
    eq(r["status"], -25204, "Firefox AXValue set is not reported done")
    time.sleep(0.3)
    eq(pages.latest()["value"], text, "the page's own value after the writes")

    # A press runs the page's click handler, once.
    r = run.program("deskhand-write-check", pid, "press", "AXButton", "Count", tool=True)
    eq(r["status"], 0, "Firefox AXPress on a button")
    rep = pages.wait_report(lambda x: x["clicks"] >= 1)
    eq(rep["clicks"], 1, "the page's click count")



CASES = [case_press, case_press_hung, case_setrange, case_ranges_outside, case_guard_lands, case_guard_refuses,
         case_write_after_another_read, case_guard_recheck, case_readonly,
         case_value_and_focus, case_replacesel, case_firefox]


class CaseTimeout(Exception):
    pass


def on_alarm(signum, frame):
    raise CaseTimeout("over %d s" % CASE_SECONDS)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--desktop", required=True)
    ap.add_argument("--pages", required=True)
    ap.add_argument("cases", nargs="*")
    opts = ap.parse_args()
    chosen = [c for c in CASES if not opts.cases or c.__name__[len("case_"):] in opts.cases]

    desktop = Desktop(opts.bin, opts.desktop)
    pages = PageServer(opts.pages)
    failed = 0
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))  # ctest's time limit: clean up on the way out
    try:
        desktop.start()
        fx = Fixture(desktop, os.path.join(opts.tools, "deskhand-fixture"))
        run = Run(opts, desktop)
        profile = os.path.join(desktop.state, "firefox-profile")
        os.makedirs(profile, exist_ok=True)
        for case in chosen:
            started = time.time()
            signal.alarm(CASE_SECONDS)
            try:
                case(run, fx, desktop=desktop, pages=pages, profile=profile)
                print("PASS %s (%.1f s)" % (case.__name__, time.time() - started))
            except Exception as e:  # noqa: BLE001 -- every failure is reported, the next case runs
                failed += 1
                print("FAIL %s: %s" % (case.__name__, e))
                if not isinstance(e, (AssertionError, CaseTimeout)):
                    traceback.print_exc()
            finally:
                signal.alarm(0)
            sys.stdout.flush()
    finally:
        pages.close()
        desktop.stop()
    print("%d of %d cases failed" % (failed, len(chosen)) if failed else "all %d cases passed" % len(chosen))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
