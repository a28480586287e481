"""What every desktop case file shares: the headless desktop (desktop.sh) and
the programs run in it, the fixtures' control bus, a page server for the
browsers, and the text facts the expected answers are computed with.

    Desktop(bin_dir)        start() / launch() / run() / json() / stop()
    FixtureBus(address)     call(method, *args) on a fixture's control object
    PageServer(root)        serves root's files, keeps what the pages report
    graphemes(s)            extended grapheme clusters, as ICU segments them

Runs with Debian's /usr/bin/python3 (python3-gi for the bus).
"""
import ctypes
import ctypes.util
import http.server
import json
import mimetypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP = os.path.join(HERE, "desktop.sh")
CASE_SECONDS = 30  # the time limit of one program run


# ---------------------------------------------------------------------------
# Failures


class Failed(AssertionError):
    pass


def check(cond, what, got=None):
    if not cond:
        raise Failed(what + ("" if got is None else f"\n  got: {got!r}"))


# The project's page (page/index.html): parts of its main landmark's text,
# and its footer, which lies outside that landmark.
PAGE_PARTS = ["Field notes from the harbour", "The fishing boats left before dawn",
              "and the tide tables pinned to the door", "their crews sorting nets on the slipway"]
PAGE_FOOTER = "Footer text"


def settled_page_text(text, read):
    """pagereader's text answer of a page whose tree has settled, given its
    first answer `text` (`read()` asks again). Right after it shows a page Firefox still builds the page's
    accessible tree: a read then misses the landmark's heading, or finds no
    landmark yet and gives the web area's text, footer included. So an
    answer without every part, or with the footer, is read once more a
    second later, and that one is judged."""
    t = text.get("text", "")
    if text.get("ok") and not (all(p in t for p in PAGE_PARTS) and PAGE_FOOTER not in t):
        print(f"note: pagereader text of the page just shown: {t[:120]!r}...; once more")
        time.sleep(1)
        text = read()
    return text


def run_case(name, case):
    """Runs one case, prints PASS or FAIL with the reason; true when it passed."""
    t0 = time.time()
    try:
        case()
        print(f"PASS {name} ({time.time() - t0:.1f} s)", flush=True)
        return True
    except Failed as e:
        print(f"FAIL {name}: {e}", flush=True)
    except Exception:
        print(f"FAIL {name}:\n{traceback.format_exc()}", flush=True)
    return False


# ---------------------------------------------------------------------------
# Text facts, computed independently of the programs


def utf16(s):
    return len(s.encode("utf-16-le")) // 2


def utf16_slice(s, start, end):
    return s.encode("utf-16-le")[2 * start:2 * end].decode("utf-16-le")


def cp_of_utf16(s, units):
    """The code point index at a UTF-16 offset (the fixtures count code points)."""
    return len(utf16_slice(s, 0, units))


class _Icu:
    """ICU's character break iterator in the system's libicuuc, through ctypes:
    the programs count user-perceived characters with the same iterator (root
    locale), so a test computes the count the same way instead of with a rule
    of its own (ICU 72, Debian 12's, already keeps a Devanagari conjunct in
    one cluster, as Unicode 15.1 later made the rule)."""

    def __init__(self):
        name = ctypes.util.find_library("icuuc")
        if not name:
            raise RuntimeError("libicuuc is not installed (Debian: libicu72)")
        lib = ctypes.CDLL(name)
        major = re.search(r"\.so\.(\d+)", name)
        suffixes = [""] + ([f"_{major.group(1)}"] if major else []) + [f"_{v}" for v in range(80, 59, -1)]
        for suffix in suffixes:
            if hasattr(lib, "ubrk_open" + suffix):
                break
        else:
            raise RuntimeError(f"no ubrk_open in {name}")
        self.open = getattr(lib, "ubrk_open" + suffix)
        self.open.restype = ctypes.c_void_p
        self.open.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int32,
                              ctypes.POINTER(ctypes.c_int)]
        self.next = getattr(lib, "ubrk_next" + suffix)
        self.next.restype = ctypes.c_int32
        self.next.argtypes = [ctypes.c_void_p]
        self.close = getattr(lib, "ubrk_close" + suffix)
        self.close.argtypes = [ctypes.c_void_p]

    def boundaries(self, units):
        """Cluster ends in UTF-16 units of a c_uint16 array."""
        status = ctypes.c_int(0)
        it = self.open(0, b"", units, len(units), ctypes.byref(status))  # 0: UBRK_CHARACTER
        if status.value > 0 or not it:
            raise RuntimeError(f"ubrk_open failed ({status.value})")
        try:
            out = []
            while True:
                p = self.next(it)
                if p < 0:  # UBRK_DONE
                    return out
                out.append(p)
        finally:
            self.close(it)


_icu = None


def graphemes(s):
    """The extended grapheme clusters of s, as ICU's character iterator (root
    locale) segments them: what the programs count as valueLength and cut
    labels at."""
    global _icu
    if not s:
        return []
    if _icu is None:
        _icu = _Icu()
    raw = s.encode("utf-16-le")
    units = (ctypes.c_uint16 * (len(raw) // 2)).from_buffer_copy(raw)
    # UTF-16 offset -> code point index, for slicing the Python string.
    cp_at, n = {0: 0}, 0
    for i, ch in enumerate(s):
        n += 2 if ord(ch) > 0xFFFF else 1
        cp_at[n] = i + 1
    out, start = [], 0
    for end in _icu.boundaries(units):
        out.append(s[start:cp_at[end]])
        start = cp_at[end]
    return out


# Strings where a simpler rule than ICU's would count differently, with the
# count ICU 72 gives. The fixture group checks the programs' valueLength of
# each against graphemes() and this count (cases.py, "grapheme table").
GRAPHEME_TABLE = [
    ("cafe\u0301", 4),                                   # a combining acute
    ("a\u0308\u0301b", 2),                               # two marks on one base
    ("\U0001F468\u200D\U0001F469\u200D\U0001F467", 1),   # a ZWJ family
    ("\U0001F44D\U0001F3FD!", 2),                        # a skin-tone modifier
    ("\U0001F1EB\U0001F1F7\U0001F1E9", 2),               # a flag, then a lone regional indicator
    ("1\uFE0F\u20E3", 1),                                # a keycap
    ("\u1100\u1161\u11A8\uAC00", 2),                     # Hangul jamo L V T, then a syllable
    ("\u0E01\u0E33", 1),                                 # Thai sara am (a spacing mark)
    ("\u0915\u094D\u0937", 1),                           # Devanagari k+virama+ss, a conjunct
    ("x\r\ny", 3),                                       # CR LF is one
]


# ---------------------------------------------------------------------------
# The fixtures' control bus (fixture/fixture.c, toolkits/fixture_bus.py)

FIXTURE_PATH = "/org/deskhand/Fixture"
# method: (interface, input signature, output signature)
FIXTURE_METHODS = {
    "State": ("org.deskhand.Fixture", None, "s"),
    "SetText": ("org.deskhand.Fixture", "(ssu)", None),
    "Select": ("org.deskhand.Fixture", "(siiu)", None),
    "Focus": ("org.deskhand.Fixture", "(s)", None),
    "Present": ("org.deskhand.Fixture", None, None),
    "SetEditable": ("org.deskhand.FixtureWrite", "(sb)", None),
    "SetTextAfter": ("org.deskhand.FixtureWrite", "(ssu)", None),
    "History": ("org.deskhand.FixtureWrite", None, "as"),
}

_connections = {}


def session_bus(address):
    """One connection per session bus address, opened on first use."""
    if address not in _connections:
        from gi.repository import Gio
        _connections[address] = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
    return _connections[address]


class FixtureBus:
    """A fixture's control object under its well-known name."""

    def __init__(self, address, name="org.deskhand.Fixture"):
        self.address, self.name = address, name

    def call(self, method, *args, timeout_ms=10000):
        """State() -> the fixture's JSON as a dict, History() -> a list, the rest None."""
        from gi.repository import GLib
        iface, sig, out = FIXTURE_METHODS[method]
        reply = session_bus(self.address).call_sync(self.name, FIXTURE_PATH, iface, method,
                                                    GLib.Variant(sig, args) if sig else None, None, 0,
                                                    timeout_ms, None)
        if out == "s":
            return json.loads(reply.unpack()[0])
        return reply.unpack()[0] if out else None


# ---------------------------------------------------------------------------
# The desktop


class Desktop:
    """A headless desktop from desktop.sh, and the suite's programs run in it.
    Everything started is recorded with the desktop and ended by its id on
    stop(); closers run first."""

    def __init__(self, bin_dir, script=DESKTOP):
        self.bin = bin_dir
        self.script = script
        self.state = os.path.join(tempfile.mkdtemp(prefix="deskhand-desktop-"), "desk")  # desktop.sh creates it
        self.env = None
        self.closers = []

    def start(self):
        r = subprocess.run([self.script, "start", self.state, str(os.getpid())], capture_output=True, text=True,
                           timeout=60)
        if r.returncode == 77:
            print(r.stdout.strip() or "SKIP: no headless desktop on this machine")
            sys.exit(77)
        if r.returncode != 0:
            raise RuntimeError("desktop.sh start failed: " + r.stderr)
        # The shell reads the exports: values with spaces or quotes come through whole.
        out = subprocess.run(["bash", "-c", '. "$1/env"; env -0', "env", self.state], capture_output=True,
                             timeout=10).stdout
        self.env = dict(kv.split("=", 1) for kv in out.decode().split("\0") if "=" in kv)

    def stop(self):
        for close in self.closers:
            try:
                close()
            except Exception:  # noqa: BLE001 -- the desktop is stopped whatever a closer does
                traceback.print_exc()
        self.closers = []
        subprocess.run([self.script, "stop", self.state], timeout=60)
        try:
            os.rmdir(os.path.dirname(self.state))
        except OSError:
            pass

    def launch(self, name, *cmd):
        r = subprocess.run([self.script, "launch", self.state, name, *map(str, cmd)], capture_output=True,
                           text=True, timeout=90)
        if r.returncode != 0:
            raise RuntimeError(f"launching {name} failed: {r.stderr}")
        return int(r.stdout.strip())

    def record(self, pid):
        with open(os.path.join(self.state, "pids"), "a") as f:
            f.write(f"{pid}\n")

    def run(self, prog, *args, stdin=None):
        """Runs a program of the suite; its output and exit status."""
        r = subprocess.run([os.path.join(self.bin, prog), *map(str, args)], input=stdin, capture_output=True,
                           env=self.env, timeout=CASE_SECONDS)
        check(r.stderr == b"", f"{prog} wrote to standard error", r.stderr)
        return r.stdout.decode("utf-8"), r.returncode

    def json(self, prog, *args):
        out, code = self.run(prog, *args)
        check(out.endswith("\n") and out.count("\n") == 1, f"{prog} {args}: one answer line", out)
        return json.loads(out), code

    def tool(self, *cmd):
        return subprocess.run(cmd, capture_output=True, text=True, env=self.env, timeout=CASE_SECONDS).stdout

    # ---- the session bus and the fixtures on it

    @property
    def bus(self):
        return session_bus(self.env["DBUS_SESSION_BUS_ADDRESS"])

    def fixture(self, method, *args, name="org.deskhand.Fixture"):
        """A call on a fixture's control object (the GTK 3 one's name by default)."""
        return FixtureBus(self.env["DBUS_SESSION_BUS_ADDRESS"], name).call(method, *args)

    # ---- the window manager

    def windows_of(self, pid):
        out = self.tool("xprop", "-root", "_NET_CLIENT_LIST")
        wins = re.findall(r"0x[0-9a-f]+", out)
        return [w for w in wins if re.search(rf"= {pid}\b", self.tool("xprop", "-id", w, "_NET_WM_PID"))]

    def activate(self, pid):
        """Brings the process's window to the front, as a user would."""
        wins = self.windows_of(pid)
        check(wins, f"a managed window of {pid}")
        self.tool("xdotool", "windowactivate", "--sync", str(int(wins[0], 16)))
        deadline = time.time() + 10
        while time.time() < deadline:
            out, _ = self.run("strokecaster", "front")
            if json.loads(out).get("pid") == pid:
                time.sleep(0.2)  # the toolkit's ACTIVE and FOCUSED states follow the window manager
                return
            time.sleep(0.1)
        raise Failed(f"{pid} did not come to the front")

    def wait_page(self, title="Deskhand Test Page", seconds=30):
        """Waits until the front browser's page has loaded: a SHOWING frame comes before its title."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            info, _ = self.json("pagereader", "info")
            if info.get("windowTitle", "").startswith(title) and "axDocument" in info:
                return
            time.sleep(0.3)

    def press_keys(self, *keys):
        self.tool("xdotool", "key", "--clearmodifiers", *keys)

    def click(self, x, y):
        """A left click at a point of the screen."""
        self.tool("xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1")


class Background:
    """Processes a harness starts in the background, recorded with the desktop and ended by
    their process ids."""

    def __init__(self, d):
        self.d = d
        self.started = []

    def background(self, *cmd, env=None):
        p = subprocess.Popen(list(map(str, cmd)), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=env or self.d.env)
        self.d.record(p.pid)
        self.started.append(p)
        return p

    def end(self, p):
        """Ends a background process (SIGTERM, SIGKILL after 10 s): its output and exit status."""
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
        try:
            out, err = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
        if p in self.started:
            self.started.remove(p)
        text = [b.decode() if isinstance(b, bytes) else b or "" for b in (out, err)]
        return text[0], text[1], p.returncode

    def end_all(self):
        for p in list(self.started):
            self.end(p)


# ---------------------------------------------------------------------------
# The page server


class PageServer:
    """Serves the files under `root` on 127.0.0.1, keeps what the pages POST
    about themselves, and hands a page the harness's commands when it asks
    for /command. A path under late/ is held until release() (a document
    whose URL arrives late)."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.reports, self.commands = [], []
        self.lock = threading.Lock()
        self.released = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, body, kind, code=200):
                self.send_response(code)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                name = urllib.parse.unquote(urllib.parse.urlparse(self.path).path).lstrip("/")
                if name == "command":
                    with server.lock:
                        body, server.commands = json.dumps(server.commands).encode(), []
                    self.reply(body, "application/json")
                    return
                if name.startswith("late/"):
                    server.released.wait(30)
                    name = name[len("late/"):]
                path = os.path.realpath(os.path.join(server.root, name))
                # Only files under the root; a path that climbs out is not found.
                if not path.startswith(server.root + os.sep) or not os.path.isfile(path):
                    self.send_error(404)
                    return
                kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
                with open(path, "rb") as f:
                    self.reply(f.read(), kind + ("; charset=utf-8" if kind.startswith("text/") else ""))

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                try:
                    report = json.loads(body.decode("utf-8"))
                except ValueError:
                    report = None
                if report is not None:
                    with server.lock:
                        server.reports.append(report)
                self.send_response(204)
                self.end_headers()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path="index.html"):
        return f"http://127.0.0.1:{self.port}/{path}"

    def send(self, command):
        with self.lock:
            self.commands.append(command)

    def latest(self):
        with self.lock:
            return self.reports[-1] if self.reports else None

    def wait_report(self, pred, seconds=3.0):
        deadline = time.time() + seconds
        while time.time() < deadline:
            r = self.latest()
            if r is not None and pred(r):
                return r
            time.sleep(0.05)
        return self.latest()

    def release(self):
        self.released.set()

    def close(self):
        self.released.set()
        self.httpd.shutdown()
        self.httpd.server_close()
