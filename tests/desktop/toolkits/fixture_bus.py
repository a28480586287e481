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
</interface></node>"""


def later(delay_ms, fn):
    """Runs fn on the main loop, now or after delay_ms."""
    def once():
        fn()
        return False
    if delay_ms:
        GLib.timeout_add(delay_ms, once)
    else:
        once()


def serve(name, fixture):
    """Owns `name` and answers the interface from `fixture`, which has
    state() -> dict, set_text(widget, text), select(widget, start, end),
    focus(widget) and present(); a method that raises KeyError answers an
    invalid-argument error."""
    info = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces[0]

    def on_call(conn, sender, path, iface, method, params, inv):
        args = params.unpack()
        try:
            if method == "State":
                inv.return_value(GLib.Variant("(s)", (json.dumps(fixture.state()),)))
                return
            if method == "SetText":
                widget, text, delay = args
                fixture.check_widget(widget)
                later(delay, lambda: fixture.set_text(widget, text))
            elif method == "Select":
                widget, start, end, delay = args
                fixture.check_widget(widget)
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
        conn.register_object("/org/deskhand/Fixture", info, on_call, None, None)

    return Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, on_bus, None, None)


def utf16_to_cp(text, units):
    """The code point offset of a UTF-16 offset into text."""
    return len(text.encode("utf-16-le", "surrogatepass")[:2 * units].decode("utf-16-le", "ignore"))


def cp_to_utf16(text, cps):
    return len(text[:cps].encode("utf-16-le")) // 2


def args_of(argv):
    """--entry TEXT --text TEXT --title TITLE --name BUSNAME, as the GTK 3 fixture takes them."""
    opts = {"entry": "", "text": "", "title": "Fixture", "name": "org.deskhand.Fixture"}
    for i in range(1, len(argv) - 1, 2):
        key = argv[i].lstrip("-")
        if key in opts:
            opts[key] = argv[i + 1]
    return opts
