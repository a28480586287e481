#!/usr/bin/python3
"""GTK 3 fixtures of the edges a host meets (PyGObject), one kind a process:

    gtk3_edges_fixture.py --kind dialog|focus|terminal [--entry TEXT] [--name BUSNAME]

- dialog: a window with a menu bar (File > New, Help > About…), an entry and
  a Save button; Help > About… runs a modal dialog (Gtk.Dialog.run, a loop
  of its own inside the menu item's handler) with an OK button.
- focus: an entry holding the keyboard focus inside a box that also says
  FOCUSED and EDITABLE, beside another such box (the shape of LibreOffice's
  sheet beside its cell's paragraph, of Qt's viewport around its text).
- terminal: a VTE terminal in which a shell prints a known line, then `cat`
  waits on its input.

It reports its own state on the session bus (fixture_bus.py): the entry's
text and selection, the focused widget, whether the dialog is open, the
terminal's text. Focus("dialog") opens the About dialog as its menu item
does; Focus("entry") closes it and focuses the entry.
"""
import os
import sys

import gi

# GTK takes --name (the program's name for the window manager) out of
# sys.argv when it starts: the arguments as given.
ARGV = list(sys.argv)
gi.require_version("Gtk", "3.0")
gi.require_version("Atk", "1.0")
from gi.repository import Atk, GLib, Gtk  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture_bus  # noqa: E402

TERMINAL_LINE = "deskhand terminal line"


class FocusedBoxAccessible(Gtk.ContainerAccessible):
    """A container that says FOCUSED and EDITABLE whatever has the focus."""

    def do_ref_state_set(self):
        states = Gtk.ContainerAccessible.do_ref_state_set(self)
        states.add_state(Atk.StateType.FOCUSED)
        states.add_state(Atk.StateType.EDITABLE)
        return states


class FocusedBox(Gtk.Box):
    pass


FocusedBox.set_accessible_type(FocusedBoxAccessible.__gtype__)


class Fixture(fixture_bus.GtkFields):
    def __init__(self, kind, opts):
        self.kind, self.named, self.dialog = kind, {}, None
        self.last_action, self.action_count = "", 0
        GLib.set_prgname(f"deskhand-gtk3-{kind}-fixture")
        self.win = Gtk.Window(title=f"Edges {kind}")
        self.win.set_default_size(520, 320)
        self.win.move(40, 40)
        self.win.connect("destroy", Gtk.main_quit)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.win.add(box)
        self.entry = Gtk.Entry(text=opts["entry"])
        self.entry.connect("changed", lambda e: fixture_bus.entry_changed(e.get_text()))
        self.named["entry"] = self.entry
        self.view = Gtk.TextView()  # the fields' interface names a view
        self.terminal = None
        if kind == "dialog":
            box.pack_start(self.menu_bar(), False, False, 0)
            box.pack_start(self.entry, False, False, 0)
            save = Gtk.Button(label="Save")
            save.connect("clicked", lambda _b: self.acted("Save"))
            box.pack_start(save, False, False, 0)
        elif kind == "focus":
            beside = FocusedBox()
            beside.pack_start(Gtk.Label(label="Sheet"), True, True, 0)
            around = FocusedBox()
            around.pack_start(self.entry, True, True, 0)
            box.pack_start(beside, False, False, 0)
            box.pack_start(around, False, False, 0)
        else:
            gi.require_version("Vte", "2.91")
            from gi.repository import Vte
            self.terminal = Vte.Terminal()
            self.terminal.set_size(60, 10)
            self.terminal.spawn_async(Vte.PtyFlags.DEFAULT, None,
                                      ["/bin/sh", "-c", f"printf '{TERMINAL_LINE}\\n'; exec cat"], None,
                                      GLib.SpawnFlags.DEFAULT, None, None, -1, None, None, None)
            self.named["terminal"] = self.terminal
            box.pack_start(self.terminal, True, True, 0)
        self.win.show_all()
        (self.terminal or self.entry).grab_focus()

    def menu_bar(self):
        bar = Gtk.MenuBar()
        for title, items in [("_File", [("_New", lambda: self.acted("New"))]),
                             ("_Help", [("_About…", self.about)])]:
            top = Gtk.MenuItem.new_with_mnemonic(title)
            menu = Gtk.Menu()
            for label, fn in items:
                item = Gtk.MenuItem.new_with_mnemonic(label)
                item.connect("activate", lambda _i, fn=fn: fn())
                menu.append(item)
            top.set_submenu(menu)
            bar.append(top)
        return bar

    def acted(self, label):
        self.last_action = label
        self.action_count += 1

    def about(self):
        """The About dialog, modal, run in a loop of its own until OK."""
        self.acted("About")
        self.dialog = Gtk.Dialog(title="About Edges", transient_for=self.win, modal=True)
        self.dialog.get_content_area().add(Gtk.Label(label="deskhand's GTK 3 fixture"))
        self.dialog.add_button("OK", Gtk.ResponseType.OK)
        self.dialog.show_all()
        self.dialog.run()
        self.dialog.destroy()
        self.dialog = None

    # ---- the state the cases compare with

    def state(self):
        text, a, b = self.selection("entry")
        focus = self.win.get_focus()
        out = {"pid": os.getpid(), "title": self.win.get_title(), "kind": self.kind,
               "entry": {"text": text, "selStart": a, "selEnd": b},
               "focus": next((n for n, w in self.named.items() if w is focus), ""),
               "lastAction": self.last_action, "actionCount": self.action_count,
               "dialog": bool(self.dialog and self.dialog.get_visible()), "widgets": {}}
        if self.terminal:
            out["terminal"] = self.terminal.get_text(None, None)[0]
        return out

    def focus(self, name):
        if name == "dialog":
            GLib.idle_add(lambda: self.about() and False)
            return
        if self.dialog:
            self.dialog.response(Gtk.ResponseType.OK)
        self.named[name].grab_focus()


def main():
    kind = ARGV[ARGV.index("--kind") + 1] if "--kind" in ARGV[1:-1] else "dialog"
    argv = [a for i, a in enumerate(ARGV) if a != "--kind" and (i == 0 or ARGV[i - 1] != "--kind")]
    opts = fixture_bus.args_of(argv)
    fx = Fixture(kind, opts)
    fixture_bus.serve(opts["name"], fx)
    Gtk.main()


if __name__ == "__main__":
    main()
