#!/usr/bin/python3
"""An application on the accessibility bus whose bulk read is slow: it
answers Cache.GetItems after SECONDS of busy work (its CPU clock runs, as a
big application's does while it builds the reply), and answers the plain
Accessible calls of its root at once. It registers with the registry like a
toolkit and prints "ready", then one line per call it answered:
"<member> <path>".

    slow_app.py SESSION_BUS_ADDRESS SECONDS
"""
import sys
import time

from gi.repository import Gio, GLib

XML = """<node>
<interface name="org.a11y.atspi.Cache">
  <method name="GetItems"><arg direction="out" type="a((so)(so)(so)iiassusau)"/></method>
</interface>
<interface name="org.a11y.atspi.Accessible">
  <method name="GetRole"><arg direction="out" type="u"/></method>
  <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
  <method name="GetState"><arg direction="out" type="au"/></method>
</interface>
</node>"""
ROLE_APPLICATION = 75


def main():
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    session = Gio.DBusConnection.new_for_address_sync(sys.argv[1], flags, None, None)
    addr = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None, 0, 5000,
                             None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(addr, flags, None, None)
    seconds = float(sys.argv[2])

    def answer(conn, sender, path, iface, member, params, inv):
        if member == "GetItems":
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                pass
            inv.return_value(GLib.Variant("(a((so)(so)(so)iiassusau))", ([],)))
        elif member == "GetRole":
            inv.return_value(GLib.Variant("(u)", (ROLE_APPLICATION,)))
        elif member == "GetChildren":
            inv.return_value(GLib.Variant("(a(so))", ([],)))
        else:
            inv.return_value(GLib.Variant("(au)", ([0, 0],)))
        print(member, path, flush=True)

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for path in ("/org/a11y/atspi/cache", "/org/a11y/atspi/accessible/root"):
        for iface in node.interfaces:
            bus.register_object(path, iface, answer, None, None)
    bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Socket", "Embed",
                  GLib.Variant("((so))", ((bus.get_unique_name(), "/org/a11y/atspi/accessible/root"),)), None, 0,
                  5000, None)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
