#!/usr/bin/python3
"""The linux backend's programs on a real, headless desktop.

    cases.py GROUP BIN_DIR FIXTURE

GROUP is "fixture" (the project's GTK3 fixture and gtk3-widget-factory),
"firefox" (Firefox ESR on a local page, with the fixture beside it) or
"cost" (300 runs against the fixture, which must leave its cost per message
as it was). The
desktop comes from desktop.sh and is stopped whatever happens; a run that
cannot start Xvfb exits 77 (skipped). Expected values come from what the
fixture reports of itself over the session bus, not from AT-SPI2.

Runs with Debian's /usr/bin/python3 (python3-gi).
"""
import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import time

from harness import (GRAPHEME_TABLE, PAGE_PARTS, Desktop, Failed, PageServer, check, graphemes, run_case,
                     settled_page_text, utf16)

HERE = os.path.dirname(os.path.abspath(__file__))

# The fixture's texts: a character outside the BMP and a combining mark in each.
ENTRY_TEXT = "hello \U0001F600 world"
VIEW_TEXT = "cafe\u0301 \U0001F600 text\nsecond line \U0001F431 here"


def centre_line(role, label, f):
    cx, cy = int(f["x"] + f["w"] / 2), int(f["y"] + f["h"] / 2)
    return f"{role}|{label}|{cx},{cy}|{f['w']}x{f['h']}"


# ---------------------------------------------------------------------------
# The fixture group


def case_uitree(d, fx):
    state = d.fixture("State")
    w = state["widgets"]
    out, code = d.run("uitree")
    lines = out.splitlines()
    check(code == 0 and lines[0] == "APP|deskhand-fixture", "uitree's APP line", lines[:1])
    expected = [
        centre_line("MenuBarItem", "File", w["menu-file"]),
        centre_line("MenuBarItem", "Edit", w["menu-edit"]),
        centre_line("MenuBarItem", "View", w["menu-view"]),
        centre_line("TextField", ENTRY_TEXT, w["entry"]),
        centre_line("Button", "Save", w["button-save"]),
        centre_line("Button", "Cancel", w["button-cancel"]),
        centre_line("CheckBox", "Remember me", w["check-remember"]),
    ]
    for line in expected:
        check(lines.count(line) == 1, f"uitree lists {line} once", lines)
    # The text view's label is its text, cut to 40 characters, line feed as a space.
    area = [l for l in lines if l.startswith("TextArea|")]
    label = "".join(graphemes(VIEW_TEXT.replace("\n", " "))[:40])
    check(area == [centre_line("TextArea", label, w["view"])], "one TextArea line with the view's text", area)
    check(all(len(l.split("|")) == 4 for l in lines[1:]), "four fields per element line", lines)
    # Menu items of closed menus have no geometry; an open menu's items do.
    check(not any(l.startswith("MenuItem|") for l in lines), "no item of a closed menu", lines)

    with file_menu_open(d) as w:
        lines = d.run("uitree")[0].splitlines()
        for item, label in [("item-new", "New"), ("item-saveas", "Save As…"), ("item-quit", "Quit"),
                            ("item-print", "Print…")]:
            line = centre_line("MenuItem", label, w[item])
            check(line in lines, f"uitree lists the open menu's {line}", lines)

    out, code = d.run("uitree", "--front")
    check(out == "deskhand-fixture\n" and code == 0, "uitree --front", out)
    out, _ = d.run("uitree", "--running")
    check("deskhand-fixture" in out.splitlines(), "uitree --running names the fixture", out)


def find_item(dump, path):
    for menu in dump["menus"]:
        for item in menu["items"]:
            if item["path"] == path:
                return item
    raise Failed(f"no item {path} in the dump")


def case_barlister(d, fx):
    state = d.fixture("State")
    dump, code = d.json("barlister", "dump", "front")
    check(dump["ok"] and code == 0, "barlister dump", dump)
    check(dump["app"] == {"name": "deskhand-fixture", "bundleId": None, "pid": fx}, "the dump's app", dump["app"])
    check([m["title"] for m in dump["menus"]] == ["File", "Edit", "View"], "the menus in order",
          [m["title"] for m in dump["menus"]])
    check([m["index"] for m in dump["menus"]] == [1, 2, 3], "menu positions after the system menu", dump["menus"])
    table = [
        (["File", "New"], {"key": "n", "modifiers": ["cmd"]}, True, None),
        (["File", "Save As…"], {"key": "s", "modifiers": ["cmd", "shift"]}, True, None),
        (["File", "Print…"], None, False, None),  # disabled: GTK drops its action, and with it the key
        (["Edit", "Preferences"], {"key": ",", "modifiers": ["cmd"]}, True, None),
        (["Edit", "Rename"], {"key": "f2", "modifiers": []}, True, None),
        (["View", "Reload"], {"key": "f5", "modifiers": []}, True, None),
        (["View", "Word Wrap"], None, True, "✓" if state["checked"] else None),
        (["View", "Small"], None, True, "✓" if state["radio"] == "small" else None),
        (["View", "Large"], None, True, "✓" if state["radio"] == "large" else None),
        (["File", "Export", "As PDF"], None, True, None),
    ]
    for path, shortcut, enabled, mark in table:
        item = find_item(dump, path)
        check(item["shortcut"] == shortcut, f"{path} shortcut", item)
        check(item["enabled"] == enabled, f"{path} enabled", item)
        check(item["mark"] == mark, f"{path} mark", item)
        check(not item["dynamic"], f"{path} not dynamic", item)
    recent = find_item(dump, ["File", "Open Recent"])
    check(recent["hasSubmenu"] and not recent["dynamic"], "Open Recent listed with its submenu", recent)
    blanked = [i for m in dump["menus"] for i in m["items"] if i["path"][:2] == ["File", "Open Recent"]
               and len(i["path"]) == 3]
    check(len(blanked) == 2 and all(i["dynamic"] and i["title"] == "" and i["path"][2] == "" for i in blanked),
          "the recent files blanked", blanked)
    check(not any("report.txt" in json.dumps(m) for m in dump["menus"]), "no recent file name in the dump")
    check(dump["itemCount"] == sum(len(m["items"]) for m in dump["menus"]), "itemCount", dump["itemCount"])

    found, _ = d.json("barlister", "find-shortcut", fx, "N", "cmd")
    check(found == {**found, "ok": True, "found": True, "path": ["File", "New"], "title": "New", "enabled": True},
          "find-shortcut N cmd", found)
    found, _ = d.json("barlister", "find-shortcut", fx, "f5", "-")
    check(found.get("path") == ["View", "Reload"], "find-shortcut f5 without modifiers", found)
    found, _ = d.json("barlister", "find-shortcut", fx, "n", "cmd+shift")
    check(found["ok"] and found["found"] is False, "no item owns cmd+shift+n", found)


def read_checks(d, fx, widget, text, sel):
    """Focuses a widget, selects `sel` (code points) and checks read --full."""
    d.fixture("Focus", widget)
    d.fixture("Select", widget, sel[0], sel[1], 0)
    time.sleep(0.3)
    state = d.fixture("State")
    check(state[widget]["text"] == text, f"the fixture's {widget} text", state[widget])
    check([state[widget]["selStart"], state[widget]["selEnd"]] == list(sel), f"the fixture's {widget} selection",
          state[widget])
    r, code = d.json("fieldwright", "read", "--full")
    check(r["ok"] and code == 0, "fieldwright read", r)
    role = "AXTextField" if widget == "entry" else "AXTextArea"
    f = state["widgets"][widget]
    check(r["role"] == role and r["focusSource"] == "application", f"{widget}: role and source", r)
    check(r["value"] == text and r["valueLength"] == len(graphemes(text)), f"{widget}: value", r)
    check(r["selLoc"] == utf16(text[:sel[0]]) and r["selLen"] == utf16(text[sel[0]:sel[1]]),
          f"{widget}: selection in UTF-16 units", r)
    check(r.get("selText") == text[sel[0]:sel[1]], f"{widget}: selected text", r)
    identity = f"{fx}|{role}||{float(f['x'])},{float(f['y'])}|{float(f['w'])},{float(f['h'])}|{state['title']}"
    check(r["identity"] == identity, f"{widget}: identity {identity}", r["identity"])
    check(r["parentRoles"][-2:] == ["AXWindow", "AXApplication"] and r["parentRolesKnown"], f"{widget}: ancestry",
          r["parentRoles"])
    return r, state


def case_fieldwright(d, fx):
    # In the entry, a selection that starts after the character outside the BMP.
    r, state = read_checks(d, fx, "entry", ENTRY_TEXT, (7, 13))
    check(r.get("placeholder") == "Search notes", "the entry's placeholder", r)
    # Bounds of the selected range lie inside the entry.
    b, _ = d.json("fieldwright", "bounds", r["selLoc"], r["selLen"])
    f = state["widgets"]["entry"]
    check(b["ok"] and f["x"] <= b["x"] and b["x"] + b["w"] <= f["x"] + f["w"] and f["y"] <= b["y"] <= f["y"] + f["h"]
          and b["w"] > 0, "bounds of the selection inside the entry", (b, f))

    # In the text view: a combining mark, then a character outside the BMP before the selection.
    start = VIEW_TEXT.index("text")
    r, _ = read_checks(d, fx, "view", VIEW_TEXT, (start, start + 9))
    check("placeholder" not in r, "no placeholder on the text view", r)
    # A caret: selLen 0 and no selText.
    end = len(VIEW_TEXT)
    d.fixture("Select", "view", end, end, 0)
    time.sleep(0.2)
    r, _ = d.json("fieldwright", "read")
    check(r["selLoc"] == utf16(VIEW_TEXT) and r["selLen"] == 0 and "selText" not in r, "caret at the end", r)

    s, _ = d.json("fieldwright", "screeninfo")
    check(s == {"ok": True, "pointWidth": 1280.0, "pointHeight": 800.0, "scale": 1.0}, "screeninfo", s)
    f = d.fixture("State")["widgets"]["button-save"]
    e, _ = d.json("fieldwright", "elementat", f["x"] + f["w"] // 2, f["y"] + f["h"] // 2)
    check(e["found"] and e["role"] == "AXButton" and e["title"] == "Save" and e["app"] == "deskhand-fixture",
          "elementat over Save", e)
    check(e["frame"] == {"x": float(f["x"]), "y": float(f["y"]), "w": float(f["w"]), "h": float(f["h"])},
          "elementat's frame is the button's", e["frame"])
    # The element at a point is the topmost window's there, whichever
    # application is in front: a point outside every window has none.
    x, y = free_point(d)
    e, _ = d.json("fieldwright", "elementat", x, y)
    check(e["ok"] and not e["found"], f"elementat outside every window ({x},{y})", e)


def case_elementat_menu(d, fx):
    """A point over an open menu (GTK's pop-up is an override-redirect
    window above the application's own) answers the menu item there; the
    menu's entry in the menu bar stays the entry."""
    with file_menu_open(d) as w:
        for name, role, title in (("item-new", "AXMenuItem", "New"), ("item-saveas", "AXMenuItem", "Save As…"),
                                  ("menu-file", "AXMenuBarItem", "File")):
            g = w[name]
            e, _ = d.json("fieldwright", "elementat", g["x"] + g["w"] // 2, g["y"] + g["h"] // 2)
            check(e.get("found") and (e.get("role"), e.get("title"), e.get("app")) == (role, title, "deskhand-fixture"),
                  f"elementat over {title} with the menu open", e)


@contextlib.contextmanager
def file_menu_open(d):
    """The fixture's File menu opened by a click on its entry, closed with Escape after;
    yields the fixture's widgets as they are with the menu open."""
    f = d.fixture("State")["widgets"]["menu-file"]
    d.tool("xdotool", "mousemove", str(f["x"] + f["w"] // 2), str(f["y"] + f["h"] // 2), "click", "1")
    try:
        deadline = time.time() + 5
        while time.time() < deadline and not d.fixture("State")["widgets"]["item-new"]["mapped"]:
            time.sleep(0.1)
        yield d.fixture("State")["widgets"]
    finally:
        d.press_keys("Escape")
        time.sleep(0.3)


def free_point(d):
    """A point of the screen outside every managed window and its frame."""
    rects = []
    for w in re.findall(r"0x[0-9a-f]+", d.tool("xprop", "-root", "_NET_CLIENT_LIST")):
        info = d.tool("xwininfo", "-id", w)
        get = lambda k: int(re.search(k + r":\s+(-?\d+)", info).group(1))
        rects.append((get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")))
    margin = 40  # the window manager's frame around each
    for y in range(795, 5, -10):
        for x in range(1275, 5, -10):
            if all(not (rx - margin <= x < rx + rw + margin and ry - margin <= y < ry + rh + margin)
                   for rx, ry, rw, rh in rects):
                return x, y
    raise Failed(f"no point of the screen outside every window: {rects}")


def case_strokecaster(d, fx):
    front, _ = d.json("strokecaster", "front")
    check(front == {"ok": True, "name": "deskhand-fixture", "bundleId": None, "pid": fx}, "front", front)
    found, _ = d.json("strokecaster", "resolve", "Deskhand-Fix")
    check(found.get("pid") == fx, "resolve by name", found)
    missing, _ = d.json("strokecaster", "resolve", "no such application")
    check(missing == {"ok": False, "reason": "not_running"}, "resolve of an unknown name", missing)
    d.fixture("Focus", "entry")
    time.sleep(0.2)
    role, _ = d.json("strokecaster", "role", fx)
    check(role == {"ok": True, "role": "AXTextField", "valueLength": len(graphemes(ENTRY_TEXT)), "axStatus": 0}, "role", role)


def case_widget_factory(d, wf):
    d.activate(wf)
    front, _ = d.json("strokecaster", "front")
    check(front == {"ok": True, "name": "gtk3-widget-factory", "bundleId": "org.gtk.WidgetFactory", "pid": wf},
          "front: the bundle identifier from _GTK_APPLICATION_ID", front)
    out, _ = d.run("uitree")
    lines = out.splitlines()
    check(lines[0] == "APP|gtk3-widget-factory", "APP line", lines[:1])
    roles = {l.split("|")[0] for l in lines[1:]}
    for role in ["Button", "CheckBox", "RadioButton", "TextField", "PopUpButton", "Incrementor", "Slider",
                 "TabButton", "TextArea"]:
        check(role in roles, f"uitree on gtk3-widget-factory lists a {role}", sorted(roles))
    check(any(l.startswith("RadioButton|Page 1|") for l in lines), "the header bar's page switcher", lines)
    check(len(lines) - 1 <= 90, "within the budget", len(lines))
    # Its menus are header-bar popovers, not a menu bar.
    dump, _ = d.json("barlister", "dump", "front")
    check(dump["ok"] is False and dump["reason"] == "no_menu_bar" and dump["app"]["pid"] == wf,
          "gtk3-widget-factory has no menu bar", dump)


def set_enabled(d, on):
    from gi.repository import GLib
    d.bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                    GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", on))), None, 0, 5000,
                    None)


def case_statuses(d, fx, wf):
    # Accessibility switched off for the session: not trusted, and -25211 on every read.
    d.activate(fx)
    set_enabled(d, False)
    try:
        dump, _ = d.json("barlister", "dump", "front")
        check(dump == {"ok": False, "reason": "accessibility_not_trusted"}, "barlister without accessibility", dump)
        out, code = d.run("uitree")
        # The name comes from the window's class when the registry cannot be asked.
        check(out == "APP|Deskhand-fixture\n" and code == 0, "uitree without accessibility: only the APP line", out)
        role, _ = d.json("strokecaster", "role", fx)
        check(role == {"ok": True, "role": None, "valueLength": None, "axStatus": -25211},
              "role without accessibility", role)
    finally:
        set_enabled(d, True)
    # An application that does not answer costs the timeout a program asks for, and no more.
    d.activate(wf)
    os.kill(wf, 19)  # SIGSTOP
    try:
        t0 = time.time()
        dump, _ = d.json("barlister", "dump", "front")
        took = time.time() - t0
        check(dump["ok"] is False and dump["reason"] == "no_menu_bar" and dump["ms"] < 1500 and took < 2,
              "barlister on a hung application, bounded by its 0.25 s timeout", (dump, took))
        found, _ = d.json("barlister", "find-shortcut", wf, "q", "cmd")
        check(found == {"ok": False, "reason": "no_menu_bar"}, "find-shortcut on a hung application", found)
        t0 = time.time()
        role, _ = d.json("strokecaster", "role", wf)
        took = time.time() - t0
        check(role["axStatus"] == -25204 and 5 < took < 10,
              "role on a hung application: -25204 after the default 6 s timeout", (role, took))
    finally:
        os.kill(wf, 18)  # SIGCONT


def case_grapheme_table(d, fx):
    """The programs count what the harness's graphemes() counts, on the
    strings where simpler rules part ways (harness.GRAPHEME_TABLE)."""
    d.activate(fx)
    try:
        for text, count in GRAPHEME_TABLE:
            check(len(graphemes(text)) == count, f"graphemes({text!r}) has {count}", graphemes(text))
            d.fixture("SetText", "view", text, 0)
            d.fixture("Focus", "view")
            deadline = time.time() + 5
            while d.fixture("State")["view"]["text"] != text and time.time() < deadline:
                time.sleep(0.05)
            r, _ = d.json("fieldwright", "read")
            check(r.get("value") == text and r.get("valueLength") == count, f"fieldwright's count of {text!r}", r)
            role, _ = d.json("strokecaster", "role", fx)
            check(role.get("valueLength") == count, f"strokecaster role's count of {text!r}", role)
    finally:
        d.fixture("SetText", "view", VIEW_TEXT, 0)


def group_fixture(d):
    fx = d.launch("fixture", FIXTURE, "--entry", ENTRY_TEXT, "--text", VIEW_TEXT)
    wf = d.launch("widget-factory", "gtk3-widget-factory")
    d.activate(fx)
    return [("uitree", lambda: case_uitree(d, fx)), ("barlister", lambda: case_barlister(d, fx)),
            ("fieldwright", lambda: case_fieldwright(d, fx)), ("strokecaster", lambda: case_strokecaster(d, fx)),
            ("elementat-menu", lambda: case_elementat_menu(d, fx)),
            ("gtk3-widget-factory", lambda: case_widget_factory(d, wf)),
            ("statuses", lambda: case_statuses(d, fx, wf)),
            ("grapheme table", lambda: case_grapheme_table(d, fx))]


# ---------------------------------------------------------------------------
# The firefox group


def case_firefox(d, ff, fx, url):
    d.activate(ff)
    d.wait_page()
    out, _ = d.run("uitree", "--front")
    check(out == "Firefox\n", "uitree --front names Firefox", out)
    out, _ = d.run("uitree", "--running")
    check({"Firefox", "deskhand-fixture"} <= set(out.splitlines()), "uitree --running", out)
    info, _ = d.json("pagereader", "info")
    check(info["ok"] and info["app"] == "Firefox" and info["pid"] == ff, "pagereader info: the app", info)
    check(info.get("pageUrl") == url and info.get("axDocument") == url, "pagereader info: the page URL", info)
    check(info.get("windowTitle", "").startswith("Deskhand Test Page"), "pagereader info: the window title", info)
    t0 = time.time()
    text, _ = d.json("pagereader", "text")
    took = time.time() - t0
    if (text.get("error") == "no_web_area" or text.get("landmark") == "none") and took > 2:
        # The searches have their own deadlines (1.2 s for the web area,
        # 0.8 s for the landmark); on a machine too loaded to meet them, look
        # once more before judging.
        print(f"note: pagereader text took {took:.1f} s and answered {text}; once more")
        text, _ = d.json("pagereader", "text")
    parts = PAGE_PARTS
    text = settled_page_text(text, lambda: d.json("pagereader", "text")[0])
    check(text["ok"] and text["landmark"] == "main" and text["urlMatched"], "pagereader text: the main landmark", text)
    t = text["text"]
    for part in parts:
        check(part in t, f"the visible text holds {part!r}", t)
    check("Footer text" not in t and "\ufffc" not in t and "\ufeff" not in t,
          "only the main landmark's text, links spelled out", t)
    check(text["chars"] == len(t), "chars", text)
    text, _ = d.json("pagereader", "text", "no-such-page")
    check(text["ok"] and text["urlMatched"] is False, "a filter no URL holds", text)


def case_firefox_hidden_menu_bar(d, ff):
    """Firefox keeps its menu bar in the tree while it is hidden (VISIBLE,
    not SHOWING; the tab strip is where it would be): uitree lists none of
    its entries, and the page's controls are still listed."""
    d.activate(ff)
    d.wait_page()
    out, code = d.run("uitree")
    lines = out.splitlines()
    check(code == 0 and lines[:1] == ["APP|Firefox"], "uitree's APP line", lines[:2])
    check(not [l for l in lines if l.startswith("MenuBarItem|")], "no entry of the hidden menu bar", lines)
    check(len(lines) > 1, "Firefox's controls listed", lines)


def group_firefox(d):
    # The page over HTTP on the loopback interface: the page URL a reader
    # reports is an http one.
    server = PageServer(os.path.join(HERE, "page"))
    d.closers.append(server.close)
    url = server.url("index.html")
    profile = os.path.join(d.env["HOME"], "firefox-profile")
    os.makedirs(profile)
    # No first-run pages, no default-browser question, no session restore.
    shutil.copy(os.path.join(HERE, "firefox-user.js"), os.path.join(profile, "user.js"))
    fx = d.launch("fixture", FIXTURE, "--entry", ENTRY_TEXT)
    ff = d.launch("firefox", "firefox-esr", "--no-remote", "--new-instance", "--profile", profile, url)
    return [("firefox", lambda: case_firefox(d, ff, fx, url)),
            ("firefox_hidden_menu_bar", lambda: case_firefox_hidden_menu_bar(d, ff))]


# ---------------------------------------------------------------------------
# The cost group: programs leave nothing behind in the applications they read


class PingMeter:
    """The fixture's CPU time per message: a batch of Pings to it on the
    accessibility bus, timed by the fixture's own CPU clock (schedstat of all
    its threads), the best of a few batches."""

    def __init__(self, d, pid):
        from gi.repository import Gio
        self.pid = pid
        a11y = Gio.DBusConnection.new_for_address_sync(
            d.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None).call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None, 0,
                                  5000, None).unpack()[0]
        self.bus = Gio.DBusConnection.new_for_address_sync(
            a11y, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        names = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "ListNames", None, None, 0, 5000, None).unpack()[0]
        self.name = None
        for n in names:
            if not n.startswith(":"):
                continue
            try:
                p = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", GLib_variant("(s)", (n,)), None, 0, 5000,
                                       None).unpack()[0]
            except Exception:
                continue
            if p == pid:
                self.name = n
        check(self.name, "the fixture's name on the accessibility bus")

    def cpu_ns(self):
        total = 0
        for t in os.listdir(f"/proc/{self.pid}/task"):
            with open(f"/proc/{self.pid}/task/{t}/schedstat") as f:
                total += int(f.read().split()[0])
        return total

    def per_ping_us(self, pings=400, batches=5):
        best = None
        for _ in range(batches):
            t0 = self.cpu_ns()
            for _ in range(pings):
                self.bus.call_sync(self.name, "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Peer",
                                   "Ping", None, None, 0, 5000, None)
            us = (self.cpu_ns() - t0) / pings / 1000
            best = us if best is None else min(best, us)
        return best


def GLib_variant(sig, value):
    from gi.repository import GLib
    return GLib.Variant(sig, value)


def case_no_lasting_cost(d, fx):
    d.activate(fx)
    meter = PingMeter(d, fx)
    before = meter.per_ping_us()
    # 300 runs that read the fixture: walks, menu dumps, text reads.
    runs = [("uitree",), ("barlister", "dump", fx), ("fieldwright", "read"), ("strokecaster", "role", fx)]
    for i in range(300):
        out, code = d.run(*runs[i % len(runs)])
        check(code == 0 or runs[i % len(runs)][0] == "fieldwright", f"run {i} of {runs[i % len(runs)]}", out)
    after = meter.per_ping_us()
    print(f"  fixture CPU per Ping: {before:.1f} us before, {after:.1f} us after 300 runs")
    # A client that connects to the application's own socket leaves it 4-10
    # times slower per message for good (39.6 -> 168.4 us measured here); on
    # a loaded machine the best batch still varies by up to 1.7 times.
    check(after <= max(2.5 * before, before + 40), "the fixture's cost per message after 300 runs",
          (before, after))


def case_slow_bulk(d):
    """A bulk read slower than the call timeout, while the application works
    on it, does not fail the read: barlister (0.25 s per call) goes on with
    its live calls after the 0.4 s bulk. A stopped one costs the timeout."""
    app = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "slow_app.py"),
                            d.env["DBUS_SESSION_BUS_ADDRESS"], "0.4"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=d.env, text=True)
    d.record(app.pid)
    try:
        check(app.stdout.readline().strip() == "ready", "the slow application registered")
        t0 = time.time()
        dump, _ = d.json("barlister", "dump", app.pid)
        took = time.time() - t0
        # It has no windows: no menu bar, found by asking its root's children
        # after the bulk came.
        check(dump.get("reason") == "no_menu_bar" and dump["ms"] >= 350 and took < 3,
              "barlister on an application with a slow bulk read", (dump, took))
        app.send_signal(19)  # SIGSTOP: a hung one costs its timeout
        t0 = time.time()
        dump, _ = d.json("barlister", "dump", app.pid)
        took = time.time() - t0
        check(dump.get("reason") == "no_menu_bar" and dump["ms"] < 600, "barlister on the stopped application",
              (dump, took))
        app.send_signal(18)
        app.terminate()
        seen = app.communicate(timeout=10)[0].split("\n")
        check("GetItems /org/a11y/atspi/cache" in seen and
              "GetChildren /org/a11y/atspi/accessible/root" in seen[seen.index("GetItems /org/a11y/atspi/cache"):],
              "the root's children asked after the slow bulk read", seen)
    finally:
        if app.poll() is None:
            app.send_signal(18)
            app.kill()


def group_cost(d):
    fx = d.launch("fixture", FIXTURE, "--entry", ENTRY_TEXT, "--text", VIEW_TEXT)
    return [("no lasting cost", lambda: case_no_lasting_cost(d, fx)), ("slow bulk read", lambda: case_slow_bulk(d))]


GROUPS = {"fixture": group_fixture, "firefox": group_firefox, "cost": group_cost}


def main():
    global FIXTURE
    if len(sys.argv) != 4 or sys.argv[1] not in GROUPS:
        sys.exit("usage: cases.py fixture|firefox|cost BIN_DIR FIXTURE")
    group, bin_dir, FIXTURE = sys.argv[1], sys.argv[2], sys.argv[3]
    d = Desktop(bin_dir)
    failures = 0
    try:
        d.start()
        for name, case in GROUPS[group](d):
            failures += not run_case(name, case)
    finally:
        d.stop()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
