#!/usr/bin/python3
"""A stand-in for systemd-logind on a private bus, for the session cases:
GetSession("auto") answers one session, whose properties say whether it is
active, remote and locked. GetSessionByPID fails, as it does for processes
in a user manager's scope on systemd desktops.

    fake_logind.py BUS_ADDRESS ACTIVE REMOTE LOCKED [IDLE IDLE_SINCE_US]

ACTIVE, REMOTE, LOCKED and IDLE are true or false; IDLE_SINCE_US is the
IdleSinceHint (CLOCK_REALTIME microseconds). Without them the session is not
idle, since 0, as logind says of a session whose desktop sets no hint.

Prints "ready" once it owns org.freedesktop.login1; runs until killed.
"""
import sys

from gi.repository import Gio, GLib

XML = """<node>
<interface name='org.freedesktop.login1.Manager'>
  <method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>
  <method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>
</interface>
<interface name='org.freedesktop.login1.Session'>
  <property name='Id' type='s' access='read'/>
  <property name='Name' type='s' access='read'/>
  <property name='User' type='(uo)' access='read'/>
  <property name='Active' type='b' access='read'/>
  <property name='Remote' type='b' access='read'/>
  <property name='LockedHint' type='b' access='read'/>
  <property name='IdleHint' type='b' access='read'/>
  <property name='IdleSinceHint' type='t' access='read'/>
</interface>
</node>"""
SESSION = "/org/freedesktop/login1/session/_37"


def main():
    address, active, remote, locked = sys.argv[1], *(a == "true" for a in sys.argv[2:5])
    idle = len(sys.argv) > 5 and sys.argv[5] == "true"
    idle_since = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def call(conn, sender, path, iface, method, params, invocation):
        if method == "GetSession" and params.unpack()[0] == "auto":
            invocation.return_value(GLib.Variant("(o)", (SESSION,)))
        else:
            invocation.return_dbus_error("org.freedesktop.login1.NoSessionForPID", "no session")

    values = {"Id": GLib.Variant("s", "7"), "Name": GLib.Variant("s", "deskhand"),
              "User": GLib.Variant("(uo)", (1000, "/org/freedesktop/login1/user/_1000")),
              "Active": GLib.Variant("b", active), "Remote": GLib.Variant("b", remote),
              "LockedHint": GLib.Variant("b", locked), "IdleHint": GLib.Variant("b", idle),
              "IdleSinceHint": GLib.Variant("t", idle_since)}

    def get(conn, sender, path, iface, name):
        return values[name]

    bus.register_object("/org/freedesktop/login1", info.interfaces[0], call, None, None)
    bus.register_object(SESSION, info.interfaces[1], None, get, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.freedesktop.login1", 4)), None, 0, 5000, None)
    if reply.unpack()[0] != 1:
        sys.exit("cannot own org.freedesktop.login1")
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
