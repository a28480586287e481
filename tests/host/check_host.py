#!/usr/bin/env python3
"""Runs examples/host.py against the programs in <bin dir> and checks what it
prints (examples/host.expected) and what it did (the journal): exactly one
press, of Edit > Copy, and exactly one write, "Friday" into the field; the
refused replace and the replace with nothing selected wrote nothing. Usage: check_host.py <bin dir> <source dir>."""
import json
import os
import subprocess
import sys
import tempfile


def main():
    bin_dir, src = sys.argv[1], sys.argv[2]
    with open(os.path.join(src, "examples", "host.expected"), encoding="utf-8") as f:
        expected = f.read()
    with tempfile.TemporaryDirectory() as tmp:
        journal = os.path.join(tmp, "journal")
        env = {k: v for k, v in os.environ.items() if not k.startswith("DESKHAND_")}
        env["DESKHAND_JOURNAL"] = journal
        done = subprocess.run([sys.executable, os.path.join(src, "examples", "host.py"), bin_dir],
                              capture_output=True, text=True, env=env, timeout=120)
        entries = []
        if os.path.exists(journal):
            with open(journal, encoding="utf-8") as f:
                entries = [json.loads(line) for line in f]
    # Timeouts set and parameterized reads are journaled too; they change
    # nothing in the applications.
    entries = [e for e in entries if e.get("op") not in ("timeout", "param")]
    problems = []
    if done.returncode != 0 or done.stderr:
        problems.append(f"exit status {done.returncode}, standard error:\n{done.stderr}")
    if done.stdout != expected:
        problems.append("output differs from examples/host.expected:\n" + done.stdout)
    presses = [e for e in entries if e.get("op") == "action"]
    writes = [e for e in entries if e.get("op") == "set"]
    if len(presses) != 1 or presses[0].get("action") != "AXPress" or presses[0].get("status") != 0:
        problems.append(f"expected one successful press, journal: {presses}")
    if len(writes) != 1 or writes[0].get("attr") != "AXSelectedText" or writes[0].get("value") != "Friday" \
            or writes[0].get("element") != "notes-text":
        problems.append(f"expected one write of \"Friday\" into the field, journal: {writes}")
    if len(entries) != 2:
        problems.append(f"unexpected journal entries: {entries}")
    for p in problems:
        print("FAIL", p)
    print("host example:", "ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
