"""The round trip of a capture: the programs' answers against the captured
application and against its capture replayed by the simulated desktop.

Used by roundtrip_sim.py (captures of simulated desktops) and by
tests/desktop/cases_capture.py (captures of real applications). Standard
library only.
"""
import json
import os
import subprocess

CASE_SECONDS = 30


def utf16(s):
    return len(s.encode("utf-16-le")) // 2


class Runner:
    """Runs the suite's programs from one directory with one environment."""

    def __init__(self, bin_dir, env):
        self.bin = bin_dir
        self.env = env

    def run(self, argv):
        r = subprocess.run([os.path.join(self.bin, argv[0]), *map(str, argv[1:])], capture_output=True,
                           env=self.env, timeout=CASE_SECONDS, stdin=subprocess.DEVNULL)
        return r.stdout.decode("utf-8", "replace"), r.returncode


def answers(out):
    """An answer as comparable lines: JSON lines parsed, "ms" left out."""
    lines = []
    for line in out.splitlines():
        try:
            v = json.loads(line)
        except ValueError:
            lines.append(line)
            continue
        if isinstance(v, dict):
            v.pop("ms", None)
        lines.append(v)
    return lines


def commands(pid, live):
    """The invocations of the round trip; some take their arguments from the
    live answers (a shortcut the menus hold, the selection, element centres)."""
    cmds = [["uitree"], ["uitree", "--front"], ["uitree", "--running"],
            ["barlister", "dump", "front"], ["barlister", "dump", pid],
            ["fieldwright", "read", "--full"], ["fieldwright", "read"], ["fieldwright", "screeninfo"],
            ["fieldwright", "bounds", 0, 1],
            ["strokecaster", "role", pid], ["strokecaster", "front"],
            ["pagereader", "info"], ["pagereader", "text"]]
    dump = answers(live.run(["barlister", "dump", pid])[0])
    shortcuts = []
    if dump and isinstance(dump[0], dict):
        for menu in dump[0].get("menus", []):
            for item in menu["items"]:
                sc = item.get("shortcut")
                if sc and (sc["key"], tuple(sc["modifiers"])) not in shortcuts:
                    shortcuts.append((sc["key"], tuple(sc["modifiers"])))
    for key, mods in shortcuts[:8] + [("q", ("cmd", "shift", "option", "ctrl"))]:
        cmds.append(["barlister", "find-shortcut", pid, key, "+".join(mods) or "-"])
    read = answers(live.run(["fieldwright", "read"])[0])
    if read and isinstance(read[0], dict) and "selLoc" in read[0]:
        cmds.append(["fieldwright", "bounds", read[0]["selLoc"], read[0]["selLen"]])
    for line in live.run(["uitree"])[0].splitlines()[1:13]:
        parts = line.split("|")
        if len(parts) == 4:
            x, y = parts[2].split(",")
            cmds.append(["fieldwright", "elementat", x, y])
    cmds.append(["fieldwright", "elementat", 5000, 5000])
    return cmds


def same_shape(a, b):
    """Equal but for the texts, which need only have the same UTF-16 length."""
    if isinstance(a, str) and isinstance(b, str):
        if "|" in a and "|" in b:  # a uitree line: the fields one by one
            fa, fb = a.split("|"), b.split("|")
            return len(fa) == len(fb) and all(same_shape(x, y) for x, y in zip(fa, fb))
        return utf16(a) == utf16(b)
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same_shape(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same_shape(x, y) for x, y in zip(a, b))
    return type(a) is type(b) and a == b


def run_all(cmds, runner):
    """Each invocation's output and exit status."""
    return [runner.run(argv) for argv in cmds]


def compare(cmds, live, replay, shape=False):
    """The invocations whose answers differ, with both answers. `live` is a
    runner or the results of run_all."""
    results = live if isinstance(live, list) else run_all(cmds, live)
    problems = []
    for argv, (out_a, code_a) in zip(cmds, results):
        out_b, code_b = replay.run(argv)
        a, b = answers(out_a), answers(out_b)
        same = same_shape(a, b) if shape else a == b
        if not same or code_a != code_b:
            problems.append(f"{' '.join(map(str, argv))}:\n  live:   {out_a.strip()[:600]} (exit {code_a})\n"
                            f"  replay: {out_b.strip()[:600]} (exit {code_b})")
    return problems
