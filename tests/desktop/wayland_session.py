#!/usr/bin/python3
"""A headless Wayland session for the desktop cases: sway or Mutter, a
private session bus, the accessibility bus with IsEnabled set, XWayland
(optional), and the applications the cases read, all run as an unprivileged
user of the harness's own (sway will not run as root). Everything started is
recorded by process id in the session's state directory and ended by those
ids only (desktop.sh stop, which also ends their descendants); a watchdog
ends the session when the process that started it is gone.

    session = wayland_session.start("sway")       # or "mutter"; keyboard=PATH
    session.env        the environment a program of the suite runs with
    session.pids       name -> process id of what was started
    session.launch("gtk3", [fixture, ...], kind="wayland")   -> the app's pid
    session.run([prog, args...])   runs a command as the session's user
    session.stop()

    wayland_session.py sway|mutter|gnome|kwin [--no-xwayland] [--apps] [--seat-keyboard PATH]
                       [--fake-input PROGRAM] --hold
        prints the session's environment as shell exports, then "# ready",
        and keeps it up until killed (SIGTERM or SIGINT end it cleanly).

Run as root, the session's processes run as the user deskhand-wl (created
with useradd when missing); run as anyone else, as that user.

Under sway the seat gets a keyboard and a pointer for the whole session
(seat_keyboard.cpp, built as deskhand-seat-keyboard), as a real session has: a
seat without a keyboard gives no window keyboard focus. Session.seat_input
clicks and types through them.
"""
import argparse
import json
import os
import pwd
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DESKTOP = os.path.join(HERE, "desktop.sh")
KITS = os.path.join(HERE, "toolkits")
USER = "deskhand-wl"
WIDTH, HEIGHT = 1280, 800
PY = "/usr/bin/python3"  # Debian's: the one with gi, pyatspi and PyQt5



SESSION_BUS_CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

class Unavailable(Exception):
    """The compositor cannot run on this machine (a skip, not a failure)."""


def ensure_user(name=USER):
    """The user's (uid, gid), created as a system user without a home when missing."""
    for _ in range(20):
        try:
            pw = pwd.getpwnam(name)
            return pw.pw_uid, pw.pw_gid
        except KeyError:
            pass
        # Two groups starting at once race here; the loser sees the user on the next look.
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", name], capture_output=True, timeout=30)
        time.sleep(0.1)
    raise RuntimeError(f"cannot create the user {name}")


def as_user_prefix(uid, gid):
    """The command prefix that runs a command as the user (for a shell)."""
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"]


def readable_by(uid, gid, *paths):
    """The paths the user cannot read (directories: list and enter)."""
    if os.geteuid() != 0:
        return [p for p in paths if not os.access(p, os.R_OK)]
    bad = []
    for p in paths:
        test = ["test", "-r", p] + (["-a", "-x", p] if os.path.isdir(p) else [])
        if subprocess.run(as_user_prefix(uid, gid) + test).returncode != 0:
            bad.append(p)
    return bad


def wait_until(what, pred, seconds, proc=None, log=None):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if pred():
            return
        if proc is not None and proc.poll() is not None:
            raise Unavailable(f"{what}: the process ended ({proc.returncode}); {tail(log)}")
        time.sleep(0.05)
    raise RuntimeError(f"{what}: not within {seconds} s; {tail(log)}")


def tail(path, lines=3):
    if not path or not os.path.exists(path):
        return ""
    with open(path, errors="replace") as f:
        return " | ".join(f.read().strip().splitlines()[-lines:])


# The frame check (frame_check.py, desktop.sh's too), run as the user.
# GNOME Shell's extensions of a session: uuid -> folder. The project's own
# window list, and the harness's that turns on the shell's unsafe mode, so
# that the cases can check against the shell's own answers (Eval).
GNOME_EXTENSIONS = {
    "windows@deskhand.github.io": os.path.join(ROOT, "platform", "linux", "gnome-shell-extension"),
    "unsafe@tests.deskhand.github.io": os.path.join(HERE, "gnome-unsafe"),
}
FRAME_CHECK = os.path.join(HERE, "frame_check.py")


class Session:
    def __init__(self, compositor, xwayland=True, user=USER, keyboard=None, fake_input=()):
        if compositor not in ("sway", "mutter", "gnome", "kwin"):
            raise ValueError(compositor)
        self.compositor, self.xwayland = compositor, xwayland
        self.keyboard = keyboard or default_keyboard()
        self.fake_input = [os.path.realpath(p) for p in fake_input]  # KWin: the programs granted its fake input
        self.seat_device, self.seat_said = None, b""  # sway's seat devices, their unread answers
        if os.geteuid() == 0:
            self.uid, self.gid = ensure_user(user)
            self.switch = True
        else:
            self.uid, self.gid = os.getuid(), os.getgid()
            self.switch = False
        self.user = pwd.getpwuid(self.uid).pw_name
        self.pids = {}
        self.timings = {}  # step -> seconds it took
        self.state = tempfile.mkdtemp(prefix=f"deskhand-wl-{compositor}-")
        self.run_dir = os.path.join(self.state, "run")
        self.home = os.path.join(self.state, "home")
        for d in (self.run_dir, self.home):
            os.mkdir(d, 0o700)
        open(os.path.join(self.state, "pids"), "w").close()
        if self.switch:
            for d in (self.state, self.run_dir, self.home, os.path.join(self.state, "pids")):
                os.chown(d, self.uid, self.gid)
        self.watchdog = None
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "HOME": self.home,
            "USER": self.user,
            "XDG_RUNTIME_DIR": self.run_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_SESSION_TYPE": "wayland",
            "GSETTINGS_BACKEND": "memory",
            "GTK_USE_PORTAL": "0",
            "NO_AT_BRIDGE": "0",
            # GTK 4 draws with cairo: GL on Mesa's software rasterizer keeps
            # an animated window from ever idling (desktop.sh).
            "GSK_RENDERER": "cairo",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            # desktop.sh stop ends only processes that carry their session's mark.
            "DESKHAND_DESKTOP": self.state,
        }

    # ---- processes

    def log(self, name):
        return os.path.join(self.state, f"{name}.log")

    def record(self, name, pid):
        self.pids[name] = pid
        with open(os.path.join(self.state, "pids"), "a") as f:
            f.write(f"{pid}\n")

    def spawn(self, name, cmd, env=None, stdout=None, stdin=subprocess.DEVNULL):
        """Starts a command as the user in its own process group, recorded by id."""
        log = open(self.log(name), "ab")
        kw = dict(user=self.uid, group=self.gid, extra_groups=[]) if self.switch else {}
        p = subprocess.Popen(list(map(str, cmd)), env=env or self.env, cwd=self.state, stdin=stdin,
                             stdout=stdout or log, stderr=log, start_new_session=True, **kw)
        log.close()
        self.record(name, p.pid)
        return p

    def run(self, cmd, env=None, timeout=30, stdin=None, **kw):
        """Runs a command as the user and waits for it (a CompletedProcess, bytes)."""
        if self.switch:
            kw.update(user=self.uid, group=self.gid, extra_groups=[])
        return subprocess.run(list(map(str, cmd)), env=env or self.env, cwd=self.state, input=stdin,
                              capture_output=True, timeout=timeout, **kw)

    def gdbus(self, *args, timeout=10):
        r = self.run(["gdbus", "call", "--session", *args], timeout=timeout)
        return r.returncode, r.stdout.decode().strip(), r.stderr.decode().strip()

    # ---- the session

    def start(self):
        needed = [{"gnome": "gnome-shell", "kwin": "/usr/bin/kwin_wayland"}.get(self.compositor, self.compositor),
                  "dbus-daemon",
                  "/usr/libexec/at-spi-bus-launcher"]
        missing = [n for n in needed + (["Xwayland"] if self.xwayland else []) if not shutil.which(n)]
        if missing:
            raise Unavailable("not installed: " + ", ".join(missing))
        t_all = time.time()
        self.start_watchdog()
        self.start_bus()
        self.start_a11y()
        t0 = time.time()
        if self.compositor == "sway":
            self.start_sway()
        elif self.compositor == "gnome":
            self.start_gnome_shell()
        elif self.compositor == "kwin":
            self.start_kwin()
        else:
            self.start_mutter()
        self.timings["compositor"] = round(time.time() - t0, 2)
        self.timings["session"] = round(time.time() - t_all, 2)
        return self

    def start_watchdog(self):
        # Detached, and not among the recorded ids: it outlives a harness
        # killed by a time limit and stops the session then.
        script = ('while kill -0 "$1" 2>/dev/null && [ -d "$2" ]; do sleep 0.5; done; '
                  '[ -d "$2" ] && "$3" stop "$2"')
        self.watchdog = subprocess.Popen(["bash", "-c", script, "watchdog", str(os.getpid()), self.state, DESKTOP],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)

    def start_bus(self):
        """A session bus that starts none of the machine's services (keyring,
        portals, gvfs...), as desktop.sh's: no application waits on one."""
        t0 = time.time()
        services = os.path.join(self.state, "bus-services")
        os.mkdir(services, 0o700)
        conf = os.path.join(self.state, "session.conf")
        with open(conf, "w") as f:
            f.write(SESSION_BUS_CONF.format(services=services))
        if self.switch:
            os.chown(services, self.uid, self.gid)
        p = self.spawn("session-bus", ["dbus-daemon", "--config-file=" + conf, "--nofork", "--print-address=1"],
                       stdout=subprocess.PIPE)
        line = p.stdout.readline().decode().strip()
        p.stdout.close()
        if not line:
            raise RuntimeError("dbus-daemon printed no address; " + tail(self.log("session-bus")))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = line
        self.timings["session-bus"] = round(time.time() - t0, 2)

    def start_a11y(self):
        t0 = time.time()
        self.spawn("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        get = ["--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"]
        wait_until("the accessibility bus", lambda: self.gdbus(*get)[0] == 0, 10, log=self.log("a11y-bus"))
        code, out, err = self.gdbus("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                                    "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")
        if code != 0:
            raise RuntimeError("cannot set IsEnabled: " + err)
        self.timings["a11y-bus"] = round(time.time() - t0, 2)

    def start_sway(self):
        conf = os.path.join(self.state, "sway.conf")
        with open(conf, "w") as f:
            f.write(f"output HEADLESS-1 resolution {WIDTH}x{HEIGHT}\n")
            # Every window floats at its own size, as on a desktop with a
            # stacking window manager; tiles of 256 px would cut the fixtures.
            f.write('for_window [app_id=".*"] floating enable\nfor_window [class=".*"] floating enable\n')
            # At start, not on the first X client: the session's DISPLAY is
            # known and XWayland's start is not charged to a case.
            f.write("xwayland force\n" if self.xwayland else "xwayland disable\n")
        os.chmod(conf, 0o644)
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        p = self.spawn("sway", ["sway", "-c", conf], env=env)
        sock = os.path.join(self.run_dir, f"sway-ipc.{self.uid}.{p.pid}.sock")
        self.env["SWAYSOCK"] = sock

        def answers():
            return os.path.exists(sock) and self.run(["swaymsg", "-t", "get_version"], timeout=5).returncode == 0
        wait_until("sway", answers, 15, proc=p, log=self.log("sway"))
        # The displays sway gives its clients, from a client it starts.
        out = os.path.join(self.state, "sway-env")
        # (";" and "," would end sway's command.)
        self.run(["swaymsg", "exec", f"env -0 >{shlex.quote(out)}.part && mv {shlex.quote(out)}.part {shlex.quote(out)}"])
        wait_until("sway's client environment", lambda: os.path.exists(out), 5, proc=p, log=self.log("sway"))
        given = dict(kv.split("=", 1) for kv in open(out).read().split("\0") if "=" in kv)
        self.env["WAYLAND_DISPLAY"] = given["WAYLAND_DISPLAY"]
        if self.xwayland:
            if "DISPLAY" not in given:
                raise RuntimeError("sway gave no DISPLAY with XWayland on")
            self.env["DISPLAY"] = given["DISPLAY"]
            self.wait_x(self.find_xwayland(given["DISPLAY"]))
        self.start_seat_keyboard(p)

    def start_seat_keyboard(self, sway):
        """The seat's keyboard and pointer (headless sway has no input
        device): virtual ones that stay until the session ends; ready once
        sway's seat shows both capabilities (wl_seat's 2 and 1). It takes
        commands on its standard input (seat_input)."""
        t0 = time.time()
        if not os.access(self.keyboard, os.X_OK):
            raise RuntimeError(f"no seat keyboard at {self.keyboard} (cmake --build --preset linux)")
        env = dict(self.env)
        env.pop("DISPLAY", None)
        kb = self.spawn("seat-keyboard", [self.keyboard, WIDTH, HEIGHT], env=env, stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE)
        self.seat_device, self.seat_said = kb, b""

        def has_keyboard():
            # Its end is a fault of the harness, not a compositor that cannot run here.
            if kb.poll() is not None:
                raise RuntimeError(f"the seat keyboard ended ({kb.returncode}); {tail(self.log('seat-keyboard'))}")
            if self.compositor == "kwin":
                # KWin's fake input: ready once the program says so.
                if select.select([kb.stdout], [], [], 0.05)[0]:
                    self.seat_said += os.read(kb.stdout.fileno(), 256)
                return self.seat_said.startswith(b"ready\n")
            r = self.run(["swaymsg", "-r", "-t", "get_seats"], timeout=5)
            try:
                return any(seat.get("capabilities", 0) & 3 == 3 for seat in json.loads(r.stdout))
            except ValueError:
                return False
        wait_until("the seat's keyboard", has_keyboard, 10, log=self.log("seat-keyboard"))
        if sway.poll() is not None:
            raise Unavailable(f"{self.compositor} ended; {tail(self.log(self.compositor))}")
        self.timings["seat-keyboard"] = round(time.time() - t0, 2)

    def seat_input(self, command, timeout=5):
        """One command to sway's seat devices ("click X Y", "key CODE"),
        back once sway has taken it."""
        p = self.seat_device
        if p is None or p.poll() is not None:
            raise RuntimeError("no seat devices in this session")
        p.stdin.write(command.encode() + b"\n")
        p.stdin.flush()
        deadline, fd = time.time() + timeout, p.stdout.fileno()
        while True:
            head, nl, rest = self.seat_said.partition(b"\n")
            if nl:
                self.seat_said = rest
                if head == b"ready":  # (its first line)
                    continue
                if head != b"ok":
                    raise RuntimeError(f"the seat devices answered {head!r} to {command!r}")
                return
            left = deadline - time.time()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise RuntimeError(f"the seat devices did not answer {command!r}")
            got = os.read(fd, 256)
            if not got:
                raise RuntimeError(f"the seat devices ended; {tail(self.log('seat-keyboard'))}")
            self.seat_said += got

    def start_mutter(self, program="mutter", env=None):
        name = "wayland-deskhand"
        cmd = [program, "--headless", "--wayland", f"--wayland-display={name}",
               "--virtual-monitor", f"{WIDTH}x{HEIGHT}"]
        if not self.xwayland:
            cmd.append("--no-x11")
        p = self.spawn(program, cmd, env=env)
        sock = os.path.join(self.run_dir, name)
        self.env["WAYLAND_DISPLAY"] = name

        def up():
            # Its D-Bus names come once its compositor is set up.
            return os.path.exists(sock) and self.gdbus(
                "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path", "/org/gnome/Mutter/DisplayConfig",
                "--method", "org.freedesktop.DBus.Peer.Ping")[0] == 0
        wait_until(program, up, 20, proc=p, log=self.log(program))
        self.mutter_xwayland(p, program)
        return p

    def start_gnome_shell(self):
        """GNOME Shell itself, headless: a private bus stands in for the
        system bus (its login manager ends the shell without one), and the
        extensions are in the user's folder before it starts: the project's
        window list (platform/linux/gnome-shell-extension) and the harness's
        own, which turns the shell's unsafe mode on for the harness's
        checks (tests/desktop/gnome-unsafe). Both enabled as a user does,
        through org.gnome.Shell.Extensions."""
        t0 = time.time()
        p = self.spawn("system-bus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                       stdout=subprocess.PIPE)
        line = p.stdout.readline().decode().strip()
        p.stdout.close()
        if not line:
            raise RuntimeError("the stand-in system bus printed no address; " + tail(self.log("system-bus")))
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = line
        folder = os.path.join(self.env["XDG_DATA_HOME"], "gnome-shell", "extensions")
        for uuid, src in GNOME_EXTENSIONS.items():
            shutil.copytree(src, os.path.join(folder, uuid))
        if self.switch:
            for root, dirs, files in os.walk(self.home):
                for n in [root] + [os.path.join(root, f) for f in files]:
                    os.chown(n, self.uid, self.gid)
        self.start_mutter("gnome-shell")
        shell = self.pids["gnome-shell"]
        for uuid in GNOME_EXTENSIONS:
            def enabled(uuid=uuid):
                code, out, _ = self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                                          "--method", "org.gnome.Shell.Extensions.EnableExtension", uuid)
                return code == 0 and "true" in out
            wait_until(f"the shell's extension {uuid}", enabled, 15, log=self.log("gnome-shell"))
        wait_until("the shell's unsafe mode", lambda: self.shell_eval("1") == "1", 10, log=self.log("gnome-shell"))
        self.timings["gnome-shell"] = round(time.time() - t0, 2)
        return shell

    def start_kwin(self):
        """KWin headless (--virtual). /usr/bin/kwin_wayland carries a file
        capability (cap_sys_resource) that an unprivileged user's process
        cannot take here: a copy without it runs, under the same file name
        (KWin's own Qt platform plug-in loads only into a program of that
        name)."""
        # The seat's devices go through KWin's fake input too (seat_input).
        self.fake_input.append(os.path.realpath(self.keyboard))
        self.grant_fake_input()
        folder = os.path.join(self.state, "kwin-bin")
        os.mkdir(folder)
        program = os.path.join(folder, "kwin_wayland")
        shutil.copyfile("/usr/bin/kwin_wayland", program)  # (the copy has no capability)
        os.chmod(program, 0o755)
        name = "wayland-deskhand"
        cmd = [program, "--virtual", "--no-lockscreen", "--no-global-shortcuts", "--width", WIDTH,
               "--height", HEIGHT, "--socket", name]
        if self.xwayland:
            cmd.append("--xwayland")
        p = self.spawn("kwin", cmd)
        sock = os.path.join(self.run_dir, name)
        self.env["WAYLAND_DISPLAY"] = name

        def up():
            return os.path.exists(sock) and self.gdbus(
                "--dest", "org.kde.KWin", "--object-path", "/KWin", "--method", "org.freedesktop.DBus.Peer.Ping")[0] == 0
        wait_until("kwin", up, 20, proc=p, log=self.log("kwin"))
        if self.xwayland:
            # KWin's Xwayland is its child too, its display on its command line.
            xw = []
            wait_until("kwin's Xwayland", lambda: xw.extend(self.children_named(p.pid, "Xwayland")) or xw, 15,
                       proc=p, log=self.log("kwin"))
            args = open(f"/proc/{xw[0]}/cmdline", "rb").read().decode().split("\0")
            display = next((a for a in args if re.fullmatch(r":\d+", a)), None)
            if display is None:
                raise RuntimeError("kwin's Xwayland names no display: " + " ".join(args))
            self.env["DISPLAY"] = display
            if "-auth" in args:
                self.env["XAUTHORITY"] = args[args.index("-auth") + 1]
            self.wait_x(xw[0])
        self.start_seat_keyboard(p)
        return p

    def grant_fake_input(self):
        """KWin offers its fake input to a program a desktop file names with
        X-KDE-Wayland-Interfaces, through KService's cache: the files in the
        user's applications folder, the cache built before KWin starts."""
        if not self.fake_input:
            return
        folder = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(folder, exist_ok=True)
        for i, program in enumerate(self.fake_input):
            with open(os.path.join(folder, f"deskhand-poster-{i}.desktop"), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName={os.path.basename(program)}\nExec={program}\n"
                        "NoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
        if self.switch:
            for root, dirs, files in os.walk(self.home):
                for n in [root] + [os.path.join(root, f) for f in files]:
                    os.chown(n, self.uid, self.gid)
        r = self.run(["kbuildsycoca5", "--noincremental"], timeout=60)
        if r.returncode != 0:
            raise RuntimeError("kbuildsycoca5 failed: " + r.stderr.decode()[-300:])

    def shell_eval(self, script):
        """What org.gnome.Shell.Eval answers for script (its JSON text), or
        None when it refuses (the harness's checks only: unsafe mode)."""
        code, out, _ = self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                                  "--method", "org.gnome.Shell.Eval", script)
        m = re.fullmatch(r"\(true, '(.*)'\)", out, re.S) if code == 0 else None
        return m.group(1) if m else None

    def mutter_xwayland(self, p, program):
        if self.xwayland:
            # Mutter's Xwayland is its child: its display and the cookie file
            # X clients need are on its command line.
            xw = []
            wait_until("mutter's Xwayland", lambda: xw.extend(self.children_named(p.pid, "Xwayland")) or xw, 15,
                       proc=p, log=self.log(program))
            args = open(f"/proc/{xw[0]}/cmdline", "rb").read().decode().split("\0")
            display = next(a for a in args if re.fullmatch(r":\d+", a))
            self.env["DISPLAY"] = display
            if "-auth" in args:
                self.env["XAUTHORITY"] = args[args.index("-auth") + 1]
            self.wait_x(xw[0])

    def find_xwayland(self, display):
        """sway's Xwayland (it double-forks: no parent of ours), by its
        display on the command line and its owner; recorded so stop() ends it."""
        deadline = time.time() + 10
        while time.time() < deadline:
            for d in os.listdir("/proc"):
                if not d.isdigit():
                    continue
                try:
                    if os.stat(f"/proc/{d}").st_uid != self.uid:
                        continue
                    args = open(f"/proc/{d}/cmdline", "rb").read().decode().split("\0")
                except OSError:
                    continue
                if os.path.basename(args[0]) == "Xwayland" and display in args[1:2]:
                    self.record("xwayland", int(d))
                    return int(d)
            time.sleep(0.05)
        raise RuntimeError(f"no Xwayland on {display}")

    def children_named(self, pid, name):
        out = []
        for d in os.listdir("/proc"):
            if not d.isdigit():
                continue
            try:
                stat = open(f"/proc/{d}/stat").read()
            except OSError:
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            if comm == name and int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                out.append(int(d))
        return out

    def wait_x(self, xwayland_pid):
        t0 = time.time()
        wait_until("XWayland", lambda: self.run(["xdpyinfo"], timeout=5).returncode == 0, 15)
        self.pids.setdefault("xwayland", xwayland_pid)
        self.timings["xwayland"] = round(time.time() - t0, 2)

    # ---- applications

    def app_env(self, kind):
        """An application's environment: natively on Wayland, or an X11 client of XWayland."""
        env = dict(self.env)
        if kind == "x11":
            if "DISPLAY" not in env:
                raise RuntimeError("no XWayland in this session")
            env.pop("WAYLAND_DISPLAY", None)
            env.update(GDK_BACKEND="x11", QT_QPA_PLATFORM="xcb")
        else:
            for k in ("DISPLAY", "XAUTHORITY"):
                env.pop(k, None)
            env.update(GDK_BACKEND="wayland", QT_QPA_PLATFORM="wayland", MOZ_ENABLE_WAYLAND="1")
        return env

    def launch(self, name, cmd, kind="wayland", seconds=40):
        """Starts an application and waits for a SHOWING frame of it; the
        process id of the application (cmd's, or a child's)."""
        t0 = time.time()
        for attempt in (1, 2):
            p = self.spawn(name, cmd, env=self.app_env(kind))
            r = self.run([PY, FRAME_CHECK, p.pid, seconds], timeout=seconds + 10)
            # Firefox crashed now and then while starting (about once in 20
            # starts here, a minidump and "cannot open display"): an
            # application that died before it showed a frame gets one more start.
            if r.returncode == 0 or p.poll() is None or attempt == 2:
                break
            print(f"note: {name} ended ({p.returncode}) before it showed a frame; once more", file=sys.stderr)
        if r.returncode != 0:
            raise RuntimeError(f"{name} (pid {p.pid}) showed no frame; {tail(self.log(name))}")
        pid = int(r.stdout.decode().strip())
        self.pids[name] = pid
        self.timings[name] = round(time.time() - t0, 2)
        return pid

    # ---- the end

    def stop(self):
        if self.watchdog is not None:
            self.watchdog.kill()
            self.watchdog.wait()
            self.watchdog = None
        if os.path.isdir(self.state):
            subprocess.run([DESKTOP, "stop", self.state], timeout=60)
        # desktop.sh removes the state directory; a root-owned rest goes too.
        shutil.rmtree(self.state, ignore_errors=True)

    def exports(self):
        lines = [f"export {k}={shlex.quote(v)}" for k, v in sorted(self.env.items())]
        if "DISPLAY" not in self.env:
            lines.append("unset DISPLAY XAUTHORITY")
        lines.append(f"export DESKHAND_WL_USER={shlex.quote(self.user)}")
        lines.append(f"export DESKHAND_WL_STATE={shlex.quote(self.state)}")
        prefix = " ".join(as_user_prefix(self.uid, self.gid)) if self.switch else ""
        lines.append(f"export DESKHAND_WL_AS={shlex.quote(prefix)}")
        for name, pid in self.pids.items():
            lines.append(f"export DESKHAND_WL_PID_{re.sub(r'[^A-Za-z0-9]', '_', name)}={pid}")
        return "\n".join(lines)


def start(compositor, xwayland=True, keyboard=None, fake_input=()):
    """A started session (see Session); Unavailable when the compositor
    cannot run here. keyboard: the seat keyboard's program (sway);
    fake_input: the programs KWin grants its fake input."""
    s = Session(compositor, xwayland=xwayland, keyboard=keyboard, fake_input=fake_input)
    try:
        return s.start()
    except BaseException:
        s.stop()
        raise


# ---- the applications every Wayland case group reads

def default_fixture():
    return os.path.join(ROOT, "build", "linux", "tests", "desktop", "deskhand-fixture")


def default_keyboard():
    return os.path.join(ROOT, "build", "linux", "tests", "desktop", "deskhand-seat-keyboard")


def start_apps(s, fixture, url, entry, text):
    """The GTK 3 fixture, GTK 4 and Qt 5 fixtures natively on Wayland, Firefox
    on url, and the GTK 3 fixture again under XWayland (when it runs): name ->
    pid. The fixtures answer on the session bus under distinct names."""
    apps = {}
    apps["gtk3"] = s.launch("gtk3", [fixture, "--entry", entry, "--text", text])
    apps["gtk4"] = s.launch("gtk4", [PY, os.path.join(KITS, "gtk4_fixture.py"), "--name", "org.deskhand.Gtk4",
                                     "--entry", entry, "--text", text])
    apps["qt5"] = s.launch("qt5", [PY, os.path.join(KITS, "qt5_fixture.py"), "--name", "org.deskhand.Qt5",
                                   "--entry", entry, "--text", text, "--qt", "5"])
    if "DISPLAY" in s.env:
        apps["x11"] = s.launch("x11", [fixture, "--name", "org.deskhand.X11", "--title", "XWayland fixture",
                                       "--entry", entry, "--text", text], kind="x11")
    profile = os.path.join(s.home, "firefox-profile")
    os.makedirs(profile)
    shutil.copy(os.path.join(HERE, "firefox-user.js"), os.path.join(profile, "user.js"))
    if s.switch:
        for root, dirs, files in os.walk(profile):
            for n in [root] + [os.path.join(root, f) for f in files]:
                os.chown(n, s.uid, s.gid)
    apps["firefox"] = s.launch("firefox", ["firefox-esr", "--no-remote", "--new-instance", "--profile", profile, url],
                               seconds=60)
    return apps


def main():
    ap = argparse.ArgumentParser(description="a headless Wayland session")
    ap.add_argument("compositor", choices=["sway", "mutter", "gnome", "kwin"])
    ap.add_argument("--no-xwayland", action="store_true", help="no XWayland (and no DISPLAY)")
    ap.add_argument("--apps", action="store_true", help="start the fixtures and Firefox on the project's page")
    ap.add_argument("--fixture", default=default_fixture(), help="the GTK 3 fixture (deskhand-fixture)")
    ap.add_argument("--seat-keyboard", default=default_keyboard(), help="sway's seat keyboard (deskhand-seat-keyboard)")
    ap.add_argument("--fake-input", action="append", default=[], metavar="PROGRAM",
                    help="KWin: a program granted its fake input (repeatable)")
    ap.add_argument("--hold", action="store_true", help="keep the session up until killed")
    opts = ap.parse_args()
    stopping = []

    def on_signal(*_):
        stopping.append(1)
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        s = start(opts.compositor, xwayland=not opts.no_xwayland, keyboard=opts.seat_keyboard,
                  fake_input=opts.fake_input)
    except Unavailable as e:
        print(f"SKIP: {opts.compositor} cannot start here: {e}", file=sys.stderr)
        sys.exit(77)
    server = None
    try:
        if opts.apps:
            sys.path.insert(0, HERE)
            from harness import PageServer
            server = PageServer(os.path.join(HERE, "page"))
            start_apps(s, opts.fixture, server.url("index.html"), "hello \U0001F600 world",
                       "cafe\u0301 \U0001F600 text\nsecond line \U0001F431 here")
        print(s.exports())
        print("# started in " + ", ".join(f"{k} {v} s" for k, v in s.timings.items()))
        print("# ready", flush=True)
        while opts.hold:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    finally:
        if server is not None:
            server.close()
        s.stop()


if __name__ == "__main__":
    main()
