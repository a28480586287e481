#!/usr/bin/python3
"""The GTK 3 fixture's cases on the other toolkits' fixtures: GTK 4, Qt 5 and Qt 6
(tests/desktop/toolkits/*_fixture.py) and Chromium on a page of the
project's own served over HTTP on 127.0.0.1 (toolkits/web/index.html).

    cases_toolkits.py GROUP BIN_DIR [CASE...]

GROUP is gtk4, qt5, qt6, chromium, gtk3tabs (a GTK 3 editor's shape: two
menu bars, the text in a notebook), gtk4csd (GTK 4 with a header bar as its
title bar) or webkit (a WebKitGTK view of the project's page); CASEs limit
the run to those cases (all when none). Expected values come from what each fixture reports of itself
(the Python fixtures on the session bus, the page to the server that serves
it), never from AT-SPI2. Exit status 0 when every case passed, 1 otherwise,
77 when Xvfb cannot start here.

Runs with Debian's /usr/bin/python3 (python3-gi, python3-pyqt5).
"""
import json
import os
import re
import sys
import time
import urllib.parse

import cases
from harness import Desktop, Failed, FixtureBus, PageServer, check, cp_of_utf16, graphemes, run_case, utf16

HERE = os.path.dirname(os.path.abspath(__file__))
KITS = os.path.join(HERE, "toolkits")
ENTRY_TEXT = cases.ENTRY_TEXT  # "hello 😀 world"
VIEW_TEXT = cases.VIEW_TEXT


# ---------------------------------------------------------------------------
# The fixtures, each behind the same small interface: state() with
# selections in code points, select(), set_text(), focus(), present().


class BusFixture:
    """A Python fixture (fixture_bus.py) on the session bus."""

    def __init__(self, d, busname, pid):
        self.d, self.busname, self.pid = d, busname, pid

    def call(self, method, *args):
        return FixtureBus(self.d.env["DBUS_SESSION_BUS_ADDRESS"], self.busname).call(method, *args)

    def state(self):
        return self.call("State")

    def select(self, widget, start, end):
        self.call("Select", widget, start, end, 0)

    def set_text(self, widget, text):
        self.call("SetText", widget, text, 0)

    def focus(self, widget):
        self.call("Focus", widget)

    def present(self):
        self.call("Present")


class WebFixture:
    """The page, through its server. It counts UTF-16 units; state() gives code points."""

    def __init__(self, server, pid):
        self.server, self.pid = server, pid

    def wait(self, pred, seconds=5.0):
        deadline = time.time() + seconds
        while time.time() < deadline:
            st = self.server.latest()
            if st is not None and pred(st):
                return st
            time.sleep(0.05)
        return self.server.latest()

    def state(self):
        st = json.loads(json.dumps(self.wait(lambda s: True)))
        for w in ("entry", "view"):
            text = st[w]["text"]
            st[w]["selStart"] = cp_of_utf16(text, st[w]["selStart"])
            st[w]["selEnd"] = cp_of_utf16(text, st[w]["selEnd"])
        return st

    def select(self, widget, start, end):
        text = self.state()[widget]["text"]
        a, b = utf16(text[:start]), utf16(text[:end])
        self.server.send({"widget": widget, "start": a, "end": b})
        self.wait(lambda s: (s[widget]["selStart"], s[widget]["selEnd"]) == (a, b))

    def set_text(self, widget, text):
        self.server.send({"widget": widget, "text": text})
        self.wait(lambda s: s[widget]["text"] == text)

    def focus(self, widget):
        self.server.send({"focus": widget})
        self.wait(lambda s: s["focus"] == widget)

    def present(self):
        pass


# ---------------------------------------------------------------------------
# What each toolkit's fixture holds (the same menus in each toolkit's syntax).

COMMON_ITEMS = [
    # path, shortcut, enabled
    (["File", "New"], {"key": "n", "modifiers": ["cmd"]}, True),
    (["File", "Save As…"], {"key": "s", "modifiers": ["cmd", "shift"]}, True),
    (["File", "Print…"], {"key": "p", "modifiers": ["cmd"]}, False),
    (["View", "Reload"], {"key": "f5", "modifiers": []}, True),
    (["View", "Word Wrap"], None, True),
]

EXPECTED = {
    "gtk4": {"app": "deskhand-gtk4-fixture", "menus": ["File", "Edit", "View"],
             "items": COMMON_ITEMS + [(["Edit", "Preferences"], {"key": ",", "modifiers": ["cmd"]}, True),
                                      (["Edit", "Rename"], {"key": "f2", "modifiers": []}, True)],
             "closed_menus_empty": True, "placeholder": True},
    "qt5": {"app": "deskhand-qt-fixture", "menus": ["File", "Edit", "View"],
            "items": COMMON_ITEMS + [(["Edit", "Preferences"], {"key": ",", "modifiers": ["cmd"]}, True),
                                     (["Edit", "Rename"], {"key": "f2", "modifiers": []}, True),
                                     (["Edit", "Switch Panel"], {"key": "k", "modifiers": ["ctrl"]}, True),
                                     (["Edit", "Back"], {"key": "left", "modifiers": ["alt"]}, True)],
            # Qt gives the placeholder as the field's name, not as an attribute.
            "closed_menus_empty": False, "placeholder": False},
    "gtk3tabs": {"app": "deskhand-gtk3-tabs-fixture", "menus": ["File", "Edit"], "placeholder": True},
    "webkit": {"app": "deskhand-webkit-fixture", "axDocument": True},
    "chromium": {"app": "Chromium", "menus": ["File", "View"],
                 "items": COMMON_ITEMS + [(["View", "Switch Panel"], {"key": "k", "modifiers": ["ctrl"]}, True)],
                 "closed_menus_empty": True, "placeholder": True},
}


def centre(line):
    x, y = line.split("|")[2].split(",")
    return float(x), float(y)


def inside(point, f, slack=3):
    x, y = point
    return f["mapped"] and f["x"] - slack <= x <= f["x"] + f["w"] + slack and \
        f["y"] - slack <= y <= f["y"] + f["h"] + slack


def open_menu(d, fx, name, item):
    """Opens a menu as a user would (a click on its entry) until `item` shows."""
    f = fx.state()["widgets"][name]
    d.click(f["x"] + f["w"] / 2, f["y"] + f["h"] / 2)
    if item not in fx.state()["widgets"]:
        time.sleep(0.7)  # a fixture that cannot tell (GTK 4's popovers)
        return
    deadline = time.time() + 5
    while time.time() < deadline:
        if fx.state()["widgets"][item]["mapped"]:
            return
        time.sleep(0.1)


def close_menus(d):
    d.press_keys("Escape")
    time.sleep(0.3)


# ---------------------------------------------------------------------------
# The cases: those of the GTK 3 fixture (cases.py), on every toolkit.


def case_uitree(d, fx, want):
    st = fx.state()
    w = st["widgets"]
    t0 = time.time()
    out, code = d.run("uitree")
    took = time.time() - t0
    lines = out.splitlines()
    check(code == 0 and lines[:1] == ["APP|" + want["app"]], "uitree's APP line", lines[:3])
    expected = [("MenuBarItem", m, "menu-" + m.lower()) for m in want["menus"]] + [
        ("Button", "Save", "button-save"), ("Button", "Cancel", "button-cancel"),
        ("CheckBox", "Remember me", "check-remember")]
    for role, label, name in expected:
        found = [l for l in lines if l.startswith(f"{role}|{label}|")]
        check(len(found) == 1, f"uitree lists {role}|{label} once", lines)
        check(inside(centre(found[0]), w[name]), f"{role}|{label} where the fixture has it ({w[name]})", found)
    fields = [l for l in lines if l.startswith("TextField|")]
    check(any(inside(centre(l), w["entry"]) for l in fields), "a TextField where the entry is", (fields, w["entry"]))
    check(took < 10, "uitree within 10 s", took)
    print(f"  uitree: {len(lines) - 1} elements in {took:.2f} s")


def find_item(dump, path):
    for menu in dump["menus"]:
        for item in menu["items"]:
            if item["path"] == path:
                return item
    raise Failed(f"no item {path} in the dump: {[i['path'] for m in dump['menus'] for i in m['items']]}")


def case_barlister(d, fx, want):
    state = fx.state()
    opened = want["closed_menus_empty"]
    if opened:
        # Items exist only while their menu is open (GTK 4 popovers, web menus).
        open_menu(d, fx, "menu-file", "item-new")
    try:
        dump, code = d.json("barlister", "dump", "front")
    finally:
        if opened:
            close_menus(d)
    check(dump.get("ok") and code == 0, "barlister dump", dump)
    check(dump["app"]["pid"] == fx.pid and dump["app"]["name"] == want["app"], "the dump's app", dump["app"])
    check([m["title"] for m in dump["menus"]] == want["menus"], "the menus in order",
          [m["title"] for m in dump["menus"]])
    for path, shortcut, enabled in want["items"]:
        if opened and path[0] != "File":
            continue
        item = find_item(dump, path)
        check(item["shortcut"] == shortcut, f"{path} shortcut", item)
        check(item["enabled"] == enabled, f"{path} enabled", item)
        if path[-1] == "Word Wrap":
            check(item["mark"] == ("✓" if state["checked"] else None), f"{path} mark", item)
    if opened:
        return
    found, _ = d.json("barlister", "find-shortcut", fx.pid, "N", "cmd")
    check(found.get("path") == ["File", "New"], "find-shortcut N cmd", found)
    found, _ = d.json("barlister", "find-shortcut", fx.pid, "f5", "-")
    check(found.get("path") == ["View", "Reload"], "find-shortcut f5", found)
    found, _ = d.json("barlister", "find-shortcut", fx.pid, "n", "cmd+shift")
    check(found.get("ok") and found.get("found") is False, "no item owns cmd+shift+n", found)


def press(d, fx, want, path):
    """barlister press; where closed menus have no items, with the menu open
    first, as the user would have it."""
    if want["closed_menus_empty"]:
        open_menu(d, fx, "menu-" + path[0].lower(), "")
        time.sleep(0.5)
    try:
        r, _ = d.json("barlister", "press", fx.pid, json.dumps(path, ensure_ascii=False))
    finally:
        if want["closed_menus_empty"]:
            if fx.state()["widgets"].get("menu-" + path[0].lower()):
                close_menus(d)
    return r


def case_barlister_press(d, fx, want):
    before = fx.state()
    r = press(d, fx, want, ["File", "New"])
    check(r.get("ok") is True, "press File>New", r)
    time.sleep(0.3)
    after = fx.state()
    # (The GTK 3 fixture names an action by its label, mnemonic included: "_New".)
    check((after["lastAction"].replace("_", ""), after["actionCount"]) == ("New", before["actionCount"] + 1),
          "the fixture ran New once", after)
    r = press(d, fx, want, ["View", "Word Wrap"])
    check(r.get("ok") is True, "press View>Word Wrap", r)
    time.sleep(0.3)
    check(fx.state()["checked"] == (not before["checked"]), "the check item flipped", fx.state()["checked"])
    r = press(d, fx, want, ["File", "Print…"])
    check(r.get("ok") is False, "a disabled item presses nothing", r)


def read_field(d, fx, widget, text, sel):
    fx.focus(widget)
    fx.select(widget, *sel)
    time.sleep(0.3)
    st = fx.state()
    check(st[widget]["text"] == text and [st[widget]["selStart"], st[widget]["selEnd"]] == list(sel),
          f"the fixture's {widget}", st[widget])
    r, code = d.json("fieldwright", "read", "--full")
    check(r.get("ok") and code == 0, "fieldwright read", r)
    check(r["value"] == text and r["valueLength"] == len(graphemes(text)), f"{widget}: value", r)
    check(r["selLoc"] == utf16(text[:sel[0]]) and r["selLen"] == utf16(text[sel[0]:sel[1]]),
          f"{widget}: selection in UTF-16 units", r)
    check(r.get("selText") == text[sel[0]:sel[1]] or sel[0] == sel[1], f"{widget}: selected text", r)
    return r


def case_fieldwright_read(d, fx, want):
    r = read_field(d, fx, "entry", ENTRY_TEXT, (7, 13))  # after the character outside the BMP
    check(r["role"] == "AXTextField", "the entry is a text field", r)
    if want["placeholder"]:
        check(r.get("placeholder") == "Search notes", "the entry's placeholder", r)
    start = VIEW_TEXT.index("text")
    r = read_field(d, fx, "view", VIEW_TEXT, (start, start + 9))
    check(r["role"] in ("AXTextArea", "AXTextField"), "the view's role", r)


def case_fieldwright_setrange(d, fx, want):
    # setrange across the character outside the BMP: the fixture's own
    # selection, in the entry and in the text view (GTK 4.8's text views
    # never answer a selection call: the range must still land at once).
    for widget, text, ranges in (("entry", ENTRY_TEXT, ((6, 2), (9, 3))), ("view", VIEW_TEXT, ((5, 4), (9, 0)))):
        read_field(d, fx, widget, text, (0, 0))
        for loc, length in ranges:
            started = time.time()
            r, _ = d.json("fieldwright", "setrange", loc, length)
            took = time.time() - started
            check(r.get("ok") and r.get("selLoc") == loc and r.get("selLen") == length,
                  f"{widget}: setrange {loc} {length}", r)
            check(took < 3, f"{widget}: setrange {loc} {length} answered in {took:.1f} s")
            time.sleep(0.3)
            st = fx.state()[widget]
            sel = (cp_of_utf16(text, loc), cp_of_utf16(text, loc + length))
            check((st["selStart"], st["selEnd"]) == sel, f"the fixture's {widget} after setrange {loc} {length}", st)


def case_fieldwright_ranges(d, fx, want):
    """A range outside the text is refused with -25201 (setrange, replacesel,
    bounds) and changes nothing; an empty range inside it has a caret's bounds."""
    units = utf16(ENTRY_TEXT)
    read_field(d, fx, "entry", ENTRY_TEXT, (2, 5))
    for loc, length in ((-1, 2), (0, -5), (0, units + 1), (units + 1, 0)):
        r, _ = d.json("fieldwright", "setrange", loc, length)
        check((r.get("ok"), r.get("axErr")) == (False, -25201), f"setrange {loc} {length} refused", r)
        st = fx.state()["entry"]
        check((st["selStart"], st["selEnd"], st["text"]) == (2, 5, ENTRY_TEXT), "the selection kept", st)
    out, code = d.run("fieldwright", "replacesel", units + 1, 0, stdin=b"x")
    check((json.loads(out), code) == ({"ok": False, "error": f"setrange_failed(-25201) app={want['app']}"}, 1),
          "replacesel past the end", out)
    check(fx.state()["entry"]["text"] == ENTRY_TEXT, "nothing written", fx.state()["entry"])
    for loc, length in ((99999, 1), (-1, 1), (0, -1)):
        r, code = d.json("fieldwright", "bounds", loc, length)
        check((r, code) == ({"ok": False, "error": f"bounds_err(-25201) app={want['app']}"}, 1),
              f"bounds {loc} {length}", r)
    first, _ = d.json("fieldwright", "bounds", 0, 1)
    last, _ = d.json("fieldwright", "bounds", units - 1, 1)
    check(first.get("ok") and first["w"] > 0 and first["h"] > 0, "bounds of the first character", first)
    for loc, x in ((0, first["x"]), (units, last["x"] + last["w"])):
        r, _ = d.json("fieldwright", "bounds", loc, 0)
        check((r.get("ok"), r.get("x"), r.get("w"), r.get("h")) == (True, x, 0.0, last["h"]),
              f"the caret's bounds at {loc}", (r, first, last))


def case_fieldwright_write(d, fx, want):
    # guarded-replace over the selection "world" (after the emoji).
    snap = read_field(d, fx, "entry", ENTRY_TEXT, (8, 13))
    new = "Ω𝄞 there"
    req = json.dumps({"snapshot": {k: snap[k] for k in ("identity", "selLoc", "selLen", "value")}, "text": new})
    out, _ = d.run("fieldwright", "guarded-replace", stdin=req.encode())
    r = json.loads(out)
    want = ENTRY_TEXT[:8] + new
    check(r.get("ok") and r.get("valueAfter") == want, "guarded-replace", r)
    time.sleep(0.3)
    check(fx.state()["entry"]["text"] == want, "the fixture's text after guarded-replace", fx.state()["entry"])
    # replacesel at a UTF-16 range.
    fx.set_text("entry", ENTRY_TEXT)
    read_field(d, fx, "entry", ENTRY_TEXT, (0, 0))
    out, _ = d.run("fieldwright", "replacesel", 9, 5, stdin="earth 😀".encode())
    r = json.loads(out)
    want = ENTRY_TEXT[:8] + "earth 😀"
    check(r.get("ok"), "replacesel", r)
    time.sleep(0.3)
    check(fx.state()["entry"]["text"] == want, "the fixture's text after replacesel", fx.state()["entry"])
    fx.set_text("entry", ENTRY_TEXT)


def case_fieldwright_read_keys(d, fx, want):
    """Selections made by the user's keys (backwards, from the end): read as
    the page has them, or where the answer cannot tell (Chromium, the caret
    right after the emoji) not at all, never as another range."""
    fx.set_text("entry", ENTRY_TEXT)
    for presses in (5, 6, 13):
        read_field(d, fx, "entry", ENTRY_TEXT, (len(ENTRY_TEXT), len(ENTRY_TEXT)))
        d.press_keys(*["shift+Left"] * presses)
        start = len(ENTRY_TEXT) - presses
        deadline = time.time() + 3
        while time.time() < deadline and fx.state()["entry"]["selStart"] != start:
            time.sleep(0.1)
        st = fx.state()["entry"]
        check((st["selStart"], st["selEnd"]) == (start, len(ENTRY_TEXT)), f"{presses} Shift+Left on the page", st)
        r, _ = d.json("fieldwright", "read")
        exact = r.get("selLoc") == utf16(ENTRY_TEXT[:start]) and r.get("selLen") == utf16(ENTRY_TEXT[start:])
        check(exact or ("selLoc" not in r and "selLen" not in r), f"{presses} Shift+Left: exact or absent", r)
        check(exact or presses == 6, f"{presses} Shift+Left: read", r)


def case_fieldwright_write_refused(d, fx, want):
    """A field without the means to write text (Chromium's fields have no
    EditableText): every write answers failure and the text stays as it was."""
    snap = read_field(d, fx, "entry", ENTRY_TEXT, (8, 13))
    check(snap["selTextSettable"] is False and snap["valueSettable"] is False, "the text reads as not settable",
          snap)
    req = json.dumps({"snapshot": {k: snap[k] for k in ("identity", "selLoc", "selLen", "value")}, "text": "there"})
    out, _ = d.run("fieldwright", "guarded-replace", stdin=req.encode())
    r = json.loads(out)
    check(r.get("ok") is False and r.get("reason") == "native_write_failed" and r.get("valueAfter") == ENTRY_TEXT,
          "guarded-replace answers a failed write", r)
    out, _ = d.run("fieldwright", "replacesel", 9, 5, stdin="earth".encode())
    r = json.loads(out)
    check(r.get("ok") is False and r.get("writeErr") == -25205 and r.get("valueAfterPrefix") == ENTRY_TEXT,
          "replacesel answers a failed write", r)
    time.sleep(0.3)
    check(fx.state()["entry"]["text"] == ENTRY_TEXT, "the fixture's text is unchanged", fx.state()["entry"])


def case_elementat(d, fx, want):
    f = fx.state()["widgets"]["button-save"]
    e, _ = d.json("fieldwright", "elementat", int(f["x"] + f["w"] / 2), int(f["y"] + f["h"] / 2))
    check(e.get("found") and e.get("role") == "AXButton" and e.get("title") == "Save" and e.get("app") == want["app"],
          "elementat over Save", e)


def wait_all_selected(fx, what):
    """Waits up to 3 s for the whole of the fixture's entry to be selected
    (by a posted Command-A); Failed(what) when it is not."""
    deadline = time.time() + 3
    while time.time() < deadline:
        st = fx.state()["entry"]
        if (st["selStart"], st["selEnd"]) == (0, len(ENTRY_TEXT)):
            return
        time.sleep(0.1)
    raise Failed(f"{what}: {st}")


def case_strokecaster(d, fx, want):
    fx.set_text("entry", ENTRY_TEXT)
    read_field(d, fx, "entry", ENTRY_TEXT, (0, 0))
    role, _ = d.json("strokecaster", "role", fx.pid)
    check(role == {"ok": True, "role": "AXTextField", "valueLength": len(graphemes(ENTRY_TEXT)), "axStatus": 0},
          "strokecaster role", role)
    out, _ = d.json("strokecaster", "post-front", fx.pid, "a", "cmd")
    check(out.get("ok"), "post-front a cmd", out)
    wait_all_selected(fx, "Command-A (Control+A) selected all of the entry")


def case_pagereader(d, fx, want):
    url = want["url"]
    deadline = time.time() + 20
    while time.time() < deadline:
        info, _ = d.json("pagereader", "info")
        if info.get("pageUrl"):
            break
        time.sleep(0.5)
    check(info.get("ok") and info.get("pid") == fx.pid, "pagereader info: the app", info)
    check(info.get("pageUrl") == url, "pagereader info: the page URL (Chromium's URI attribute)", info)
    if want.get("axDocument"):
        check(info.get("axDocument") == url, "pagereader info: the window's document", info)
    text, _ = d.json("pagereader", "text")
    check(text.get("ok") and text.get("landmark") == "main", "pagereader text: the main landmark", text)
    t = text["text"]
    check("Main first paragraph with a help link inside it." in t, "the paragraph with its link spelled out once", t)
    check("\ufffc" not in t and "Footer text" not in t, "only the main landmark, no object characters", t)


def case_elementat_paragraph(d, fx, want):
    """Over a paragraph with a link in it: the text under the point (Chromium
    answers the text run; the paragraph itself would read with the link's
    text in place), never the paragraph's text with a child's in the link's
    place."""
    sentence = "Main first paragraph with a help link inside it."
    f = fx.state()["widgets"]["para"]
    e, _ = d.json("fieldwright", "elementat", int(f["x"] + 40), int(f["y"] + f["h"] / 2))
    check(e.get("found") and e.get("role") == "AXStaticText", "elementat over the paragraph: static text", e)
    check(e.get("value", "").startswith("Main first") and e["value"] in sentence,
          "the text under the point, from the sentence as the page shows it", e)


def case_elementat_menu(d, fx, want):
    """A point over an open menu (Qt's pop-up is an override-redirect window
    above the application's own) answers the menu item there."""
    open_menu(d, fx, "menu-file", "item-new")
    try:
        w = fx.state()["widgets"]
        for item, title in (("item-new", "New"), ("item-saveas", "Save As…")):
            f = w[item]
            check(f["mapped"], f"the open menu shows {title}", f)
            e, _ = d.json("fieldwright", "elementat", int(f["x"] + f["w"] / 2), int(f["y"] + f["h"] / 2))
            check(e.get("found") and e.get("role") == "AXMenuItem" and e.get("title") == title and
                  e.get("app") == want["app"], f"elementat over the open menu's {title}", e)
    finally:
        close_menus(d)


def case_elementat_textarea(d, fx, want):
    """The point uitree gives for the text area (its centre) answers the
    text area, not the viewport the toolkit keeps inside it (Qt's)."""
    st = fx.state()
    for name, role in (("view", "AXTextArea"), ("entry", "AXTextField")):
        f = st["widgets"][name]
        e, _ = d.json("fieldwright", "elementat", int(f["x"] + f["w"] / 2), int(f["y"] + f["h"] / 2))
        check(e.get("found") and e.get("role") == role and e.get("app") == want["app"] and
              e.get("value") == st[name]["text"][:80], f"elementat at the centre of the {name}", e)


def case_elementat_topmost(d, fx, want):
    """A window raised above the front application's (not activated): the
    element at a point over it is that window's, not the front one's."""
    other = BusFixture(d, "org.deskhand.Fixture4", d.launch(
        "gtk4-above", "/usr/bin/python3", os.path.join(KITS, "gtk4_fixture.py"), "--name", "org.deskhand.Fixture4",
        "--title", "Above"))
    activate(d, other.pid)
    activate(d, fx.pid)
    wins = d.windows_of(other.pid)
    check(wins, "the second fixture's window")
    d.tool("xdotool", "windowraise", str(int(wins[0], 16)))
    time.sleep(0.5)
    front, _ = d.json("strokecaster", "front")
    check(front.get("pid") == fx.pid, "the first fixture still in front", front)
    f = other.state()["widgets"]["button-save"]
    e, _ = d.json("fieldwright", "elementat", int(f["x"] + f["w"] / 2), int(f["y"] + f["h"] / 2))
    check(e.get("found") and e.get("app") == "deskhand-gtk4-fixture" and e.get("role") == "AXButton" and
          e.get("title") == "Save", "elementat over the raised window answers its Save button", e)


# ---------------------------------------------------------------------------
# A GTK 3 editor's shape (toolkits/gtk3_tabs_fixture.py): the application's
# menu model and a second, packed menu bar; the text view in a notebook.


def case_uitree_menubars(d, fx, want):
    """Both menu bars' entries are controls on screen: uitree lists each once
    where the fixture draws it; barlister reads the application's bar only."""
    w = fx.state()["widgets"]
    out, code = d.run("uitree")
    lines = out.splitlines()
    check(code == 0 and lines[:1] == ["APP|" + want["app"]], "uitree's APP line", lines[:3])
    for label in ("File", "Edit", "Tools"):
        found = [l for l in lines if l.startswith(f"MenuBarItem|{label}|")]
        check(len(found) == 1, f"uitree lists MenuBarItem|{label} once", lines)
        if label == "Tools":
            check(inside(centre(found[0]), w["tools-tools"]), f"Tools where the fixture has it ({w['tools-tools']})",
                  found)
    dump, code = d.json("barlister", "dump", "front")
    check(dump.get("ok") and [m["title"] for m in dump["menus"]] == want["menus"],
          "barlister reads the application's menu bar", dump)
    check(find_item(dump, ["File", "New"])["shortcut"] == {"key": "n", "modifiers": ["cmd"]}, "File>New's shortcut",
          dump)


def case_elementat_notebook(d, fx, want):
    """Over the text on a notebook's page: the text area, not the notebook;
    over a tab: the tab."""
    fx.set_text("view", VIEW_TEXT)
    w = fx.state()["widgets"]
    for x, y in ((w["view"]["x"] + w["view"]["w"] // 2, w["view"]["y"] + w["view"]["h"] // 2),
                 (w["view"]["x"] + 5, w["view"]["y"] + 5)):
        e, _ = d.json("fieldwright", "elementat", x, y)
        check(e.get("found") and e.get("role") == "AXTextArea" and e.get("value") == VIEW_TEXT,
              f"elementat ({x},{y}) over the notebook's text view", e)
    nb = w["notebook"]
    e, _ = d.json("fieldwright", "elementat", nb["x"] + 30, w["view"]["y"] - 15)
    check(e.get("found") and e.get("role") == "AXTabButton" and e.get("title") == "notes.txt",
          "elementat over the first tab", e)


# ---------------------------------------------------------------------------
# GTK 4 with client-side decorations (gtk4_fixture.py --headerbar).


def case_uitree_centres(d, fx, want):
    """The window draws a border inside its X window: uitree's centres are
    where the fixture draws its buttons (within a pixel), and the element at
    each centre is that button."""
    st = fx.state()
    wins = d.windows_of(fx.pid)
    check(wins, "the fixture's X window")
    geo = d.tool("xwininfo", "-id", wins[0])
    xwin = tuple(int(re.search(rf"Absolute upper-left {a}:\s+(-?\d+)", geo).group(1)) for a in "XY")
    border = (st["windowOrigin"][0] - xwin[0], st["windowOrigin"][1] - xwin[1])
    check(border[0] > 0 and border[1] > 0, "the fixture draws inside its X window (client-side decorations)",
          (st["windowOrigin"], xwin))
    out, code = d.run("uitree")
    lines = out.splitlines()
    check(code == 0, "uitree", out)
    for role, label, name in (("Button", "Open", "button-open"), ("Button", "Save", "button-save"),
                              ("Button", "Cancel", "button-cancel")):
        found = [l for l in lines if l.startswith(f"{role}|{label}|")]
        check(len(found) == 1, f"uitree lists {role}|{label} once", lines)
        f = st["widgets"][name]
        (x, y), drawn = centre(found[0]), (f["x"] + f["w"] / 2, f["y"] + f["h"] / 2)
        check(abs(x - drawn[0]) <= 1 and abs(y - drawn[1]) <= 1,
              f"{label}'s centre where the fixture draws it ({drawn}; border {border})", found)
        e, _ = d.json("fieldwright", "elementat", int(x), int(y))
        check(e.get("found") and e.get("role") == "AXButton" and e.get("title") == label,
              f"elementat at uitree's centre of {label}", e)
    print(f"  border inside the X window: {border}")


# ---------------------------------------------------------------------------
# WebKitGTK (toolkits/webkit_fixture.py): the page in WebKit's web process,
# shown in the window of another.


def case_uitree_web(d, fx, want):
    """The page's controls are listed with the window's, and the element at
    each one's centre is that control (the web process answers for its part
    of the window)."""
    out, code = d.run("uitree")
    lines = out.splitlines()
    check(code == 0 and lines[:1] == ["APP|" + want["app"]], "uitree's APP line", lines[:3])
    for role, label, ax in (("Link", "help link", "AXLink"), ("Button", "Save", "AXButton"),
                            ("Button", "Cancel", "AXButton"), ("TextField", "Entry", "AXTextField")):
        found = [l for l in lines if l.startswith(f"{role}|{label}|")]
        check(len(found) == 1, f"uitree lists {role}|{label} once", lines)
        x, y = centre(found[0])
        e, _ = d.json("fieldwright", "elementat", int(x), int(y))
        check(e.get("found") and e.get("role") == ax and e.get("title") == label and e.get("app") == want["app"],
              f"elementat at uitree's centre of {label}", e)


CASES = {"uitree": case_uitree, "barlister": case_barlister, "barlister_press": case_barlister_press,
         "fieldwright_read": case_fieldwright_read, "fieldwright_setrange": case_fieldwright_setrange,
         "fieldwright_write": case_fieldwright_write, "fieldwright_ranges": case_fieldwright_ranges,
         "elementat": case_elementat, "elementat_menu": case_elementat_menu,
         "elementat_textarea": case_elementat_textarea, "strokecaster": case_strokecaster}
WEB_CASES = {"pagereader": case_pagereader, "elementat_paragraph": case_elementat_paragraph,
             "fieldwright_read_keys": case_fieldwright_read_keys,
             "fieldwright_write_refused": case_fieldwright_write_refused}


# ---------------------------------------------------------------------------
# The groups


def start_gtk4(d):
    pid = d.launch("gtk4", "/usr/bin/python3", os.path.join(KITS, "gtk4_fixture.py"), "--entry", ENTRY_TEXT,
                   "--text", VIEW_TEXT)
    return BusFixture(d, "org.deskhand.Fixture", pid), dict(EXPECTED["gtk4"]), CASES


def start_qt(d, version):
    pid = d.launch(f"qt{version}", "/usr/bin/python3", os.path.join(KITS, "qt5_fixture.py"), "--entry", ENTRY_TEXT,
                   "--text", VIEW_TEXT, "--qt", str(version))
    # Last: it leaves a second application's window above the fixture.
    return BusFixture(d, "org.deskhand.Fixture", pid), dict(EXPECTED["qt5"]), {
        **CASES, "elementat_topmost": case_elementat_topmost}


def start_qt5(d):
    return start_qt(d, 5)


def start_qt6(d):
    return start_qt(d, 6)


def start_chromium(d):
    server = PageServer(os.path.join(KITS, "web"))
    d.closers.append(server.close)
    url = server.url("index.html?" + urllib.parse.urlencode({"entry": ENTRY_TEXT, "text": VIEW_TEXT}))
    profile = os.path.join(d.env["HOME"], "chromium-profile")
    # A real X window (not headless), with its accessibility tree built from
    # the start; no sandbox (root in a container), no GPU, no network of its
    # own; its passwords in the profile, never in a keyring (a keyring
    # daemon's prompt would hold the first page).
    pid = d.launch("chromium", "chromium", "--force-renderer-accessibility", "--no-sandbox", "--disable-gpu",
                   "--password-store=basic",
                   "--disable-quic", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, url)
    fx = WebFixture(server, pid)
    check(fx.wait(lambda s: "widgets" in s, 30) is not None, "the page reported itself")
    want = dict(EXPECTED["chromium"], url=url)
    return fx, want, {**CASES, **WEB_CASES}


def start_gtk3tabs(d):
    pid = d.launch("gtk3tabs", "/usr/bin/python3", os.path.join(KITS, "gtk3_tabs_fixture.py"), "--entry",
                   ENTRY_TEXT, "--text", VIEW_TEXT)
    return BusFixture(d, "org.deskhand.Fixture", pid), dict(EXPECTED["gtk3tabs"]), {
        "uitree_menubars": case_uitree_menubars, "elementat_notebook": case_elementat_notebook,
        "fieldwright_read": case_fieldwright_read}


def start_gtk4csd(d):
    pid = d.launch("gtk4csd", "/usr/bin/python3", os.path.join(KITS, "gtk4_fixture.py"), "--entry", ENTRY_TEXT,
                   "--text", VIEW_TEXT, "--headerbar")
    return BusFixture(d, "org.deskhand.Fixture", pid), dict(EXPECTED["gtk4"]), {
        "uitree_centres": case_uitree_centres, "uitree": case_uitree, "elementat": case_elementat}


def start_webkit(d):
    server = PageServer(os.path.join(KITS, "web"))
    d.closers.append(server.close)
    url = server.url("index.html?" + urllib.parse.urlencode({"entry": ENTRY_TEXT, "text": VIEW_TEXT}))
    pid = d.launch("webkit", "/usr/bin/python3", os.path.join(KITS, "webkit_fixture.py"), url)
    fx = WebFixture(server, pid)
    check(fx.wait(lambda s: "widgets" in s, 30) is not None, "the page reported itself")
    return fx, dict(EXPECTED["webkit"], url=url), {"pagereader": case_pagereader, "uitree_web": case_uitree_web}


GROUPS = {"gtk4": start_gtk4, "qt5": start_qt5, "qt6": start_qt6, "chromium": start_chromium,
          "gtk3tabs": start_gtk3tabs, "gtk4csd": start_gtk4csd, "webkit": start_webkit}


def activate(d, pid):
    """Brings the process's window to the front once the window manager
    lists it (a frame can show before it is managed)."""
    deadline = time.time() + 10
    while not d.windows_of(pid) and time.time() < deadline:
        time.sleep(0.2)
    d.activate(pid)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in GROUPS:
        sys.exit("usage: cases_toolkits.py %s BIN_DIR [CASE...]" % "|".join(GROUPS))
    group, bin_dir, chosen = sys.argv[1], sys.argv[2], sys.argv[3:]
    d = Desktop(bin_dir)
    failures = ran = 0
    try:
        d.start()
        fx, want, table = GROUPS[group](d)
        activate(d, fx.pid)
        unknown = [c for c in chosen if c not in table]
        check(not unknown, "known cases", unknown)
        for name, case in table.items():
            if chosen and name not in chosen:
                continue
            activate(d, fx.pid)
            ran += 1
            failures += not run_case(f"{group}:{name}", lambda: case(d, fx, want))
    finally:
        d.stop()
    print(f"{ran - failures} passed, {failures} failed")
    sys.exit(1 if failures or not ran else 0)


if __name__ == "__main__":
    main()
