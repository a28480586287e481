#!/usr/bin/python3
"""A WebKitGTK browser window of the desktop cases (PyGObject, WebKit2 4.1 on
GTK 3): a window titled TITLE whose web view loads URL. The page lives in
WebKit's web process; the window, in this one.

    webkit_fixture.py URL [TITLE]
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402


def main():
    url = sys.argv[1]
    GLib.set_prgname("deskhand-webkit-fixture")
    win = Gtk.Window(title=sys.argv[2] if len(sys.argv) > 2 else "WebKit fixture")
    win.set_default_size(900, 640)
    win.move(40, 40)
    win.connect("destroy", Gtk.main_quit)
    # Its own context in memory: no cache, no cookies, nothing of another run.
    view = WebKit2.WebView.new_with_context(WebKit2.WebContext.new_ephemeral())
    win.add(view)
    view.load_uri(url)
    win.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
