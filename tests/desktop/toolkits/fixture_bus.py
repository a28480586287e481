"""The control interface of the Python fixtures on the session bus, the same
as the GTK 3 fixture's (tests/desktop/fixture/fixture.c): the well-known name
(default org.deskhand.Fixture), object /org/deskhand/Fixture, interface
org.deskhand.Fixture:

    State() -> s                            a JSON object (see the fixture)
    SetText(s widget, s text, u delayMs)    "entry" or "view"
    Select(s widget, i start, i end, u delayMs)   code points
    Focus(s widget)
    Present()

Changes run on the main loop after the delay. Works under any toolkit whose
main loop is GLib's (GTK, and Qt on Linux, whose event dispatcher is GLib's).

A second interface on the same object, org.deskhand.FixtureWrite, as the
GTK 3 fixture's (the fixture calls entry_changed on each change of its
entry):

    SetTextAfter(s whenText, s newText, u delayMicros)
                    once the entry holds whenText, sets it to newText that
                    long after (a user's new value in the middle of a write)
    History() -> as the entry's texts since the last call
"""
import json

from gi.repository import Gio, GLib

INTROSPECTION = """<node><interface name='org.deskhand.Fixture'>
<method name='State'><arg type='s' direction='out'/></method>
<method name='SetText'><arg type='s' direction='in'/><arg type='s' direction='in'/>
<arg type='u' direction='in'/></method>
<method name='Select'><arg type='s' direction='in'/><arg type='i' direction='in'/>
<arg type='i' direction='in'/><arg type='u' direction='in'/></method>
<method name='Focus'><arg type='s' direction='in'/></method>
<method name='Present'/>
</interface><interface name='org.deskhand.FixtureWrite'>
<method name='SetTextAfter'><arg type='s' direction='in'/><arg type='s' direction='in'/>
<arg type='u' direction='in'/></method>
<method name='History'><arg type='as' direction='out'/></method>
</interface></node>"""

_after = {"when": None, "value": None, "delay_us": 0, "fixture": None}
_history = []


def entry_changed(text):
    """Called by the fixture on every change of its entry."""
    _history.append(text)
    if _after["when"] is None or text != _after["when"]:
        return
    _after["when"] = None
    # Microseconds: a write's steps are a fraction of a millisecond apart.
    src = GLib.timeout_source_new(0)
    src.set_ready_time(GLib.get_monotonic_time() + _after["delay_us"])
    def fire(*_):
        _after["fixture"].set_text("entry", _after["value"])
        return False
    src.set_callback(fire)
    src.attach(None)


def later(delay_ms, fn):
    """Runs fn on the main loop, now or after delay_ms."""
    def once():
        fn()
        return False
    if delay_ms:
        GLib.timeout_add(delay_ms, once)
    else:
        once()


def check_widget(name):
    """The widgets a change may name."""
    if name not in ("entry", "view"):
        raise KeyError(name)


def serve(name, fixture):
    """Owns `name` and answers the interface from `fixture`, which has
    state() -> dict, set_text(widget, text), select(widget, start, end),
    focus(widget) and present(); a method that raises KeyError (as a change
    naming no widget does) answers an invalid-argument error."""
    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    _after["fixture"] = fixture

    def on_call(conn, sender, path, iface, method, params, inv):
        args = params.unpack()
        try:
            if method == "SetTextAfter":
                _after.update(when=args[0], value=args[1], delay_us=args[2])
            elif method == "History":
                inv.return_value(GLib.Variant("(as)", (list(_history),)))
                _history.clear()
                return
            elif method == "State":
                inv.return_value(GLib.Variant("(s)", (json.dumps(fixture.state()),)))
                return
            if method == "SetText":
                widget, text, delay = args
                check_widget(widget)
                later(delay, lambda: fixture.set_text(widget, text))
            elif method == "Select":
                widget, start, end, delay = args
                check_widget(widget)
                later(delay, lambda: fixture.select(widget, start, end))
            elif method == "Focus":
                fixture.focus(args[0])
            elif method == "Present":
                fixture.present()
            inv.return_value(None)
        except KeyError as e:
            inv.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", "no widget %s" % e)
        except Exception as e:  # noqa: BLE001 -- a broken fixture answers, it does not leave the caller waiting
            inv.return_dbus_error("org.freedesktop.DBus.Error.Failed", repr(e))

    def on_bus(conn, _name):
        for info in node.interfaces:
            conn.register_object("/org/deskhand/Fixture", info, on_call, None, None)

    return Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, on_bus, None, None)


class GtkFields:
    """A GTK 3 or GTK 4 fixture's entry and text view: their texts and
    selections in code points, and the changes the cases ask for (the same
    calls in both versions)."""

    def selection(self, name):
        if name == "entry":
            text = self.entry.get_text()
            bounds = self.entry.get_selection_bounds()  # PyGObject: () or (start, end)
            a, b = bounds if bounds else (self.entry.get_position(),) * 2
            return text, a, b
        buf = self.view.get_buffer()
        text = buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)
        bounds = buf.get_selection_bounds()
        a, b = bounds if bounds else (buf.get_iter_at_mark(buf.get_insert()),) * 2
        return text, a.get_offset(), b.get_offset()

    def set_text(self, name, text):
        if name == "entry":
            self.entry.set_text(text)
        else:
            self.view.get_buffer().set_text(text)

    def select(self, name, start, end):
        if name == "entry":
            self.entry.select_region(start, end)
        else:
            buf = self.view.get_buffer()
            buf.select_range(buf.get_iter_at_offset(end), buf.get_iter_at_offset(start))

    def focus(self, name):
        self.named[name].grab_focus()

    def present(self):
        self.win.present()


def run_gtk_application(gtk, prgname, application_id, fixture_class):
    """Runs a GtkApplication fixture (GTK 3 or 4, the module given) that
    builds its window on activate, serving the interface meanwhile."""
    opts = args_of(__import__("sys").argv)
    GLib.set_prgname(prgname)
    app = gtk.Application(application_id=application_id, flags=Gio.ApplicationFlags.NON_UNIQUE)
    fx = fixture_class(app, opts)
    app.connect("activate", lambda _a: fx.build())
    serve(opts["name"], fx)
    return app.run(None)


def utf16_to_cp(text, units):
    """The code point offset of a UTF-16 offset into text."""
    return len(text.encode("utf-16-le", "surrogatepass")[:2 * units].decode("utf-16-le", "ignore"))


def cp_to_utf16(text, cps):
    return len(text[:cps].encode("utf-16-le")) // 2


def args_of(argv):
    """--entry TEXT --text TEXT --title TITLE --name BUSNAME, as the GTK 3 fixture takes them (and the Qt
    fixture's --about 1)."""
    opts = {"entry": "", "text": "", "title": "Fixture", "name": "org.deskhand.Fixture", "about": ""}
    for i in range(1, len(argv) - 1, 2):
        key = argv[i].lstrip("-")
        if key in opts:
            opts[key] = argv[i + 1]
    return opts
