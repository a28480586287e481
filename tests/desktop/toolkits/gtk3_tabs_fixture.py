#!/usr/bin/python3
"""A GTK 3 editor's shape (PyGObject): a GtkApplication window whose menu bar
is the application's menu model (File, Edit, with accelerators), a second
menu bar packed in the window (Tools), an entry, a text view on the first
page of a notebook (as editors, terminals and file managers keep their
content) and buttons.

    gtk3_tabs_fixture.py [--entry TEXT] [--text TEXT] [--title TITLE] [--name BUSNAME]

It reports its own state on the session bus (fixture_bus.py): texts and
selections in code points, the last action and every named widget's frame
in screen coordinates (the packed bar's entries as tools-*, its items as
tool-*).
"""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, Gtk  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture_bus  # noqa: E402

# The application's menu model: (menu, [(label, action, accelerator)]).
APP_MENUS = [
    ("_File", [("_New", "new", "<Control>n"), ("Save _As…", "saveas", "<Control><Shift>s")]),
    ("_Edit", [("_Preferences", "prefs", "<Control>comma")]),
]
# The bar packed in the window: (entry, [(item label, name)]).
TOOLS = ("_Tools", [("_Spelling", "tool-spelling"), ("Word _Count", "tool-count")])


class Fixture(fixture_bus.GtkFields):
    def __init__(self, app, opts):
        self.app, self.opts = app, opts
        self.named = {}
        self.last_action, self.action_count = "", 0

    def build(self):
        app, opts = self.app, self.opts
        bar = Gio.Menu()
        for title, items in APP_MENUS:
            menu = Gio.Menu()
            for label, name, accel in items:
                action = Gio.SimpleAction.new(name, None)
                action.connect("activate", lambda _a, _p, l=label: self.acted(l.replace("_", "")))
                app.add_action(action)
                app.set_accels_for_action("app." + name, [accel])
                menu.append(label, "app." + name)
            bar.append_submenu(title, menu)
        app.set_menubar(bar)
        self.win = Gtk.ApplicationWindow(application=app, title=opts["title"])
        self.win.set_show_menubar(True)
        self.win.set_default_size(640, 460)
        self.win.move(40, 40)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.win.add(box)

        tools_bar = Gtk.MenuBar()
        entry_label, items = TOOLS
        top = Gtk.MenuItem.new_with_mnemonic(entry_label)
        menu = Gtk.Menu()
        top.set_submenu(menu)
        tools_bar.append(top)
        self.named["tools-tools"] = top
        for label, name in items:
            item = Gtk.MenuItem.new_with_mnemonic(label)
            item.connect("activate", lambda i: self.acted(i.get_label().replace("_", "")))
            menu.append(item)
            self.named[name] = item
        box.pack_start(tools_bar, False, False, 0)

        self.entry = Gtk.Entry(text=opts["entry"], placeholder_text="Search notes")
        self.entry.connect("changed", lambda e: fixture_bus.entry_changed(e.get_text()))
        box.pack_start(self.entry, False, False, 0)

        self.notebook = Gtk.Notebook()
        self.view = Gtk.TextView()
        self.view.get_buffer().set_text(opts["text"])
        scroll = Gtk.ScrolledWindow()
        scroll.set_size_request(-1, 200)
        scroll.add(self.view)
        self.notebook.append_page(scroll, Gtk.Label(label="notes.txt"))
        self.notebook.append_page(Gtk.Label(label="Nothing here"), Gtk.Label(label="other.txt"))
        box.pack_start(self.notebook, True, True, 0)

        row = Gtk.Box(spacing=6)
        box.pack_start(row, False, False, 0)
        save, cancel = Gtk.Button(label="Save"), Gtk.Button(label="Cancel")
        for b in (save, cancel):
            b.connect("clicked", lambda b: self.acted(b.get_label()))
            row.pack_start(b, False, False, 0)
        for name, w in [("entry", self.entry), ("view", self.view), ("notebook", self.notebook),
                        ("button-save", save), ("button-cancel", cancel)]:
            self.named[name] = w
        self.win.show_all()
        self.entry.grab_focus()

    def acted(self, label):
        self.last_action = label
        self.action_count += 1

    # ---- the state the cases compare with

    def frame(self, w):
        top = self.win
        if not w.get_mapped() or top.get_window() is None:
            return {"x": 0, "y": 0, "w": 0, "h": 0, "mapped": False}
        a = w.get_allocation()
        if w.get_toplevel() is top:
            tx, ty = w.translate_coordinates(top, 0, 0)
            ox, oy = top.get_window().get_origin()[1:]
        else:  # an item of an open menu: its own pop-up window
            tx = ty = 0
            ox, oy = w.get_window().get_origin()[1:]
            ox, oy = ox + a.x, oy + a.y
        return {"x": ox + tx, "y": oy + ty, "w": a.width, "h": a.height, "mapped": True}

    def state(self):
        out = {"pid": os.getpid(), "title": self.win.get_title(), "toolkit": "gtk3"}
        for name in ("entry", "view"):
            text, a, b = self.selection(name)
            out[name] = {"text": text, "selStart": a, "selEnd": b}
        focus = self.win.get_focus()
        out.update({"lastAction": self.last_action, "actionCount": self.action_count,
                    "focus": next((n for n, w in self.named.items() if w == focus), ""),
                    "active": self.win.is_active(),
                    "widgets": {n: self.frame(w) for n, w in self.named.items()}})
        return out


def main():
    sys.exit(fixture_bus.run_gtk_application(Gtk, "deskhand-gtk3-tabs-fixture", "org.deskhand.Gtk3Tabs", Fixture))


if __name__ == "__main__":
    main()
