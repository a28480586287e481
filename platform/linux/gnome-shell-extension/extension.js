/* The windows of this GNOME Shell session, for programs of the same user:
 * one D-Bus method on the shell's own session bus connection
 * (org.gnome.Shell, /io/github/deskhand/Windows,
 * io.github.deskhand.Windows.GetWindows) answering, bottom of the stacking
 * order first, each window's process id, title, focus and rectangles
 * (the frame the user sees and the buffer the client draws, shadows
 * included), whether it shows on the active workspace and whether it is an
 * X11 client. It takes no
 * argument, changes nothing and evaluates nothing; a caller running as
 * another user is refused. */
'use strict';

const { Gio, GLib, Meta } = imports.gi;

const PATH = '/io/github/deskhand/Windows';
const IFACE = `<node>
  <interface name="io.github.deskhand.Windows">
    <method name="GetWindows">
      <arg type="s" direction="out" name="windows"/>
    </method>
  </interface>
</node>`;
// Far past any real desktop: a reply stays small whatever the session holds.
const MAX_WINDOWS = 512;
const MAX_TITLE = 1024;

function rect(r) {
    return { x: r.x, y: r.y, width: r.width, height: r.height };
}

function windowList() {
    const focus = global.display.focus_window;
    const active = global.workspace_manager.get_active_workspace();
    const shell = new Gio.Credentials().get_unix_pid();
    const out = [];
    // The window actors come in the stacking order, bottom first.
    for (const actor of global.get_window_actors()) {
        if (out.length >= MAX_WINDOWS)
            break;
        const w = actor.get_meta_window();
        if (!w)
            continue;
        const pid = w.get_pid();
        // (The shell's own stage window under Xwayland is no user's.)
        if (!(pid > 0) || pid === shell)
            continue;
        const title = (w.get_title() || '').substring(0, MAX_TITLE);
        out.push({
            pid,
            title,
            focused: w === focus,
            // An X11 client's own answers count in the X server's
            // coordinates, a Wayland client's in its surface's.
            x11: w.get_client_type() === Meta.WindowClientType.X11,
            showing: !w.minimized && (w.is_on_all_workspaces() || w.located_on_workspace(active)),
            frame: rect(w.get_frame_rect()),
            buffer: rect(w.get_buffer_rect()),
        });
    }
    return JSON.stringify({ windows: out });
}

function callerUid(sender) {
    return new Promise((resolve, reject) => {
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionUnixUser', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, 2000, null, (conn, res) => {
                try {
                    resolve(conn.call_finish(res).deepUnpack()[0]);
                } catch (e) {
                    reject(e);
                }
            });
    });
}

class WindowsService {
    GetWindowsAsync(params, invocation) {
        const sender = invocation.get_sender();
        // No argument is taken (the interface says so; a call with some is
        // refused here too, whatever reached us).
        if (params.length !== 0 || typeof sender !== 'string' || sender.length === 0) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.InvalidArgs', 'GetWindows takes no argument');
            return;
        }
        callerUid(sender).then(uid => {
            if (uid !== new Gio.Credentials().get_unix_user()) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                    'only programs of this session are answered');
                return;
            }
            invocation.return_value(new GLib.Variant('(s)', [windowList()]));
        }).catch(() => {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied', 'the caller is not known');
        });
    }
}

class Extension {
    constructor() {
        this._exported = null;
    }

    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(IFACE, new WindowsService());
        this._exported.export(Gio.DBus.session, PATH);
    }

    disable() {
        if (this._exported) {
            this._exported.unexport();
            this._exported = null;
        }
    }
}

function init() {
    return new Extension();
}
