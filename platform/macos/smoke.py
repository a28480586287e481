#!/usr/bin/env python3
"""Runs the programs that need no permission against the real desktop and
checks the shape of each answer (the Apple CI runs it; see docs/macos.md).

    smoke.py BIN_DIR [--monitors] [--leaks]

--monitors also starts handwatch and tapwatch: each must either refuse with
its documented failure or keep running; they are ended by their process id.
--leaks runs each request/response program again under `leaks --atExit`.
"""
import json
import os
import signal
import subprocess
import sys
import time

failures = []


def check(name, condition, detail=""):
    print(("ok    " if condition else "FAIL  ") + name + (": " + detail if detail and not condition else ""))
    if not condition:
        failures.append(name)


def run(bin_dir, program, *args):
    p = subprocess.run([os.path.join(bin_dir, program), *args], capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def one_line(name, out):
    """The single JSON answer line, or None after reporting why not."""
    lines = out.split("\n")
    if len(lines) != 2 or lines[1] != "" or not lines[0].startswith('{"ok":'):
        check(name + ": one answer line starting with ok", False, repr(out))
        return None
    return json.loads(lines[0], object_pairs_hook=lambda pairs: pairs)


def is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def request_programs(bin_dir):
    status, out, err = run(bin_dir, "uitree", "--running")
    names = out.split("\n")
    check("uitree --running: status 0, lines, nothing on stderr",
          status == 0 and out.endswith("\n") and err == "", repr((status, out, err)))
    check("uitree --running: Finder is an ordinary running app", "Finder" in names, repr(names))

    status, out, err = run(bin_dir, "strokecaster", "front")
    pairs = one_line("strokecaster front", out)
    if pairs is not None:
        keys = [k for k, _ in pairs]
        values = dict(pairs)
        if values["ok"]:
            check("strokecaster front: name, bundleId, pid",
                  keys == ["ok", "name", "bundleId", "pid"] and is_count(values["pid"]) and values["pid"] > 0
                  and (values["name"] is None or isinstance(values["name"], str)), out)
        else:
            check("strokecaster front: no_frontmost", pairs == [("ok", False), ("reason", "no_frontmost")], out)
        check("strokecaster front: status 0", status == 0 and err == "")

    status, out, err = run(bin_dir, "strokecaster", "resolve", "Finder")
    pairs = one_line("strokecaster resolve Finder", out)
    if pairs is not None:
        values = dict(pairs)
        check("strokecaster resolve Finder: Finder's name, bundle id and pid",
              [k for k, _ in pairs] == ["ok", "name", "bundleId", "pid"] and values["ok"] is True
              and values["name"] == "Finder" and values["bundleId"] == "com.apple.finder"
              and is_count(values["pid"]) and values["pid"] > 0, out)

    status, out, err = run(bin_dir, "strokecaster", "idle")
    pairs = one_line("strokecaster idle", out)
    if pairs is not None:
        check("strokecaster idle: three whole-millisecond counts",
              [k for k, _ in pairs] == ["ok", "anyMs", "keyDownMs", "mouseMoveMs"]
              and all(is_count(v) for k, v in pairs[1:]), out)

    status, out, err = run(bin_dir, "fieldwright", "screeninfo")
    pairs = one_line("fieldwright screeninfo", out)
    if pairs is not None:
        values = dict(pairs)
        check("fieldwright screeninfo: a usable main screen",
              status == 0 and [k for k, _ in pairs] == ["ok", "pointWidth", "pointHeight", "scale"]
              and all(isinstance(values[k], float) and values[k] > 0
                      for k in ("pointWidth", "pointHeight", "scale")), out)


def monitor(bin_dir, program, refusal_status, refusal_check, first_line_check):
    """Starts a monitor: it refuses at once, or it is still running after two
    seconds (having written what it writes first)."""
    p = subprocess.Popen([os.path.join(bin_dir, program)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        p.wait(timeout=2)
    except subprocess.TimeoutExpired:
        pass
    if p.returncode is None:
        os.kill(p.pid, signal.SIGTERM)
        out, err = p.communicate(timeout=10)
        check(program + ": installed and running", first_line_check(out.decode("utf-8")) and err == b"",
              repr((out, err)))
    else:
        out, err = p.communicate()
        check(program + ": refused as documented",
              p.returncode == refusal_status and refusal_check(out.decode("utf-8"), err.decode("utf-8")),
              repr((p.returncode, out, err)))


def monitors(bin_dir):
    def ready(out):
        first = out.split("\n")[0]
        try:
            line = json.loads(first)
        except ValueError:
            return False
        return (line.get("type") == "ready" and isinstance(line.get("onConsole"), bool)
                and isinstance(line.get("locked"), bool) and isinstance(line.get("idleSeconds"), (int, float)))

    # Without accessibility or input monitoring handwatch refuses (status 2);
    # with either it installs its tap and writes its ready line.
    monitor(bin_dir, "handwatch", 2,
            lambda out, err: json.loads(out) == {"type": "error", "reason": "input_monitor_permission"}, ready)
    # A mouse-down monitor needs no permission: tapwatch keeps running.
    monitor(bin_dir, "tapwatch", 2, lambda out, err: False, lambda out: out == "")


def leaks(bin_dir):
    for args in (["uitree", "--running"], ["strokecaster", "front"], ["strokecaster", "resolve", "Finder"],
                 ["strokecaster", "idle"], ["fieldwright", "screeninfo"]):
        p = subprocess.run(["leaks", "--atExit", "--", os.path.join(bin_dir, args[0]), *args[1:]],
                           capture_output=True, timeout=120)
        report = p.stdout.decode("utf-8", "replace")
        check("leaks: " + " ".join(args), p.returncode == 0 and " 0 leaks for " in report,
              report[-2000:])


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    bin_dir = sys.argv[1]
    request_programs(bin_dir)
    if "--monitors" in sys.argv:
        monitors(bin_dir)
    if "--leaks" in sys.argv:
        leaks(bin_dir)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
