#!/usr/bin/python3
"""capture's round trip on a real, headless desktop.

    cases_capture.py LINUX_BIN_DIR SIM_BIN_DIR FIXTURE

The project's GTK3 fixture, gtk3-widget-factory and Firefox ESR on a local
page are each captured live with the linux-built capture (LINUX_BIN_DIR),
plainly and with --redact. Then uitree, barlister dump and find-shortcut,
fieldwright read --full, bounds and elementat, strokecaster role and
pagereader info and text run once against the live application (the linux
programs) and once against each capture (the sim-built programs of
SIM_BIN_DIR with DESKHAND_SCENARIO): the answers are identical except "ms"
and what docs/capture.md lists as not captured; against the redacted capture
they have the same shape (same keys, same lengths). Exit 77 where Xvfb
cannot start.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "capture"))
import cases  # noqa: E402
import roundtrip  # noqa: E402
from harness import Desktop, Failed, check, run_case  # noqa: E402


def capture(d, pid, redact):
    path = os.path.join(d.state, f"capture-{pid}{'-redacted' if redact else ''}.json")
    args = [os.path.join(d.bin, "capture"), "--pid", str(pid), "--out", path] + (["--redact"] if redact else [])
    t0 = time.time()
    r = subprocess.run(args, capture_output=True, text=True, env=d.env, timeout=120)
    check(r.returncode == 0, f"capture of {pid} exits 0", r.stderr)
    with open(path) as f:
        meta = json.load(f)["capture"]
    print(f"  captured {pid}{' (redacted)' if redact else ''}: {meta['nodes']} elements, {meta['ms']} ms "
          f"(wall {time.time() - t0:.1f} s), truncated {meta['truncated']}")
    check(not meta["truncated"], "the capture is complete", meta)
    return path


def round_trip(d, sim_bin, pid, label):
    """Captures the front application `pid` and compares; returns the problems."""
    plain = capture(d, pid, False)
    redacted = capture(d, pid, True)
    live = roundtrip.Runner(d.bin, d.env)
    cmds = roundtrip.commands(pid, live)
    results = roundtrip.run_all(cmds, live)
    # The application must not have changed while it was read twice.
    check(roundtrip.run_all(cmds[:1], live) == results[:1], f"{label}: the live tree is steady")
    env = {k: v for k, v in d.env.items() if not k.startswith("DESKHAND_")}
    problems = []
    for path, shape in ((plain, False), (redacted, True)):
        replay = roundtrip.Runner(sim_bin, dict(env, DESKHAND_SCENARIO=path))
        for p in roundtrip.compare(cmds, results, replay, shape=shape):
            problems.append(f"{label} ({'redacted' if shape else 'exact'}): {p}")
    print(f"  {label}: {len(cmds)} invocations, {len(problems)} differences")
    return problems


def uitree_lines(d, sim_bin, path):
    out = subprocess.run([os.path.join(sim_bin, "uitree")], capture_output=True, text=True,
                         env=dict(d.env, DESKHAND_SCENARIO=path), timeout=30).stdout
    return out


def case_fixture(d, sim_bin, fx):
    d.activate(fx)
    d.fixture("Focus", "entry")
    d.fixture("Select", "entry", 7, 13, 0)
    time.sleep(0.3)
    problems = round_trip(d, sim_bin, fx, "fixture, entry focused")
    d.fixture("Focus", "view")
    start = cases.VIEW_TEXT.index("text")
    d.fixture("Select", "view", start, start + 9, 0)
    time.sleep(0.3)
    problems += round_trip(d, sim_bin, fx, "fixture, text view focused")
    check(not problems, "answers agree", "\n".join(problems))


def case_widget_factory(d, sim_bin, wf):
    d.activate(wf)
    problems = round_trip(d, sim_bin, wf, "gtk3-widget-factory")
    # The issue's own words: the capture gives the same uitree lines.
    live = roundtrip.Runner(d.bin, d.env).run(["uitree"])[0]
    path = os.path.join(d.state, f"capture-{wf}.json")
    check(uitree_lines(d, sim_bin, path) == live, "uitree lines of the capture are the live ones")
    check(not problems, "answers agree", "\n".join(problems))


def case_firefox(d, sim_bin, ff):
    d.activate(ff)
    d.wait_page()
    problems = round_trip(d, sim_bin, ff, "Firefox")
    check(not problems, "answers agree", "\n".join(problems))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: cases_capture.py LINUX_BIN_DIR SIM_BIN_DIR FIXTURE")
    bin_dir, sim_bin, fixture = sys.argv[1:]
    for prog in ["capture"]:
        check(os.access(os.path.join(bin_dir, prog), os.X_OK), f"{bin_dir}/{prog} is built")
    for prog in ["uitree", "barlister", "fieldwright", "strokecaster", "pagereader"]:
        if not os.access(os.path.join(sim_bin, prog), os.X_OK):
            print(f"FAIL: the sim-built {prog} is not in {sim_bin}: build the release preset first (make test does)")
            sys.exit(1)
    d = Desktop(bin_dir)
    failures = 0
    try:
        d.start()
        fx = d.launch("fixture", fixture, "--entry", cases.ENTRY_TEXT, "--text", cases.VIEW_TEXT)
        wf = d.launch("widget-factory", "gtk3-widget-factory")
        page = os.path.join(HERE, "page")
        server = subprocess.Popen(["/usr/bin/python3", "-m", "http.server", "0", "--bind", "127.0.0.1"], cwd=page,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=d.env, text=True)
        d.record(server.pid)
        m = re.search(r"port (\d+)", server.stdout.readline())
        check(m, "the page server's port")
        profile = os.path.join(d.env["HOME"], "firefox-profile")
        os.makedirs(profile)
        shutil.copy(os.path.join(HERE, "firefox-user.js"), os.path.join(profile, "user.js"))
        ff = d.launch("firefox", "firefox-esr", "--no-remote", "--new-instance", "--profile", profile,
                      f"http://127.0.0.1:{m.group(1)}/index.html")
        for name, case in [("capture fixture", lambda: case_fixture(d, sim_bin, fx)),
                           ("capture gtk3-widget-factory", lambda: case_widget_factory(d, sim_bin, wf)),
                           ("capture firefox", lambda: case_firefox(d, sim_bin, ff))]:
            failures += not run_case(name, case)
    finally:
        d.stop()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    try:
        main()
    except Failed as e:
        print(f"FAIL: {e}")
        sys.exit(1)
