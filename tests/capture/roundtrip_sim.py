#!/usr/bin/env python3
"""Captures of simulated desktops, replayed: the sample desktop (each of its
applications in front) and scenarios of the tables (faulty trees, cycles,
error answers), captured with the sim-built capture and then read by every
program twice, once from the original and once from the capture. Answers are
identical except "ms"; the redacted capture gives answers of the same shape.

Usage: roundtrip_sim.py BIN_DIR SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import roundtrip  # noqa: E402

# Table scenarios without time-dependent behaviour (latencies, changes),
# which a capture does not record.
TABLE_SCENARIOS = [
    ("fieldwright.json", "field"),
    ("faults_uitree.json", "errors"), ("faults_uitree.json", "kinds"), ("faults_uitree.json", "cyclic"),
    ("faults_pagereader.json", "errors"), ("faults_pagereader.json", "kinds"),
    ("faults_pagereader.json", "kinds_texts"), ("faults_pagereader.json", "cycle_inweb"),
    ("faults_barlister.json", "merr"), ("faults_barlister.json", "mcyc"),
    ("faults_fieldwright.json", "value_error"), ("faults_fieldwright.json", "kinds"),
    ("faults_fieldwright.json", "focus_kind"), ("faults_fieldwright.json", "bounds_error"),
    ("faults_fieldwright.json", "bounds_kind"), ("faults_fieldwright.json", "parent_cycle"),
    ("faults_fieldwright.json", "search_cycle"), ("strokecaster.json", "focus", 20),
]


# Every kind of value and answer an attribute can give, on elements the
# programs read, so the capture of the capture (below) checks them all.
KINDS = {"frontmost": 7, "screen": {"frame": [0, 0, 800, "inf"], "scale": 1.5}, "apps": [
    {"pid": 7, "name": "Kinds", "bundleId": None, "policy": 0, "focus": "field",
     "AXMainWindow": {"status": -25204}, "AXTitle": {"status": -25212, "value": "kept"},
     "menuBar": [{"title": "K", "menu": [{"title": "Zero", "cmdChar": "0", "cmdModifiers": {"number": "nan"}},
                                           {"title": "Big", "cmdChar": "B", "cmdModifiers": 9223372036854775807},
                                           {"title": "Neg", "cmdChar": "N", "cmdModifiers": -0.0, "multipleStatus": -25204}]}],
     "windows": [{"title": "W \U0001F600", "frame": [0, 0, 400, 300], "AXDocument": {"url": "https://x.example/a?b#c"},
                  "children": [
         {"id": "field", "role": "AXTextField", "value": "h\u00e9llo \U0001F600 w", "selection": [2, 3],
          "frame": [10, 10, 200, 20], "AXHelp": {"attributed": "help"}, "AXIdentifier": {"status": -25212},
          "AXDescription": {"dict": {"a": [1, 2.5, None, {"error": -25205}]}}, "settable": ["AXValue"],
          "param": {"AXBoundsForRange": {"rect": [1, 2, 3, 4]}}},
         {"role": "AXSlider", "value": 0.25, "frame": [10, 40, 100, 20], "AXSubrole": {"point": ["-inf", 1]},
          "AXEnabled": 0, "AXPlaceholderValue": {"range": [3, 4]}, "AXURL": {"size": [1, "nan"]},
          "AXHelp": {"axValue": 9}, "AXIdentifier": 9007199254740993, "AXDocument": {"point": [-0.0, 1e300]}},
         {"role": "AXWebArea", "url": "http://y.example/p/q.html", "frame": [10, 70, 300, 200], "children": [
             {"role": "AXStaticText", "value": "Page text", "AXDescription": "alt text"}]}]}]}]}


def capture_of(bin_dir, scenario_path, out, extra=()):
    env = dict(os.environ, DESKHAND_SCENARIO=scenario_path)
    env.pop("DESKHAND_JOURNAL", None)
    r = subprocess.run([os.path.join(bin_dir, "capture"), "--out", out, *extra], env=env, capture_output=True,
                       text=True, timeout=60)
    return r.returncode, r.stderr


def main():
    bin_dir, src = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp(prefix="deskhand-capture-")
    scenarios = []
    for front in [812, 905, 300, 1104]:
        scenarios.append((f"sample, {front} in front", {"base": "sample", "frontmost": front}))
    # Without a frontmost application, a given one (--pid).
    scenarios.append(("every kind of value", KINDS))
    for table, name, *pid in TABLE_SCENARIOS:
        with open(os.path.join(src, "tests", "cases", table)) as f:
            scenarios.append((f"{table} {name}", json.load(f)["scenarios"][name], *pid))
    failures = 0
    for i, (label, scenario, *pid) in enumerate(scenarios):
        original = os.path.join(tmp, f"s{i}.json")
        with open(original, "w") as f:
            json.dump(scenario, f)
        env = dict(os.environ, DESKHAND_SCENARIO=original)
        env.pop("DESKHAND_JOURNAL", None)
        live = roundtrip.Runner(bin_dir, env)
        captured = {}
        for redact in (False, True):
            out = os.path.join(tmp, f"s{i}{'r' if redact else ''}.cap.json")
            args = ["--out", out] + (["--redact"] if redact else []) + (["--pid", str(pid[0])] if pid else [])
            r = subprocess.run([os.path.join(bin_dir, "capture"), *args],
                               env=env, capture_output=True, text=True, timeout=60)
            if r.returncode != 0:
                print(f"FAIL {label}: capture exited {r.returncode}: {r.stderr}")
                failures += 1
                break
            captured[redact] = out
        else:
            # A capture of the replayed capture is the capture itself: every
            # answer, read or not by a program, comes back as it was given.
            again = os.path.join(tmp, f"s{i}.again.json")
            code, err = capture_of(bin_dir, captured[False], again, ["--pid", str(pid[0])] if pid else [])
            first, second = json.load(open(captured[False])), json.load(open(again)) if code == 0 else None
            if second is not None:
                for doc in (first, second):
                    doc["capture"].pop("ms")
            if first != second:
                failures += 1
                print(f"FAIL {label}: the capture of the capture differs ({err.strip()})")
            pid = first["capture"]["target"]
            cmds = roundtrip.commands(pid, live)
            results = roundtrip.run_all(cmds, live)
            for redact, path in captured.items():
                replay = roundtrip.Runner(bin_dir, dict(env, DESKHAND_SCENARIO=path))
                problems = roundtrip.compare(cmds, results, replay, shape=redact)
                kind = "redacted" if redact else "exact"
                if problems:
                    failures += 1
                    print(f"FAIL {label} ({kind}):\n" + "\n".join(problems))
                else:
                    print(f"PASS {label} ({kind}, {len(cmds)} invocations)")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
