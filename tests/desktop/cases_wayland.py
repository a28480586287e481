#!/usr/bin/python3
"""The programs in a headless Wayland session (wayland_session.py): sway or
Mutter, the GTK 3, GTK 4 and Qt 5 fixtures and Firefox natively on Wayland,
and the GTK 3 fixture once more under XWayland. One session per run, every
application started once.

    cases_wayland.py sway|mutter BIN_DIR FIXTURE [CASE...]

CASEs limit the run to those cases (all when none); a case is "KIT:NAME" for
one application (gtk3, gtk4, qt5) or a plain NAME. Run as root, the run goes
on as the session's user (wayland_session.USER). Exit status 0 when every case
passed, 1 otherwise, 77 when the compositor cannot start here (the reason on
standard error).

Where a compositor cannot give an answer (no window positions under Mutter,
nothing to measure idle time under sway), the case expects the documented
failure answer; those answers are in EXPECTED and NO_FRONT below.

Runs with Debian's /usr/bin/python3 (python3-gi, pyatspi, python3-pyqt5).
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cases_toolkits as kits  # noqa: E402
import wayland_session  # noqa: E402
from harness import (PAGE_PARTS, Failed, FixtureBus, PageServer, check, graphemes, run_case,  # noqa: E402
                     session_bus, settled_page_text)

ENTRY_TEXT = kits.ENTRY_TEXT
VIEW_TEXT = kits.VIEW_TEXT

# ---------------------------------------------------------------------------
# What each compositor lets a client know. "front": whether the frontmost
# application can be known (sway's IPC names the focused window; under Mutter
# the ACTIVE frame, which a Wayland window shows only while the seat has a
# keyboard: the harness gives it one, RemoteKeyboard below);
# "positions": whether windows have a place on the screen.

EXPECTED = {
    "sway": {"front": True, "positions": True,
             # sway's idle protocol only tells that a timeout passed since
             # the client asked, and the session sets no logind hint: no
             # idle time is measured (docs/linux.md, "Input on Wayland").
             "idle": {"ok": False, "reason": "idle_unavailable"},
             # Keys go through sway's virtual keyboard.
             "post": True},
    "mutter": {"front": True, "positions": False,
               # org.gnome.Mutter.IdleMonitor's one idle time, for each type.
               "idle": "mutter",
               # A point over a Wayland window: the backend sees no element there.
               "elementat": {"ok": True, "found": False, "err": -25212},
               # Keys go through a remote-desktop session of the backend's own.
               "post": True},
    # GNOME Shell with the project's extension: the shell tells every
    # window's place and its focus; idle and posting as under Mutter.
    "gnome": {"front": True, "positions": True, "idle": "mutter", "post": True},
    # KWin answers its windows to a script (the backend's own); it offers a
    # client no idle time (only notifications after a timeout), and its fake
    # input to programs a desktop file grants it (the session grants
    # strokecaster's).
    "kwin": {"front": True, "positions": True, "idle": {"ok": False, "reason": "idle_unavailable"},
             "post": True},
}
# Global input monitoring: no Wayland compositor offers it to a client.
MONITORS = {
    "handwatch": ('{"type":"error","reason":"input_monitor_unavailable"}\n', "", 3),
    "handwatch --hotkey": ('{"type":"error","reason":"hotkey_tap_unavailable"}\n', "", 3),
    "tapwatch": ("", "failed_to_install_global_mouse_monitor\n", 2),
}
# The answers with no frontmost application: (args, stdout, exit status).
NO_FRONT = [
    (["uitree"], "ERR|no_frontmost\n", 1),
    (["uitree", "--front"], "\n", 0),
    (["strokecaster", "front"], '{"ok":false,"reason":"no_frontmost"}\n', 0),
    (["barlister", "dump", "front"], '{"ok":false,"reason":"no_frontmost"}\n', 0),
    (["fieldwright", "read"], '{"ok":false,"error":"no_frontmost_app"}\n', 1),
    (["fieldwright", "setrange", "0", "5"], '{"ok":false,"error":"no_frontmost_app"}\n', 1),
    (["pagereader", "info"], '{"ok":false,"error":"no_frontmost_app"}\n', 1),
    (["pagereader", "text"], '{"ok":false,"error":"no_frontmost_app"}\n', 1),
]

# The applications: name, bus name of the fixture, what cases_toolkits expects.
GTK3_ITEMS = [
    (["File", "New"], {"key": "n", "modifiers": ["cmd"]}, True),
    (["File", "Save As…"], {"key": "s", "modifiers": ["cmd", "shift"]}, True),
    (["File", "Print…"], None, False),  # disabled: GTK 3 drops its action, and with it the key
    (["View", "Reload"], {"key": "f5", "modifiers": []}, True),
    (["Edit", "Preferences"], {"key": ",", "modifiers": ["cmd"]}, True),
]
APPS = {
    "gtk3": ("org.deskhand.Fixture", {"app": "deskhand-fixture", "menus": ["File", "Edit", "View"],
                                      "items": GTK3_ITEMS, "closed_menus_empty": False, "placeholder": True}),
    "gtk4": ("org.deskhand.Gtk4", dict(kits.EXPECTED["gtk4"])),
    "qt5": ("org.deskhand.Qt5", dict(kits.EXPECTED["qt5"])),
    "x11": ("org.deskhand.X11", {"app": "deskhand-fixture"}),
}
NATIVE = ["gtk3", "gtk4", "qt5"]


# ---------------------------------------------------------------------------
# A keyboard on Mutter's seat. A headless Mutter has no input device, and
# without a keyboard on the seat no Wayland window takes the keyboard focus:
# none shows ACTIVE, the one thing that names the frontmost application under
# Mutter. A desktop with a keyboard plugged in has one; the harness gives the
# seat its own through a remote-desktop session (org.gnome.Mutter.RemoteDesktop,
# the same service the backend posts through) held for the run, and moves the
# focus with it as a user would, by Mutter's Alt+Shift+Tab.

KEY_ESC, KEY_TAB, KEY_LEFTSHIFT, KEY_LEFTALT, KEY_UNKNOWN = 1, 15, 42, 56, 240

# The pids of the applications with an ACTIVE frame, one a line (as the
# session's user, from the accessibility bus: not through the programs).
ACTIVE_CHECK = r"""
import pyatspi
for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is not None and any(f.getState().contains(pyatspi.STATE_ACTIVE) for f in app):
            print(app.get_process_id())
    except Exception:
        pass
"""


class RemoteKeyboard:
    RD = ("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")

    def __init__(self, address):
        self.conn = session_bus(address)
        self.path = self._call(self.RD[1], "org.gnome.Mutter.RemoteDesktop", "CreateSession").unpack()[0]
        self._session("Start")
        # The first key of a keyboard alone on the seat only brings it up: one
        # with no symbol, then a moment for the clients to take the keyboard.
        self.tap(KEY_UNKNOWN)
        time.sleep(0.1)

    def _call(self, path, iface, method, args=None):
        return self.conn.call_sync(self.RD[0], path, iface, method, args, None, 0, 5000, None)

    def _session(self, method, args=None):
        return self._call(self.path, "org.gnome.Mutter.RemoteDesktop.Session", method, args)

    def tap(self, *codes):
        """Presses the keys in order, releases them in reverse."""
        from gi.repository import GLib
        for code, pressed in [(c, True) for c in codes] + [(c, False) for c in reversed(codes)]:
            self._session("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, pressed)))

    def stop(self):
        if self.path:
            self._session("Stop")
            self.path = None


# ---------------------------------------------------------------------------
# The session, behind the harness's Desktop interface (run, json, tool,
# fixture, launch, activate), so that cases_toolkits' cases run unchanged.


class WaylandDesktop:
    run = kits.Desktop.run
    json = kits.Desktop.json
    tool = kits.Desktop.tool
    fixture = kits.Desktop.fixture
    bus = kits.Desktop.bus

    def __init__(self, bin_dir, compositor, keyboard=None):
        self.bin, self.compositor, self.keyboard = bin_dir, compositor, keyboard
        self.closers, self.session, self.env, self.apps = [], None, None, {}
        self.keyboard = None

    def start(self):
        try:
            # (strokecaster posts; KWin grants its fake input by the program's path.)
            self.session = wayland_session.start(self.compositor, keyboard=self.keyboard,
                                                 fake_input=[os.path.join(self.bin, "strokecaster")])
        except wayland_session.Unavailable as e:
            print(f"SKIP: {self.compositor} cannot start here: {e}", file=sys.stderr)
            sys.exit(77)
        self.env = dict(self.session.env)
        self.state = self.session.state
        if self.compositor in ("mutter", "gnome"):
            self.keyboard_on()
        if self.compositor == "gnome":
            # The shell starts in its overview, which keeps the focus from
            # new windows until the user leaves it.
            self.keyboard.tap(KEY_ESC)
            time.sleep(0.2)

    def keyboard_on(self):
        self.keyboard = RemoteKeyboard(self.env["DBUS_SESSION_BUS_ADDRESS"])

    def keyboard_off(self):
        if self.keyboard:
            self.keyboard.stop()
            self.keyboard = None

    def active_pids(self):
        r = self.session.run([wayland_session.PY, "-c", ACTIVE_CHECK], timeout=30)
        return {int(p) for p in r.stdout.decode().split()}

    def stop(self):
        for close in self.closers:
            close()
        self.closers = []
        try:
            self.keyboard_off()
        except Exception as e:  # a compositor gone already: its sessions went with it
            print(f"the harness's keyboard: {e}", file=sys.stderr)
            self.keyboard = None
        if self.session is not None:
            self.session.stop()

    def launch(self, name, *cmd, kind="wayland"):
        return self.session.launch(name, list(cmd), kind=kind)

    def record(self, pid):
        self.session.record("extra", pid)

    def sway(self, *args):
        r = subprocess.run(["swaymsg", *args], capture_output=True, text=True, env=self.env, timeout=10)
        return json.loads(r.stdout) if r.stdout.strip() else None

    # ---- GNOME Shell's own answers (its unsafe mode, for the harness alone:
    # wayland_session's gnome-unsafe extension), never through the programs.

    # (Eval answers the script's value as JSON.)
    SHELL_WINDOWS = ("global.get_window_actors().map(a => a.get_meta_window()).map(w => {"
                     "const f = w.get_frame_rect(), b = w.get_buffer_rect(); return {pid: w.get_pid(), "
                     "focus: w.has_focus(), frame: [f.x, f.y, f.width, f.height], "
                     "buffer: [b.x, b.y, b.width, b.height]}; })")

    def shell_eval(self, script):
        from gi.repository import GLib
        conn = session_bus(self.env["DBUS_SESSION_BUS_ADDRESS"])
        ok, out = conn.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                                 GLib.Variant("(s)", (script,)), None, 0, 5000, None).unpack()
        check(ok, "the shell evaluates the harness's script (unsafe mode)", out)
        return json.loads(out) if out else None

    def shell_windows(self):
        """pid -> the shell's first window of it: focus, frame and buffer rectangles."""
        out = {}
        for w in self.shell_eval(self.SHELL_WINDOWS):
            out.setdefault(w["pid"], w)
        return out

    def shell_window_call(self, pid, call):
        """A call on the process's window (Meta.Window), by the shell itself."""
        self.shell_eval(f"global.get_window_actors().map(a => a.get_meta_window()).filter(w => w.get_pid() == "
                        f"{int(pid)}).slice(0, 1).forEach(w => w.{call}); 0")

    # ---- KWin's own answers: a script of the harness's, loaded over KWin's
    # Scripting interface, calls the harness back with its value as JSON.

    def kwin_script(self, body):
        """The value of a script's expression `body` (JSON), run by KWin."""
        from gi.repository import GLib
        conn = session_bus(self.env["DBUS_SESSION_BUS_ADDRESS"])
        got = []

        def take(c, msg, incoming):
            if incoming and msg.get_message_type() == Gio.DBusMessageType.METHOD_CALL and \
                    msg.get_interface() == "org.deskhand.Harness" and msg.get_member() == "Take":
                got.append(msg.get_body().unpack()[0])
            return msg
        from gi.repository import Gio
        fid = conn.add_filter(take)
        name = f"deskhand-harness-{os.getpid()}-{time.time_ns()}"
        path = os.path.join(self.session.run_dir, name + ".js")
        with open(path, "w") as f:
            f.write(f"callDBus({json.dumps(conn.get_unique_name())}, '/', 'org.deskhand.Harness', 'Take', "
                    f"JSON.stringify((function () {{ {body} }})()));\n")
        try:
            def call(method, sig=None, args=None):
                return conn.call_sync("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", method,
                                      GLib.Variant(sig, args) if sig else None, None, 0, 5000, None)
            call("loadScript", "(ss)", (path, name))
            call("start")
            deadline, ctx = time.time() + 5, GLib.MainContext.default()
            while not got and time.time() < deadline:
                ctx.iteration(False)
                time.sleep(0.002)
            call("unloadScript", "(s)", (name,))
        finally:
            conn.remove_filter(fid)
            os.unlink(path)
        check(got, "KWin ran the harness's script")
        return json.loads(got[0]) if got[0] else None

    KWIN_WINDOWS = ("return workspace.clientList().map(function (c) { var f = c.frameGeometry, b = c.bufferGeometry; "
                    "return {pid: c.pid, focus: c === workspace.activeClient, frame: [f.x, f.y, f.width, f.height], "
                    "buffer: [b.x, b.y, b.width, b.height]}; });")

    def kwin_windows(self):
        out = {}
        for w in self.kwin_script(self.KWIN_WINDOWS):
            out.setdefault(w["pid"], w)
        return out

    def place_windows(self):
        """Under sway the fixtures' windows away from the XWayland one's, so
        that a point over a Wayland window is over no X window: an answer
        from the X server cannot pass for the Wayland window's. Under GNOME
        Shell the XWayland window goes to the bottom right the same way."""
        if self.compositor == "gnome":
            self.shell_window_call(self.apps["x11"], "move_frame(true, 640, 380)")
            return
        if self.compositor == "kwin":
            self.kwin_script("workspace.clientList().forEach(function (c) { if (c.pid == %d) { var f = c.frameGeometry; "
                             "c.frameGeometry = {x: 640, y: 380, width: f.width, height: f.height}; } }); return 0;"
                             % self.apps["x11"])
            return
        if self.compositor != "sway":
            return
        for kit in NATIVE:
            self.sway(f"[pid={self.apps[kit]}] move absolute position 0 0")
        self.sway(f"[pid={self.apps['x11']}] move absolute position 640 380")

    def sway_windows(self):
        """pid -> the sway tree's node of each window."""
        out, todo = {}, [self.sway("-t", "get_tree")]
        while todo:
            n = todo.pop()
            if n.get("pid"):
                out[n["pid"]] = n
            todo += n.get("nodes", []) + n.get("floating_nodes", [])
        return out

    def activate(self, pid):
        """Focuses the process's window as the compositor allows: sway by its
        IPC, an XWayland window through the X server; under Mutter a Wayland
        one by Alt+Shift+Tab on the harness's keyboard (Mutter's switcher goes
        to the window used least recently: every window in turn) until its
        frame is ACTIVE."""
        if self.compositor == "sway":
            self.sway(f"[pid={pid}] focus")
        elif self.compositor == "gnome":
            # As a click on the window would: the shell activates it.
            self.shell_window_call(pid, "activate(global.get_current_time())")
            deadline = time.time() + 5
            while not self.shell_windows().get(pid, {}).get("focus"):
                if time.time() > deadline:
                    raise Failed(f"the shell never focused a window of {pid}")
                time.sleep(0.1)
        elif self.compositor == "kwin":
            self.kwin_script("workspace.clientList().forEach(function (c) { if (c.pid == %d) "
                             "workspace.activeClient = c; }); return 0;" % pid)
            deadline = time.time() + 5
            while not self.kwin_windows().get(pid, {}).get("focus"):
                if time.time() > deadline:
                    raise Failed(f"KWin never activated a window of {pid}")
                time.sleep(0.1)
        elif pid == self.apps.get("x11"):
            win = self.tool("xdotool", "search", "--name", "^XWayland fixture$").split()
            check(win, f"an X window of {pid}")
            self.tool("xdotool", "windowactivate", "--sync", win[0])
        elif self.keyboard:
            for _ in range(len(self.apps) + 2):
                if pid in self.active_pids():
                    break
                self.keyboard.tap(KEY_LEFTALT, KEY_LEFTSHIFT, KEY_TAB)
                time.sleep(0.3)
            else:
                raise Failed(f"Alt+Shift+Tab never made a frame of {pid} ACTIVE")
        time.sleep(0.3)  # the toolkit's states follow the compositor

    def fixture_state(self, pid):
        name = next(APPS[k][0] for k in NATIVE if self.apps.get(k) == pid)
        return FixtureBus(self.env["DBUS_SESSION_BUS_ADDRESS"], name).call("State")

    def origin(self, pid, kit=None):
        """The screen place of the process's window's contents, where the
        compositor tells it. Under GNOME Shell, as the shell says: GTK 3's
        toplevel is its whole surface (the buffer, its shadows included),
        GTK 4's window widget starts at the frame."""
        if not EXPECTED[self.compositor]["positions"]:
            return None
        if self.compositor == "gnome":
            w = self.shell_windows().get(pid)
            check(w, f"the shell lists a window of {pid}")
            r = w["buffer"] if kit == "gtk3" else w["frame"]
            if kit == "qt5":
                # Qt 5 draws its own title bar and border inside the frame,
                # and tells their size (QWindow::frameMargins).
                left, top = self.fixture_state(pid)["frameMargins"][:2]
                return r[0] + left, r[1] + top
            return r[0], r[1]
        if self.compositor == "kwin":
            # KWin decorates GTK 3, GTK 4 and Qt 5 itself (its frame holds
            # its title bar): their surface is their window.
            w = self.kwin_windows().get(pid)
            check(w, f"KWin lists a window of {pid}")
            return w["buffer"][0], w["buffer"][1]
        n = self.sway_windows().get(pid)
        check(n, f"sway lists a window of {pid}")
        return n["rect"]["x"] + n["window_rect"]["x"], n["rect"]["y"] + n["window_rect"]["y"]

    # Key names of press_keys -> evdev codes (linux/input-event-codes.h), for sway's seat keyboard.
    SEAT_KEYS = {"Escape": 1}

    def press_keys(self, *keys):
        """Keys through the seat's keyboard, each pressed and released (sway
        only: under Mutter the harness's keyboard is for moving the focus)."""
        unknown = [k for k in keys if k not in self.SEAT_KEYS]
        if unknown or (self.compositor not in ("sway", "kwin") and not self.keyboard):
            raise Failed(f"the harness cannot type {unknown or keys} into {self.compositor}'s session")
        for k in keys:
            if self.compositor in ("sway", "kwin"):
                self.session.seat_input(f"key {self.SEAT_KEYS[k]}")
            else:
                self.keyboard.tap(self.SEAT_KEYS[k])

    def click(self, x, y):
        """A left click at a point of the screen by the seat's pointer (sway
        only: xdotool reaches XWayland alone, and Mutter's window places are
        unknown)."""
        if self.compositor == "gnome":
            # A pointer of the shell's own seat (unsafe mode, the harness's
            # alone), kept for the session; then off every window as below.
            # The pointer first moves there and settles: a new device's
            # first events, and a click before the client saw the pointer
            # enter, went nowhere.
            self.shell_eval(
                "const C = imports.gi.Clutter, G = imports.gi.GLib; if (!global._deskhandPointer) "
                "global._deskhandPointer = C.get_default_backend().get_default_seat()"
                ".create_virtual_device(C.InputDeviceType.POINTER_DEVICE); "
                f"global._deskhandPointer.notify_absolute_motion(G.get_monotonic_time(), {float(x)}, {float(y)}); 0")
            time.sleep(0.1)
            self.shell_eval(
                "const C = imports.gi.Clutter, G = imports.gi.GLib; const p = global._deskhandPointer; "
                f"p.notify_absolute_motion(G.get_monotonic_time(), {float(x)}, {float(y)}); "
                "p.notify_button(G.get_monotonic_time(), C.BUTTON_PRIMARY, C.ButtonState.PRESSED); "
                "p.notify_button(G.get_monotonic_time(), C.BUTTON_PRIMARY, C.ButtonState.RELEASED); "
                f"p.notify_absolute_motion(G.get_monotonic_time(), 0, {wayland_session.HEIGHT - 1}); 0")
            return
        if self.compositor not in ("sway", "kwin"):
            raise Failed(f"the harness cannot click into {self.compositor}'s session")
        self.session.seat_input(f"click {int(x)} {int(y)}")
        # Then off every window, as a hand leaves the mouse: a pointer left on
        # GTK 4's menu bar reopens a menu there when its window is raised
        # under it, and the menu then takes the keys meant for the window.
        # (place_windows leaves the bottom-left corner free.)
        self.session.seat_input(f"move 0 {wayland_session.HEIGHT - 1}")


class PlacedFixture(kits.BusFixture):
    """A fixture natively on Wayland reports its widgets in window
    coordinates; its state() gives them on the screen, at the window's place
    the compositor reports."""

    def __init__(self, d, name, pid, kit=None):
        super().__init__(d, name, pid)
        self.kit = kit

    def state(self):
        st = super().state()
        o = self.d.origin(self.pid, self.kit)
        check(o is not None, "the window's place on the screen")
        for f in st.get("widgets", {}).values():
            if f.get("mapped", True):
                f["x"] += o[0]
                f["y"] += o[1]
        return st


# ---------------------------------------------------------------------------
# Cases


def expect_lines(d, table, what):
    for args, line, code in table:
        out, got = d.run(*args)
        check((out, got) == (line, code), f"{what}: {' '.join(args)}", (out, got))


def case_front(d, kit, fx, want):
    d.activate(fx.pid)
    front, _ = d.json("strokecaster", "front")
    check(front.get("ok") and front.get("pid") == fx.pid and front.get("name") == want["app"], "front", front)
    out, code = d.run("uitree", "--front")
    check((out, code) == (want["app"] + "\n", 0), "uitree --front", out)


def case_uitree_unplaced(d, kit, fx, want):
    """Where no compositor says where windows are, uitree names the frontmost
    application and lists no control: a control's line needs its place on
    the screen, and none is invented."""
    d.activate(fx.pid)
    out, code = d.run("uitree")
    check((out, code) == (f"APP|{want['app']}\n", 0), "uitree without window places", out)


def case_barlister_pid(d, kit, fx, want):
    dump, _ = d.json("barlister", "dump", fx.pid)
    check(dump.get("ok") and dump["app"]["pid"] == fx.pid and dump["app"]["name"] == want["app"],
          "barlister dump by pid: the app", dump)
    check([m["title"] for m in dump["menus"]] == want["menus"], "the menus", [m["title"] for m in dump["menus"]])


def case_resolve(d, kit, fx, want):
    found, _ = d.json("strokecaster", "resolve", want["app"])
    check(found.get("ok") and found.get("pid") == fx.pid, f"resolve {want['app']}", found)


def case_role(d, kit, fx, want):
    """The role of the focused element of the application in front. (A
    toolkit marks no element FOCUSED in a window without keyboard focus, so
    an application in the back has none to tell.)"""
    d.activate(fx.pid)
    fx.set_text("entry", ENTRY_TEXT)
    fx.focus("entry")
    time.sleep(0.3)
    role, _ = d.json("strokecaster", "role", fx.pid)
    check(role == {"ok": True, "role": "AXTextField", "valueLength": len(graphemes(ENTRY_TEXT)), "axStatus": 0},
          "strokecaster role by pid", role)


def case_post(d, kit, fx, want):
    """Control+A posted to the process, its window focused, selects all of
    its focused entry; where nothing can post, the documented failure."""
    fx.set_text("entry", ENTRY_TEXT)
    fx.focus("entry")
    d.activate(fx.pid)
    fx.select("entry", 0, 0)
    time.sleep(0.3)
    out, _ = d.json("strokecaster", "post", fx.pid, "a", "cmd")
    if EXPECTED[d.compositor]["post"] is not True and not os.access("/dev/uinput", os.W_OK):
        check(out == EXPECTED[d.compositor]["post"], "post where nothing can post", out)
        return
    check(out == {"ok": True, "key": "a", "pid": fx.pid, "via": "pid"}, "post a cmd", out)
    kits.wait_all_selected(fx, "the posted Control+A selected all of the entry")


def case_post_sole_keyboard(d, fx):
    """Under Mutter, the backend's remote-desktop keyboard alone on the seat
    (the harness's taken away): the first key of a new keyboard only brings it
    up, so a stroke that began with it would lose its modifiers. Control+A to
    the XWayland fixture, the X server's active window (the one frontmost
    window that needs no keyboard to be known), selects all of its entry."""
    fx.set_text("entry", ENTRY_TEXT)
    fx.focus("entry")
    d.activate(fx.pid)
    fx.select("entry", 0, 0)
    d.keyboard_off()
    try:
        time.sleep(0.3)
        check(not d.active_pids() - {fx.pid}, "no Wayland frame ACTIVE without a keyboard", d.active_pids())
        for attempt in range(3):  # three strokes, each through a keyboard of its own
            fx.select("entry", 0, 0)
            time.sleep(0.2)
            out, _ = d.json("strokecaster", "post", fx.pid, "a", "cmd")
            check(out == {"ok": True, "key": "a", "pid": fx.pid, "via": "pid"}, "post a cmd", out)
            deadline = time.time() + 3
            while time.time() < deadline:
                st = fx.state()["entry"]
                if (st["text"], st["selStart"], st["selEnd"]) == (ENTRY_TEXT, 0, len(ENTRY_TEXT)):
                    break
                time.sleep(0.1)
            else:
                raise Failed(f"stroke {attempt + 1}: Control+A selected all of the entry, typed nothing: {st}")
    finally:
        d.keyboard_on()


def case_post_back(d, fixtures):
    """A key posted to a process whose window is not focused goes nowhere
    (no compositor sends keys to a window in the back), and post-front to it
    is refused: Control+A to the Qt 5 fixture while GTK 3 has the focus."""
    back, front = fixtures["qt5"], fixtures["gtk3"]
    back.set_text("entry", ENTRY_TEXT)
    back.focus("entry")
    back.select("entry", 0, 0)
    front.set_text("entry", ENTRY_TEXT)
    front.select("entry", 0, 0)
    d.activate(front.pid)
    out, _ = d.json("strokecaster", "post", back.pid, "a", "cmd")
    check(out == {"ok": True, "key": "a", "pid": back.pid, "via": "pid"}, "post answers as posted", out)
    out, _ = d.json("strokecaster", "post-front", back.pid, "a", "cmd")
    check(out == {"ok": False, "reason": "not_frontmost"}, "post-front to the back", out)
    time.sleep(0.5)
    for name, fx in (("the back", back), ("the front", front)):
        st = fx.state()["entry"]
        check((st["text"], st["selStart"], st["selEnd"]) == (ENTRY_TEXT, 0, 0), f"nothing reached {name}", st)


def case_elementat_unplaced(d):
    """Without window positions a point over Wayland windows names no
    element: (1000, 600) is past the XWayland window (at 40,40, 640 wide)
    and over Firefox, which Mutter shows on the whole screen."""
    e, _ = d.json("fieldwright", "elementat", 1000, 600)
    check(e == EXPECTED[d.compositor]["elementat"], "elementat over a Wayland window", e)


def case_elementat_each(d, kit, fx, want):
    """At the centre of each control uitree lists (inside the widget's drawn
    place: the uitree case), elementat names that control."""
    d.activate(fx.pid)
    out, _ = d.run("uitree")
    roles = {"MenuBarItem": "AXMenuBarItem", "Button": "AXButton", "CheckBox": "AXCheckBox"}
    seen = 0
    for line in out.splitlines()[1:]:
        role, label = line.split("|")[:2]
        if role not in roles:
            continue
        x, y = kits.centre(line)
        e, _ = d.json("fieldwright", "elementat", int(x), int(y))
        check(e.get("found") and e.get("role") == roles[role] and e.get("title") == label and
              e.get("app") == want["app"], f"elementat at the centre of {role}|{label}", e)
        seen += 1
    check(seen >= len(want["menus"]) + 3, "uitree listed the menus, buttons and check box", out)


def case_post_ungranted(d, fx):
    """KWin's fake input goes only to a program a desktop file grants it:
    the same strokecaster at a path no desktop file names cannot post."""
    folder = tempfile.mkdtemp(prefix="deskhand-ungranted-", dir=d.session.state)
    copy = os.path.join(folder, "strokecaster")
    shutil.copy(os.path.join(d.bin, "strokecaster"), copy)
    d.activate(fx.pid)
    r = subprocess.run([copy, "post", str(fx.pid), "a", "cmd"], capture_output=True, timeout=30, env=d.env)
    check(json.loads(r.stdout) == {"ok": False, "reason": "event_create_failed"},
          "post from a program KWin has not granted its fake input", r.stdout)


def case_extension_answers(d, fx):
    """The project's extension answers GetWindows with the session's windows
    (the GTK 3 fixture's among them, at the frame the shell itself gives),
    and refuses any call with arguments and any other method."""
    from gi.repository import GLib
    conn = session_bus(d.env["DBUS_SESSION_BUS_ADDRESS"])
    target = ("org.gnome.Shell", "/io/github/deskhand/Windows", "io.github.deskhand.Windows")
    got = json.loads(conn.call_sync(*target, "GetWindows", None, None, 0, 5000, None).unpack()[0])
    mine = [w for w in got["windows"] if w["pid"] == fx.pid]
    shell = d.shell_windows()[fx.pid]
    check(mine and [mine[0]["frame"][k] for k in ("x", "y", "width", "height")] == shell["frame"] and
          [mine[0]["buffer"][k] for k in ("x", "y", "width", "height")] == shell["buffer"],
          "the extension's frame and buffer are the shell's", (mine, shell))
    check(all(set(w) == {"pid", "title", "focused", "showing", "x11", "frame", "buffer"} for w in got["windows"]),
          "each window tells those fields and nothing else", got)
    for method, args in (("GetWindows", GLib.Variant("(s)", ("global.context",))), ("Eval", GLib.Variant("(s)", ("1",))),
                         ("GetWindows", GLib.Variant("(i)", (1,)))):
        try:
            conn.call_sync(*target, method, args, None, 0, 5000, None)
        except GLib.Error as e:
            check("org.freedesktop.DBus.Error" in e.message, f"{method}{args} refused", e.message)
        else:
            raise Failed(f"the extension answered {method}{args}")


def case_without_extension(d, fx):
    """GNOME Shell without the project's extension (the user has not turned
    it on): what bare Mutter gives, no window place invented. uitree names
    the frontmost application (its ACTIVE frame) and lists no control, and
    a point over the GTK 3 fixture's Save button names no element. The
    extension is turned on again at the end."""
    d.activate(fx.pid)
    save = fx.state()["widgets"]["button-save"]
    uuid = "windows@deskhand.github.io"
    ext = ("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions")
    from gi.repository import GLib
    conn = session_bus(d.env["DBUS_SESSION_BUS_ADDRESS"])

    def call(method):
        return conn.call_sync(*ext, method, GLib.Variant("(s)", (uuid,)), None, 0, 5000, None).unpack()[0]
    check(call("DisableExtension"), "the shell turns the extension off")
    try:
        out, code = d.run("uitree")
        check((out, code) == ("APP|deskhand-fixture\n", 0), "uitree without the extension", out)
        e, _ = d.json("fieldwright", "elementat", int(save["x"] + save["w"] / 2), int(save["y"] + save["h"] / 2))
        check(e == EXPECTED["mutter"]["elementat"], "elementat without the extension", e)
    finally:
        check(call("EnableExtension"), "the shell turns the extension on again")
    deadline = time.time() + 5
    while d.run("uitree")[0].count("\n") <= 1:
        check(time.time() < deadline, "the extension answers again")
        time.sleep(0.1)


def case_uitree_running(d):
    out, code = d.run("uitree", "--running")
    names = set(out.splitlines())
    want = {APPS[k][1]["app"] for k in NATIVE} | {"Firefox"}
    check(code == 0 and want <= names, "uitree --running names every application", out)
    # GNOME Shell registers on the accessibility bus, but no user switches to it.
    check("gnome-shell" not in names, "uitree --running leaves out the desktop shell", out)


def case_screeninfo(d):
    info, code = d.json("fieldwright", "screeninfo")
    check(info == {"ok": True, "pointWidth": 1280.0, "pointHeight": 800.0, "scale": 1.0} and code == 0,
          "screeninfo: the session's one output", info)


def mutter_idle_ms(d):
    out = d.tool("gdbus", "call", "--session", "--dest", "org.gnome.Mutter.IdleMonitor", "--object-path",
                 "/org/gnome/Mutter/IdleMonitor/Core", "--method", "org.gnome.Mutter.IdleMonitor.GetIdletime")
    check(out.startswith("(uint64 "), "Mutter's idle time", out)
    return int(out.split()[1].rstrip(",)"))


def case_idle(d):
    want = EXPECTED[d.compositor]["idle"]
    if want == "mutter":
        before = mutter_idle_ms(d)
        idle, _ = d.json("strokecaster", "idle")
        after = mutter_idle_ms(d)
        for k in ("anyMs", "keyDownMs", "mouseMoveMs"):
            check(before - 50 <= idle.get(k, -1) <= after + 50, f"idle {k} is Mutter's ({before}..{after} ms)",
                  idle)
    else:
        idle, _ = d.json("strokecaster", "idle")
        check(idle == want, "idle with nothing to measure it", idle)


def case_idle_logind(d):
    """Where the compositor measures nothing, logind's idle hint of the
    session: idle since 90 s ago gives 90 s (for every type); a session
    logind calls active tells no time (a stand-in logind on a private bus,
    fake_logind.py, as DBUS_SYSTEM_BUS_ADDRESS)."""
    for idle, since_s, want in (("true", 90, 90000), ("false", 90, None)):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=d.env, text=True)
        d.record(bus.pid)
        logind = None
        try:
            address = bus.stdout.readline().strip()
            since_us = int((time.time() - since_s) * 1e6)
            logind = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_logind.py"), address, "true",
                                       "false", "false", idle, str(since_us)],
                                      stdout=subprocess.PIPE, env=d.env, text=True)
            d.record(logind.pid)
            check(logind.stdout.readline().strip() == "ready", "the stand-in logind runs")
            r = subprocess.run([os.path.join(d.bin, "strokecaster"), "idle"], capture_output=True, timeout=30,
                               env=dict(d.env, DBUS_SYSTEM_BUS_ADDRESS=address))
            got = json.loads(r.stdout)
            if want is None:
                check(got == {"ok": False, "reason": "idle_unavailable"}, "an active session: no time", got)
            else:
                check(got.get("ok") is True and all(want <= got[k] < want + 5000
                                                    for k in ("anyMs", "keyDownMs", "mouseMoveMs")),
                      f"idle since the hint ({want} ms)", got)
        finally:
            for p in (logind, bus):
                if p:
                    p.terminate()
                    p.wait(timeout=10)


def case_monitor(d, prog):
    line, err, code = MONITORS[prog]
    argv = prog.split()
    p = subprocess.Popen([os.path.join(d.bin, argv[0])] + argv[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=d.env)
    d.record(p.pid)
    try:
        out, got_err = p.communicate(timeout=3)
    except subprocess.TimeoutExpired:
        p.terminate()
        out, got_err = p.communicate(timeout=10)
        raise Failed(f"{prog} kept running: {out[:200]!r}")
    check((out.decode(), got_err.decode(), p.returncode) == (line, err, code), f"{prog} on Wayland",
          (out, got_err, p.returncode))


def case_pagereader(d, ff, url):
    d.activate(ff)
    deadline = time.time() + 20
    while time.time() < deadline:
        info, _ = d.json("pagereader", "info")
        if info.get("windowTitle", "").startswith("Deskhand Test Page") and "axDocument" in info:
            break
        time.sleep(0.3)
    check(info.get("ok") and info.get("app") == "Firefox" and info.get("pid") == ff, "pagereader info: the app",
          info)
    check(info.get("pageUrl") == url, "pagereader info: the page URL", info)
    text = settled_page_text(d.json("pagereader", "text")[0], lambda: d.json("pagereader", "text")[0])
    check(text.get("ok") and text.get("landmark") == "main" and text.get("urlMatched"),
          "pagereader text: the main landmark", text)
    for part in PAGE_PARTS:
        check(part in text["text"], f"the main landmark's text holds {part!r}", text)
    check("Footer text" not in text["text"], "only the main landmark's text", text)


def case_front_unknown(d):
    """No frontmost application: every program that needs one answers so,
    whichever Wayland window was presented last. Under Mutter that is a seat
    without a keyboard (the harness's taken away for the case): no Wayland
    frame is ACTIVE then, and nothing else names the focused window."""
    d.activate(d.apps["gtk3"])
    d.keyboard_off()
    try:
        for kit in NATIVE:
            FixtureBus(d.env["DBUS_SESSION_BUS_ADDRESS"], APPS[kit][0]).call("Present")
        time.sleep(0.3)
        expect_lines(d, NO_FRONT, "without a known frontmost application")
    finally:
        d.keyboard_on()


def case_mixed_front(d):
    """The frontmost application follows the focus from an XWayland window
    to a Wayland one and back."""
    order = ["x11", "gtk3", "x11"] if EXPECTED[d.compositor]["front"] else ["x11"]
    for kit in order:
        pid = d.apps[kit]
        d.activate(pid)
        front, _ = d.json("strokecaster", "front")
        check(front.get("ok") and front.get("pid") == pid, f"front after focusing {kit}", front)
        out, _ = d.run("uitree")
        check(out.startswith("APP|" + APPS[kit][1]["app"] + "\n"), f"uitree's APP line after focusing {kit}",
              out[:80])


def case_table(d, fixtures, ff, url):
    """name -> a function of no arguments, for the compositor's session."""
    exp = EXPECTED[d.compositor]
    table = {}
    for kit in NATIVE:
        fx, want = fixtures[kit], APPS[kit][1]

        def bind(fn, fx=fx, want=want, kit=kit, reused=False):
            if reused:
                return lambda: (d.activate(fx.pid), fn(d, fx, want))
            return lambda: fn(d, kit, fx, want)
        table[f"{kit}:barlister_pid"] = bind(case_barlister_pid)
        if kit != "gtk3":  # (the XWayland fixture has the GTK 3 one's name)
            table[f"{kit}:resolve"] = bind(case_resolve)
        table[f"{kit}:role"] = bind(case_role)
        # A press goes to the process: it needs no frontmost application.
        table[f"{kit}:barlister_press"] = bind(kits.CASES["barlister_press"], reused=True)
        if kit == "gtk3":
            # After a press on a closed menu's item GTK 3's accessible focus
            # stays off the entry until the focus really moves (docs/linux.md):
            # through another widget, for the reads that follow.
            press = table["gtk3:barlister_press"]
            table["gtk3:barlister_press"] = lambda fx=fx, press=press: (
                press(), fx.focus("button-save"), fx.focus("entry"))
        if exp["front"]:
            table[f"{kit}:front"] = bind(case_front)
            for name in ("uitree", "barlister", "fieldwright_read", "fieldwright_setrange", "fieldwright_write",
                         "strokecaster"):
                table[f"{kit}:{name}"] = bind(kits.CASES[name], reused=True)
        if exp["positions"]:
            table[f"{kit}:elementat"] = bind(kits.CASES["elementat"], reused=True)
            table[f"{kit}:elementat_each"] = bind(case_elementat_each)
        elif exp["front"]:
            table[f"{kit}:uitree"] = bind(case_uitree_unplaced)
    table["uitree_running"] = lambda: case_uitree_running(d)
    table["screeninfo"] = lambda: case_screeninfo(d)
    table["idle"] = lambda: case_idle(d)
    table["handwatch"] = lambda: case_monitor(d, "handwatch")
    table["tapwatch"] = lambda: case_monitor(d, "tapwatch")
    table["handwatch_hotkey"] = lambda: case_monitor(d, "handwatch --hotkey")
    if exp["idle"] != "mutter":
        table["idle_logind"] = lambda: case_idle_logind(d)
    if not exp["positions"]:
        table["elementat"] = lambda: case_elementat_unplaced(d)
    if exp["front"]:
        table["pagereader"] = lambda: case_pagereader(d, ff, url)
    if d.compositor == "mutter":
        # Before mixed_front: an XWayland window once activated stays the X
        # server's active window.
        table["front_unknown"] = lambda: case_front_unknown(d)
    table["mixed_front"] = lambda: case_mixed_front(d)
    if d.compositor == "gnome":
        table["extension_answers"] = lambda: case_extension_answers(d, fixtures["gtk3"])
        table["without_extension"] = lambda: case_without_extension(d, fixtures["gtk3"])
    if d.compositor == "kwin":
        table["post_ungranted"] = lambda: case_post_ungranted(d, fixtures["gtk3"])
    # The posts last: where a virtual keyboard is the seat's only one (a
    # compositor whose seat the harness gives none), it takes the seat's
    # keyboard with it when it goes, and Qt 5 then counts its window
    # inactive (no FOCUSED element for the reads above).
    for kit in NATIVE:
        fx, want = fixtures[kit], APPS[kit][1]
        table[f"{kit}:post"] = lambda fx=fx, want=want, kit=kit: case_post(d, kit, fx, want)
    if exp["front"]:
        table["post_back"] = lambda: case_post_back(d, fixtures)
    # The same post to the GTK 3 fixture under XWayland: the compositor's
    # keys reach X11 clients too. After the cases that need no XWayland
    # window active: it activates one, which then stays the X server's
    # active window (front_unknown).
    xfx = kits.BusFixture(d, APPS["x11"][0], d.apps["x11"])
    table["x11:post"] = lambda: case_post(d, "x11", xfx, APPS["x11"][1])
    if d.compositor == "mutter":
        table["x11:post_sole_keyboard"] = lambda: case_post_sole_keyboard(d, xfx)
    return table


# ---------------------------------------------------------------------------


def seat_keyboard(fixture):
    """sway's seat keyboard (deskhand-seat-keyboard), built beside the fixture."""
    return os.path.join(os.path.dirname(fixture), "deskhand-seat-keyboard")


def left_behind(run_dir):
    """The processes still running with this session's runtime directory
    (every process the session started has it): none may outlive its stop."""
    want = b"XDG_RUNTIME_DIR=" + run_dir.encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if want in f.read().split(b"\0"):
                    with open(f"/proc/{pid}/stat") as st:
                        if st.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X"):
                            found.append(int(pid))
        except OSError:
            pass
    return found


def as_session_user(argv):
    """Run as root: go on as the session's user (sway refuses root, and the
    session's buses take only their owner). The build must be readable by
    that user; the programs are copied where they are not."""
    uid, gid = wayland_session.ensure_user()
    bin_dir, fixture = os.path.abspath(argv[2]), os.path.abspath(argv[3])
    if wayland_session.readable_by(uid, gid, HERE, os.path.join(HERE, "toolkits")):
        sys.exit(f"cases_wayland.py: {HERE} is not readable by {wayland_session.USER}")
    if wayland_session.readable_by(uid, gid, bin_dir, os.path.join(bin_dir, "uitree"), fixture):
        copy = tempfile.mkdtemp(prefix="deskhand-wl-bin-")
        shutil.copytree(bin_dir, os.path.join(copy, "bin"))
        shutil.copy(fixture, copy)
        if os.path.exists(seat_keyboard(fixture)):
            shutil.copy(seat_keyboard(fixture), copy)
        # The user's own, so that the run removes it when it ends.
        for root, dirs, files in os.walk(copy):
            for n in [root] + [os.path.join(root, f) for f in files]:
                os.chown(n, uid, gid)
        bin_dir, fixture = os.path.join(copy, "bin"), os.path.join(copy, os.path.basename(fixture))
        os.environ["DESKHAND_WL_BIN_COPY"] = copy
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8"}
    for k in ("DESKHAND_CASES_VERBOSE", "DESKHAND_WL_BIN_COPY"):
        if k in os.environ:
            env[k] = os.environ[k]
    cmd = wayland_session.as_user_prefix(uid, gid) + [wayland_session.PY, os.path.abspath(__file__), argv[1],
                                                      bin_dir, fixture, *argv[4:]]
    os.execve(shutil.which("setpriv"), cmd, env)


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in EXPECTED:
        sys.exit("usage: cases_wayland.py sway|mutter|gnome|kwin BIN_DIR FIXTURE [CASE...]")
    if os.geteuid() == 0:
        as_session_user(sys.argv)
    compositor, chosen = sys.argv[1], sys.argv[4:]
    bin_dir, fixture = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(1))  # ctest's time limit: clean up on the way out
    d = WaylandDesktop(bin_dir, compositor, keyboard=seat_keyboard(fixture))
    failures = ran = 0
    try:
        t0 = time.time()
        d.start()
        server = PageServer(os.path.join(HERE, "page"))
        d.closers.append(server.close)
        url = server.url("index.html")
        d.apps = wayland_session.start_apps(d.session, fixture, url, ENTRY_TEXT, VIEW_TEXT)
        d.place_windows()
        print("session and applications started in %.1f s (%s)" % (
            time.time() - t0, ", ".join(f"{k} {v} s" for k, v in d.session.timings.items())), flush=True)
        fixtures = {k: (PlacedFixture(d, APPS[k][0], d.apps[k], k) if EXPECTED[compositor]["positions"]
                        else kits.BusFixture(d, APPS[k][0], d.apps[k])) for k in NATIVE}
        table = case_table(d, fixtures, d.apps["firefox"], url)
        unknown = [c for c in chosen if c not in table]
        check(not unknown, "known cases", unknown)
        for name, case in table.items():
            if chosen and name not in chosen:
                continue
            ran += 1
            failures += not run_case(f"{compositor}:{name}", case)
    finally:
        run_dir = d.session.run_dir if d.session else None
        d.stop()
        if run_dir:
            ran += 1
            failures += not run_case(f"{compositor}:stop_leaves_nothing",
                                     lambda: check(not left_behind(run_dir), "no process of the session outlives its stop",
                                                   left_behind(run_dir)))
        copy = os.environ.get("DESKHAND_WL_BIN_COPY", "")
        if os.path.basename(copy).startswith("deskhand-wl-bin-"):
            shutil.rmtree(copy, ignore_errors=True)
    print(f"{ran - failures} passed, {failures} failed")
    sys.exit(1 if failures or not ran else 0)


if __name__ == "__main__":
    main()
