#!/usr/bin/env python3
"""Randomized property run over the request/response programs.

For each fixed seed, builds a realistic desktop (a frontmost app with a menu
bar, a window holding a focused text field and a web page, a second app) and
spoils it at random: error statuses, values of the wrong kind, latencies, an
app that stops answering or quits mid-run, an element removed mid-run, cycles
through AXChildren and AXParent. Every command then runs against it on the
simulated desktop, and each answer is checked against the contract every
caller relies on: one line in the right shape, the documented exit status,
nothing on standard error, bounded time, and no write the command was not
asked to make.

Usage: property_run.py <bin dir> [seed count]
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

STATUSES = [-25200, -25201, -25202, -25204, -25205, -25211, -25212]
WRONG = [5, 1.5, "text", True, None, {"point": [1, 2]}, {"size": [3, 4]},
         {"range": [0, 1]}, {"rect": [0, 0, 1, 1]}, {"dict": {"a": 1}},
         [1, "x"], {"number": "nan"}, {"url": "https://wrong.example"},
         {"attributed": "styled"}, {"ref": "w"}, {"point": ["nan", "inf"]}]
# Shorthand keys win over attribute keys, so spoiling an attribute drops the
# shorthand that would otherwise answer it.
SHORTHAND = {"AXRole": "role", "AXTitle": "title", "AXValue": "value",
             "AXSelectedTextRange": "selection", "AXURL": "url"}
UITREE_LINE = re.compile(r"^[^|\n]*\|[^|\n]*\|-?\d+,-?\d+\|-?\d+x-?\d+$")

# Virtual-time bounds. barlister checks its budget before each top-level menu
# and then reads the menu's title and children, so an app that stops
# answering can cost two 0.25 s timeouts past the budget. pagereader text: its three walks' deadlines
# (1.2 + 0.8 + 3.0 s) plus one default 6 s timeout for each walk and for the
# reads around them.
BARLISTER_SLACK_MS = 2 * 250 + 50
PAGEREADER_TEXT_MAX_MS = 5000 + 4 * 6000
REAL_SECONDS_PER_RUN = 10


def bad_value(rng, pid):
    if rng.random() < 0.5:
        s = {"status": rng.choice(STATUSES)}
        if rng.random() < 0.5:
            s["value"] = rng.choice(["leaked", 3, {"ref": "w"}])
        return s
    v = rng.choice(WRONG)
    return {"app": pid} if v == {"ref": "w"} and rng.random() < 0.3 else v


def spoil(rng, el, pid, p, attrs):
    """With probability p, gives one of attrs an error status or wrong kind."""
    if rng.random() >= p:
        return
    a = rng.choice(attrs)
    el.pop(SHORTHAND.get(a, ""), None)
    if a in ("AXPosition", "AXSize"):
        fr = el.pop("frame", [0, 0, 10, 10])
        el["AXPosition"] = {"point": fr[:2]}
        el["AXSize"] = {"size": fr[2:]}
    el[a] = bad_value(rng, pid)


def latency(rng, el):
    if rng.random() < 0.15:
        el["latencyMs"] = rng.choice([1, 5, 40, 300])


def make_scenario(seed):
    rng = random.Random(seed)
    pid = rng.randint(100, 60000)
    p = rng.choice([0.0, 0.1, 0.3, 0.6])  # how spoiled this desktop is
    ids = []

    def el(d, key_attrs=("AXRole", "AXTitle", "AXChildren", "AXPosition", "AXSize")):
        spoil(rng, d, pid, p, list(key_attrs))
        latency(rng, d)
        if "id" in d:
            ids.append(d["id"])
        return d

    # menu bar
    menus = [{"title": "Apple", "menu": [{"title": "About This App"}, "-", {"title": "Quit", "cmdChar": "Q"}]}]
    for mi, mt in enumerate(["File", "Edit", "View", "Window"][: rng.randint(1, 4)]):
        items = []
        for ii in range(rng.randint(1, 8)):
            it = {"title": rng.choice(["New", "Open\u2026", "Copy", "Paste", "Caf\u00e9", "Zoom", "Recent \u201cDoc\u201d", ""]) + str(ii)}
            if rng.random() < 0.4:
                it["cmdChar"] = rng.choice(["N", "O", "c", "v", "\uf700", "1"])
            if rng.random() < 0.2:
                it["enabled"] = False
            if rng.random() < 0.15:
                it["children"] = [{"id": "sub%d_%d" % (mi, ii), "role": "AXMenu", "children": [
                    {"role": "AXMenuItem", "title": "Deeper"}]}]
                if rng.random() < 0.5:
                    it["children"][0]["children"][0]["AXChildren"] = [{"ref": "sub%d_%d" % (mi, ii)}]
                ids.append("sub%d_%d" % (mi, ii))
            if rng.random() < 0.1:
                it["pressStatus"] = rng.choice(STATUSES)
            spoil(rng, it, pid, p, ["AXTitle", "AXEnabled", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers", "AXChildren"])
            latency(rng, it)
            items.append(it if rng.random() > 0.05 else "-")
        menus.append({"title": mt, "menu": items})
    if rng.random() < 0.1:
        menus.append({"title": "Many", "menu": [{"repeat": rng.randint(100, 900), "element": {"title": "Item"}}]})

    # text field
    value = rng.choice(["hello world", "", "caf\u00e9 cr\u00e8me", "emoji \U0001F600 text", "line\nbreak", "x" * 500])
    units = len(value.encode("utf-16-le")) // 2
    loc = rng.randint(0, units)
    field = {"id": "f", "role": rng.choice(["AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"]),
             "value": value, "selection": [loc, rng.randint(0, units - loc)], "frame": [20, 60, 300, 24]}
    if rng.random() < 0.2:
        field["writeStatus"] = {"AXSelectedText": rng.choice(STATUSES)}
    if rng.random() < 0.2:
        field["param"] = {"AXBoundsForRange": rng.choice([{"rect": [20, 60, 8, 16]}, bad_value(rng, pid)])}
    el(field, ("AXRole", "AXValue", "AXSelectedTextRange", "AXPosition", "AXSize", "AXParent", "AXWindow"))
    focus_by_app = rng.random() < 0.7
    if not focus_by_app:
        field["focused"] = True
    parent = el({"id": "pg", "role": "AXGroup", "frame": [10, 50, 400, 60], "children": [field]})
    if rng.random() < 0.2:
        parent["AXParent"] = {"ref": "f"}  # cycle through AXParent

    # web area
    texts = []
    for ti in range(rng.randint(0, 12)):
        t = el({"role": "AXStaticText", "value": rng.choice(["Trail maps", "caf\u00e9", "\u0000ctl", "long " * 30, "\U0001F600"]) + str(ti)},
               ("AXRole", "AXValue", "AXChildren"))
        texts.append(t)
    sec = el({"id": "sec", "role": "AXGroup", "children": texts[len(texts) // 2:]})
    if rng.random() < 0.2:
        sec["subrole"] = "AXLandmarkMain"
    if rng.random() < 0.25:
        sec["children"] = sec["children"] + [{"role": "AXGroup", "AXChildren": [{"ref": "wa"}]}]
    web = el({"id": "wa", "role": "AXWebArea", "url": rng.choice([{"url": "https://ex.example/page"}, "https://ex.example/s", "file:///x"]),
              "frame": [0, 120, 800, 480], "children": texts[: len(texts) // 2] + [sec]},
             ("AXRole", "AXURL", "AXChildren"))
    if rng.random() < 0.1:
        web["children"].append({"nest": rng.randint(10, 60), "element": {"role": "AXGroup"}})

    buttons = [el({"role": "AXButton", "title": "B%d" % i, "frame": [i * 30, 10, 28, 20]}) for i in range(rng.randint(0, 6))]
    win_children = buttons + [parent, web]
    if rng.random() < 0.3:
        win_children.append({"role": "AXGroup", "AXChildren": [{"ref": "w"}, {"ref": "w"}]})
    if rng.random() < 0.1:
        win_children.insert(0, {"repeat": rng.randint(50, 800), "element": {"role": "AXButton", "title": "r"}})
    win = el({"id": "w", "title": rng.choice(["Doc", "Trail maps \u2014 Park", ""]), "frame": [0, 0, 800, 600], "children": win_children},
             ("AXRole", "AXTitle", "AXChildren", "AXPosition", "AXSize"))

    app = {"pid": pid, "name": rng.choice(["Notes", "Wayfarer", "Caf\u00e9 Edit", "Pro Notes"]), "bundleId": "com.example.p%d" % seed,
           "menuBar": menus, "windows": [win]}
    if focus_by_app:
        app["focus"] = "f"
    if rng.random() < 0.5:
        app["latencyMs"] = rng.choice([0, 1, 2])
    spoil(rng, app, pid, p, ["AXWindows", "AXMenuBar", "AXFocusedUIElement", "AXFocusedWindow", "AXMainWindow", "AXTitle"])
    other = {"pid": pid + 1, "name": "Finder", "bundleId": "com.example.finder",
             "windows": [{"title": "Downloads", "frame": [0, 0, 100, 100]}]}
    scen = {"frontmost": pid, "apps": [app, other], "changes": []}
    roll = rng.random()
    at = rng.choice([0, 1, 3, 8, 30, 120, 405, 420])
    if roll < 0.2:
        scen["changes"].append({"atMs": at, "app": pid, "latencyMs": 7000})
    elif roll < 0.32:
        scen["changes"].append({"atMs": at, "app": pid, "quit": True})
    elif roll < 0.5 and ids:
        scen["changes"].append({"atMs": at, "element": rng.choice(ids), "remove": True})
    return scen, pid, app["name"], rng


class Failure(Exception):
    pass


def run(bin_dir, prog, args, scen_path, journal_path, stdin=b""):
    if os.path.exists(journal_path):
        os.unlink(journal_path)
    env = dict(os.environ, DESKHAND_SCENARIO=scen_path, DESKHAND_JOURNAL=journal_path)
    t0 = time.monotonic()
    r = subprocess.run([os.path.join(bin_dir, prog)] + args, input=stdin, capture_output=True,
                       env=env, timeout=REAL_SECONDS_PER_RUN)
    journal = []
    if os.path.exists(journal_path):
        with open(journal_path) as jf:
            journal = [json.loads(line) for line in jf if line.strip()]
    # Timeouts set and parameterized reads are journaled too; they are not writes.
    journal = [e for e in journal if e.get("op") not in ("timeout", "param")]
    what = "%s %s" % (prog, " ".join(args))
    if r.stderr:
        raise Failure("%s: stderr %r" % (what, r.stderr[:300]))
    if time.monotonic() - t0 > REAL_SECONDS_PER_RUN / 2:
        raise Failure("%s: took %.1f s" % (what, time.monotonic() - t0))
    return what, r.stdout, r.returncode, journal


def one_json_line(what, out):
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError:
        raise Failure("%s: output not UTF-8: %r" % (what, out[:300]))
    if not text.endswith("\n") or text.count("\n") != 1:
        raise Failure("%s: not exactly one line: %r" % (what, text[:300]))
    try:
        doc = json.loads(text)
    except ValueError:
        raise Failure("%s: not JSON: %r" % (what, text[:300]))
    if not isinstance(doc, dict) or not isinstance(doc.get("ok"), bool):
        raise Failure("%s: no boolean \"ok\": %r" % (what, text[:300]))
    return doc


def expect(cond, what, msg, *detail):
    if not cond:
        raise Failure("%s: %s %s" % (what, msg, " ".join(repr(d)[:400] for d in detail)))


def check_uitree(bin_dir, sp, jp):
    what, out, rc, journal = run(bin_dir, "uitree", [], sp, jp)
    text = out.decode("utf-8")  # raises on invalid UTF-8: a failure
    lines = text.split("\n")
    expect(text.endswith("\n"), what, "no final line feed", text)
    lines = lines[:-1]
    if lines == ["ERR|no_frontmost"]:
        expect(rc == 1, what, "exit", rc)
    else:
        expect(rc == 0, what, "exit", rc)
        expect(lines and lines[0].startswith("APP|") and "|" not in lines[0][4:], what, "APP line", lines[:1])
        for line in lines[1:]:
            expect(UITREE_LINE.match(line), what, "bad line", line)
    expect(not journal, what, "journal", journal)


def no_writes(what, journal):
    expect(not journal, what, "unexpected journal", journal)


def check_barlister(bin_dir, sp, jp, pid, rng):
    budget = rng.choice([50, 200, 600])
    what, out, rc, journal = run(bin_dir, "barlister", ["dump", rng.choice(["front", str(pid)]), "--budget-ms", str(budget)], sp, jp)
    doc = one_json_line(what, out)
    expect(rc == 0, what, "exit", rc)
    no_writes(what, journal)
    if doc["ok"]:
        expect(isinstance(doc.get("ms"), (int, float)) and doc["ms"] <= budget + BARLISTER_SLACK_MS, what, "ms past budget", doc.get("ms"), budget)
    path = rng.choice([["File", "New0"], ["Edit", "Copy1"], ["Apple", "About This App"], ["View", "Zoom0", "Deeper"]])
    what, out, rc, journal = run(bin_dir, "barlister", ["press", str(pid), json.dumps(path)], sp, jp)
    doc = one_json_line(what, out)
    expect(rc == 0, what, "exit", rc)
    expect(len(journal) <= 1 and all(e.get("op") == "action" and e.get("action") == "AXPress" for e in journal), what, "journal", journal)
    if not doc["ok"]:
        # a refused press never presses; a press the app failed was journaled
        expect(not journal or journal[0].get("status", 0) != 0, what, "failed answer after a successful press", doc, journal)
    what, out, rc, journal = run(bin_dir, "barlister", ["find-shortcut", str(pid), rng.choice(["n", "q", "c", "1"]), rng.choice(["cmd", "-", "cmd+shift"])], sp, jp)
    one_json_line(what, out)
    expect(rc == 0, what, "exit", rc)
    no_writes(what, journal)


def fw(bin_dir, args, sp, jp, stdin=b""):
    what, out, rc, journal = run(bin_dir, "fieldwright", args, sp, jp, stdin)
    doc = one_json_line(what, out)
    # exit 1 only after a failure line carrying "error"
    expect(rc == (1 if (not doc["ok"] and "error" in doc) else 0), what, "exit", rc, doc)
    return what, doc, journal


def check_fieldwright(bin_dir, sp, jp, rng):
    what, doc, journal = fw(bin_dir, ["read", "--full"], sp, jp)
    no_writes(what, journal)
    snap = {"identity": "1|AXTextField||0.0,0.0|1.0,1.0|Doc", "selLoc": 0, "selLen": 0, "value": "stale"}
    if doc["ok"] and isinstance(doc.get("value"), str) and isinstance(doc.get("selLoc"), int):
        snap = {"identity": doc["identity"], "selLoc": doc["selLoc"], "selLen": doc["selLen"], "value": doc["value"]}
        if rng.random() < 0.3:
            snap["value"] += "!"
    req = json.dumps({"snapshot": snap, "text": rng.choice(["there", "", "caf\u00e9", "\U0001F600"])}).encode()
    what, doc, journal = fw(bin_dir, ["guarded-replace"], sp, jp, req)
    writes = [e for e in journal if e.get("attr") == "AXSelectedText"]
    expect(len(writes) == len(journal) and len(writes) <= 1, what, "journal", journal)
    expect(bool(writes) == (doc.get("mutationAttempted") is True), what, "write without mutationAttempted (or the reverse)", doc, journal)
    what, doc, journal = fw(bin_dir, ["setrange", "0", str(rng.randint(0, 3))], sp, jp)
    expect(len(journal) <= 1 and all(e.get("attr") == "AXSelectedTextRange" for e in journal), what, "journal", journal)
    for args in (["bounds", "0", "1"], ["elementat", str(rng.randint(-10, 820)), str(rng.randint(-10, 620))]):
        what, doc, journal = fw(bin_dir, args, sp, jp)
        no_writes(what, journal)


def check_strokecaster(bin_dir, sp, jp, pid, name):
    for args in (["front"], ["resolve", name.split()[0]], ["role", str(pid)]):
        what, out, rc, journal = run(bin_dir, "strokecaster", args, sp, jp)
        one_json_line(what, out)
        expect(rc == 0, what, "exit", rc)
        no_writes(what, journal)
    what, out, rc, journal = run(bin_dir, "strokecaster", ["post", str(pid), "a", "cmd"], sp, jp)
    doc = one_json_line(what, out)
    expect(rc == 0, what, "exit", rc)
    if doc["ok"]:
        expect([(e.get("op"), e.get("pid"), e.get("key"), e.get("down")) for e in journal]
               == [("post", pid, 0, True), ("post", pid, 0, False)], what, "journal", journal)
    else:
        no_writes(what, journal)


def check_pagereader(bin_dir, sp, jp):
    for mode in ("info", "text"):
        what, out, rc, journal = run(bin_dir, "pagereader", [mode], sp, jp)
        doc = one_json_line(what, out)
        expect(rc == (0 if doc["ok"] else 1), what, "exit", rc)
        expect(len(journal) <= 1 and all(e.get("op") == "set" and e.get("attr") == "AXManualAccessibility" for e in journal),
               what, "journal", journal)
        if mode == "text" and doc["ok"]:
            expect(isinstance(doc.get("ms"), int) and doc["ms"] <= PAGEREADER_TEXT_MAX_MS, what, "ms", doc.get("ms"))
            expect(isinstance(doc.get("text"), str) and doc.get("chars", -1) >= 0, what, "text", doc)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: property_run.py <bin dir> [seed count]")
    bin_dir = sys.argv[1]
    seeds = range(int(sys.argv[2]) if len(sys.argv) > 2 else 150)
    have = {p for p in ("uitree", "barlister", "fieldwright", "strokecaster", "pagereader") if os.path.exists(os.path.join(bin_dir, p))}
    tmp = tempfile.mkdtemp(prefix="deskhand-property-")
    t0 = time.monotonic()
    failures, runs = [], 0
    try:
        for seed in seeds:
            scen, pid, name, rng = make_scenario(seed)
            sp, jp = os.path.join(tmp, "s%d.json" % seed), os.path.join(tmp, "j%d.jsonl" % seed)
            with open(sp, "w") as f:
                json.dump(scen, f)
            steps = [("uitree", lambda: check_uitree(bin_dir, sp, jp), 1),
                     ("barlister", lambda: check_barlister(bin_dir, sp, jp, pid, rng), 3),
                     ("fieldwright", lambda: check_fieldwright(bin_dir, sp, jp, rng), 5),
                     ("strokecaster", lambda: check_strokecaster(bin_dir, sp, jp, pid, name), 4),
                     ("pagereader", lambda: check_pagereader(bin_dir, sp, jp), 2)]
            for prog, step, n in steps:
                if prog not in have:
                    continue
                try:
                    step()
                except (Failure, subprocess.TimeoutExpired, UnicodeDecodeError) as e:
                    failures.append("seed %d: %s" % (seed, e))
                runs += n
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("property run: %d seeds, %d program runs, %d failures, %.1f s" % (len(seeds), runs, len(failures), time.monotonic() - t0))
    for f in failures:
        print("FAIL " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
