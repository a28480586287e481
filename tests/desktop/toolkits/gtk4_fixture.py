#!/usr/bin/python3
"""The GTK 4 fixture of the desktop cases (PyGObject): a GtkApplication window
with a popover menu bar (accelerators set on the actions, a check item, a
disabled item, a submenu), an entry, a text view, buttons and a check button.

    gtk4_fixture.py [--entry TEXT] [--text TEXT] [--title TITLE] [--name BUSNAME] [--headerbar]

--headerbar gives the window a header bar as its title bar, with an Open
button (client-side decorations: the X window holds the drawn shadow).

It reports its own state on the session bus (fixture_bus.py): texts and
selections in code points, the check item, the last action, the focused
widget and every named widget's frame in screen coordinates (GTK 4 knows
positions only inside its window; the window's place on the screen comes
from the X server).
"""
import ctypes
import os
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("GdkX11", "4.0")
from gi.repository import Gio, GLib, Gtk, GdkX11  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture_bus  # noqa: E402

# (menu, [(label, action, accelerator in GTK's syntax, enabled)]); a None
# action is a submenu, "wrap" the check item.
MENUS = [
    ("_File", [("_New", "new", "<Control>n", True), ("Save _As…", "saveas", "<Control><Shift>s", True),
               ("_Export", None, None, True), ("_Print…", "print", "<Control>p", False),
               ("_Quit", "quit", "<Control>q", True)]),
    ("_Edit", [("_Preferences", "prefs", "<Control>comma", True), ("_Rename", "rename", "F2", True)]),
    ("_View", [("_Reload", "reload", "F5", True), ("_Word Wrap", "wrap", None, True)]),
]


class XWindows:
    """The screen position of an X window, from the X server."""

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                 ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.dpy = self.x.XOpenDisplay(None)

    def origin(self, xid):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.dpy, xid, self.x.XDefaultRootWindow(self.dpy), 0, 0, ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value


class Fixture(fixture_bus.GtkFields):
    def __init__(self, app, opts):
        self.app, self.opts = app, opts
        self.named = {}
        self.last_action, self.action_count = "", 0
        self.xwin = XWindows()

    def build(self):
        app, opts = self.app, self.opts
        bar = Gio.Menu()
        for title, items in MENUS:
            menu = Gio.Menu()
            for label, name, accel, enabled in items:
                if name is None:
                    sub = Gio.Menu()
                    for sl, sn in [("As _PDF", "pdf"), ("As _HTML", "html")]:
                        self.add_action(sn, sl)
                        sub.append(sl, "app." + sn)
                    menu.append_submenu(label, sub)
                    continue
                action = self.add_action(name, label, checkable=(name == "wrap"))
                action.set_enabled(enabled)
                if accel:
                    app.set_accels_for_action("app." + name, [accel])
                menu.append(label, "app." + name)
            bar.append_submenu(title, menu)
        self.win = Gtk.ApplicationWindow(application=app, title=opts["title"])
        self.win.set_default_size(640, 420)
        if "--headerbar" in sys.argv:
            # Client-side decorations as GNOME's applications have them: the
            # window draws its title bar and its shadow inside its X window.
            header = Gtk.HeaderBar()
            opener = Gtk.Button(label="Open")
            opener.connect("clicked", lambda b: self.acted(b.get_label()))
            header.pack_start(opener)
            self.win.set_titlebar(header)
            self.named["button-open"] = opener
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.win.set_child(box)
        self.menubar = Gtk.PopoverMenuBar.new_from_model(bar)
        box.append(self.menubar)
        self.entry = Gtk.Entry(text=opts["entry"], placeholder_text="Search notes")
        self.entry.connect("changed", lambda e: fixture_bus.entry_changed(e.get_text()))
        box.append(self.entry)
        self.view = Gtk.TextView()
        self.view.get_buffer().set_text(opts["text"])
        scroll = Gtk.ScrolledWindow(vexpand=True)
        scroll.set_size_request(-1, 160)
        scroll.set_child(self.view)
        box.append(scroll)
        row = Gtk.Box(spacing=6)
        box.append(row)
        save, cancel = Gtk.Button(label="Save"), Gtk.Button(label="Cancel")
        for b in (save, cancel):
            b.connect("clicked", lambda b: self.acted(b.get_label()))
            row.append(b)
        remember = Gtk.CheckButton(label="Remember me")
        row.append(remember)
        for name, w in [("entry", self.entry), ("view", self.view), ("button-save", save),
                        ("button-cancel", cancel), ("check-remember", remember)]:
            self.named[name] = w
        self.win.present()
        self.entry.grab_focus()

    def add_action(self, name, label, checkable=False):
        if checkable:
            action = Gio.SimpleAction.new_stateful(name, None, GLib.Variant("b", False))
            action.connect("activate", lambda a, _p: (a.set_state(GLib.Variant("b", not a.get_state().unpack())),
                                                      self.acted(label.replace("_", ""))))
            self.wrap = action
        else:
            action = Gio.SimpleAction.new(name, None)
            action.connect("activate", lambda a, _p: self.acted(label.replace("_", "")))
        self.app.add_action(action)
        return action

    def acted(self, label):
        self.last_action = label
        self.action_count += 1

    # ---- the state the cases compare with

    def window_origin(self):
        surface = self.win.get_surface()
        if surface is None:
            return None
        tx, ty = self.win.get_surface_transform()  # the window's place in its surface (shadows)
        if not isinstance(surface, GdkX11.X11Surface):
            # Wayland gives no window a place on the screen: window coordinates.
            return tx, ty
        sx, sy = self.xwin.origin(surface.get_xid())
        return sx + tx, sy + ty

    def frame(self, w, origin):
        ok, r = w.compute_bounds(self.win)
        if not ok or origin is None or not w.get_mapped():
            return {"x": 0, "y": 0, "w": 0, "h": 0, "mapped": False}
        return {"x": origin[0] + round(r.get_x()), "y": origin[1] + round(r.get_y()),
                "w": round(r.get_width()), "h": round(r.get_height()), "mapped": True}

    def menu_frames(self, origin):
        """The menu bar's entries, named menu-file... in order."""
        out, child, i = {}, self.menubar.get_first_child(), 0
        while child is not None:
            out["menu-" + MENUS[i][0].strip("_").lower()] = self.frame(child, origin)
            child, i = child.get_next_sibling(), i + 1
        return out

    def state(self):
        out = {"pid": os.getpid(), "title": self.win.get_title(), "toolkit": "gtk4"}
        for name in ("entry", "view"):
            text, a, b = self.selection(name)
            out[name] = {"text": text, "selStart": a, "selEnd": b}
        out["entry"]["placeholder"] = self.entry.get_placeholder_text()
        focus = self.win.get_focus()
        focus_name = ""
        for name, w in self.named.items():
            if focus is not None and (focus == w or focus.is_ancestor(w)):
                focus_name = name
        origin = self.window_origin()
        widgets = {n: self.frame(w, origin) for n, w in self.named.items()}
        widgets.update(self.menu_frames(origin))
        out.update({"checked": self.wrap.get_state().unpack(), "lastAction": self.last_action,
                    "actionCount": self.action_count, "focus": focus_name, "active": self.win.is_active(),
                    "windowOrigin": origin, "widgets": widgets})
        return out


def main():
    sys.exit(fixture_bus.run_gtk_application(Gtk, "deskhand-gtk4-fixture", "org.deskhand.Gtk4Fixture", Fixture))


if __name__ == "__main__":
    main()
