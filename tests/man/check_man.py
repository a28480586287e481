#!/usr/bin/env python3
"""Checks the man pages (man/<program>.1) against their sources of truth.

- mandoc -Tlint reports nothing, and man -l renders each page without a
  warning;
- the failure codes a page lists under DIAGNOSTICS are exactly those
  docs/host.md lists for the program, so the two cannot drift apart;
- every answer key and failure code that the scenario tables
  (tests/cases/*.json) expect the program to print appears in its page, so
  a page cannot fall behind what the programs do;
- with a directory of built programs: those whose page lists --help and
  --version print a usage that names every command word of the SYNOPSIS, and
  the project's version (CMakeLists.txt), with status 0 and nothing on
  standard error; a page without them says there are none.

Usage: check_man.py <source dir> [<bin dir>]. Standard library only."""
import json
import os
import re
import subprocess
import sys

PROGRAMS = ["uitree", "barlister", "fieldwright", "strokecaster", "pagereader", "handwatch", "tapwatch"]
TOOLS = ["capture"]
CODE = re.compile(r"^[A-Za-z][A-Za-z0-9_|]*$")

failures = []


def fail(program, message):
    failures.append(f"{program}: {message}")


def rendered(path):
    out = subprocess.run(["mandoc", "-Tascii", path], capture_output=True, text=True, check=True).stdout
    return re.sub(r".\x08", "", out)  # overstrike (bold, underline)


def section(text, name):
    """The lines of an mdoc section, from .Sh name to the next .Sh."""
    m = re.search(r"(?ms)^\.Sh " + re.escape(name) + r"\n(.*?)(?=^\.Sh |\Z)", text)
    return m.group(1) if m else ""


def man_codes(source):
    codes = set()
    for line in section(source, "DIAGNOSTICS").splitlines():
        if line.startswith(".It "):
            for word in re.findall(r"\bLi (\S+)", line):
                codes.add(word)
    return codes


def host_codes(host_md, program):
    m = re.search(r"(?ms)^## `" + program + r"`\n(.*?)(?=^## |\Z)", host_md)
    if not m:
        return None
    codes = set()
    for line in m.group(1).splitlines():
        if not line.startswith("| `"):
            continue
        first_cell = line.replace("\\|", "\0").split("|")[1]
        for token in re.findall(r"`([^`]*)`", first_cell):
            token = token.replace("\0", "|")
            if CODE.match(token):
                codes.add(token)
    return codes


def normalize_code(code):
    code = code.split("(", 1)[0]
    return re.sub(r"^(no_window_)-?\d+$", r"\1", code)


def collect(value, keys, codes):
    """Keys of every object in an expected answer; the codes it carries."""
    if isinstance(value, dict):
        for k, v in value.items():
            keys.add(k)
            if k in ("reason", "error", "type") and isinstance(v, str):
                codes.add(normalize_code(v))
            elif k in ("mismatch", "first_mismatch") and isinstance(v, list):
                codes.update(x for x in v if isinstance(x, str))
            collect(v, keys, codes)
    elif isinstance(value, list):
        for v in value:
            collect(v, keys, codes)


def expected_output(cases_dir):
    """program -> (keys, codes) seen in the expected outputs of the tables."""
    seen = {p: (set(), set()) for p in PROGRAMS}
    for name in sorted(os.listdir(cases_dir)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(cases_dir, name), encoding="utf-8") as f:
            table = json.load(f)
        for row in table.get("cases", []):
            program = row.get("program", table.get("program"))
            if program not in seen:
                continue
            keys, codes = seen[program]
            lines = []
            for field in ("stdout", "stderr"):
                if isinstance(row.get(field), str):
                    lines += row[field].splitlines()
            lines += [l for l in row.get("stdoutLines", []) if isinstance(l, str)]
            for line in lines:
                try:
                    collect(json.loads(line), keys, codes)
                    continue
                except ValueError:
                    pass
                if line.startswith("ERR|") or line == "CLICK" or (CODE.match(line) and "_" in line):
                    codes.add(line)
            for field in ("stdoutJson", "stdoutMatches"):
                if field in row:
                    collect(row[field], keys, codes)
            for doc in row.get("stdoutJsonLines", []):
                collect(doc, keys, codes)
    return seen


def project_version(src):
    with open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(deskhand VERSION (\S+)", f.read(), re.M).group(1)


def check_help(program, source, bin_dir, version):
    """--help and --version as the page's SYNOPSIS promises them."""
    synopsis = section(source, "SYNOPSIS")
    if ".Fl \\-help | \\-version" not in synopsis:
        if "There is no\n.Fl \\-help" not in source:
            fail(program, "the page neither lists --help and --version nor says there are none")
        return
    if not bin_dir:
        return
    path = os.path.join(bin_dir, program)
    for word, want in (("--version", f"{program} (deskhand) {version}\n"), ("--help", None)):
        r = subprocess.run([path, word], capture_output=True, text=True, timeout=30, env={"PATH": "/usr/bin:/bin"})
        if r.returncode != 0 or r.stderr:
            fail(program, f"{word}: status {r.returncode}, standard error {r.stderr!r}")
        elif want is not None and r.stdout != want:
            fail(program, f"{word} printed {r.stdout!r}, not {want!r}")
        elif want is None:
            if not r.stdout.startswith(f"usage: {program}"):
                fail(program, f"--help printed no usage: {r.stdout!r}")
            for cmd in re.findall(r"^\.Cm (\S+)", synopsis, re.M):
                if cmd.replace("\\-", "-") not in r.stdout:
                    fail(program, f"--help does not name {cmd}")


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    bin_dir = sys.argv[2] if len(sys.argv) > 2 else None
    version = project_version(src)
    with open(os.path.join(src, "docs", "host.md"), encoding="utf-8") as f:
        host_md = f.read()
    seen = expected_output(os.path.join(src, "tests", "cases"))
    for program in PROGRAMS:
        path = os.path.join(src, "man", program + ".1")
        if not os.path.exists(path):
            fail(program, "no man page")
            continue
        lint = subprocess.run(["mandoc", "-Tlint", path], capture_output=True, text=True)
        if lint.returncode != 0 or lint.stdout or lint.stderr:
            fail(program, "mandoc -Tlint:\n" + lint.stdout + lint.stderr)
        shown = subprocess.run(["man", "-l", path], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        if shown.returncode != 0 or shown.stderr or program.upper() + "(1)" not in shown.stdout:
            fail(program, "man -l: status %d\n%s" % (shown.returncode, shown.stderr))
        with open(path, encoding="utf-8") as f:
            source = f.read()
        text = rendered(path)
        for name in ("SYNOPSIS", "OUTPUT", "TIME BOUNDS", "EXIT STATUS", "EXAMPLES", "DIAGNOSTICS"):
            if not section(source, name).strip():
                fail(program, f"no {name} section")
        want = host_codes(host_md, program)
        if want is None:
            fail(program, "no section in docs/host.md")
        else:
            have = man_codes(source)
            if have != want:
                fail(program, "codes differ from docs/host.md: only in the man page %s, only in docs/host.md %s"
                     % (sorted(have - want), sorted(want - have)))
        check_help(program, source, bin_dir, version)
        keys, codes = seen[program]
        if not keys and not codes:
            fail(program, "the scenario tables show no output")
        for word in sorted(keys | codes):
            if not re.search(r"(?<![A-Za-z0-9_])" + re.escape(word) + r"(?![A-Za-z0-9_])", text):
                fail(program, f"'{word}' (printed in the scenario tables) is not in the man page")
    # Tools beside the programs: clean and complete pages, no host.md codes.
    for tool in TOOLS:
        path = os.path.join(src, "man", tool + ".1")
        if not os.path.exists(path):
            fail(tool, "no man page")
            continue
        lint = subprocess.run(["mandoc", "-Tlint", path], capture_output=True, text=True)
        if lint.returncode != 0 or lint.stdout or lint.stderr:
            fail(tool, "mandoc -Tlint:\n" + lint.stdout + lint.stderr)
        shown = subprocess.run(["man", "-l", path], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        if shown.returncode != 0 or shown.stderr or tool.upper() + "(1)" not in shown.stdout:
            fail(tool, "man -l: status %d\n%s" % (shown.returncode, shown.stderr))
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for name in ("SYNOPSIS", "OUTPUT", "EXIT STATUS", "EXAMPLES"):
            if not section(source, name).strip():
                fail(tool, f"no {name} section")
        check_help(tool, source, bin_dir, version)
    for f in failures:
        print("FAIL", f)
    print("%d man pages checked, %d problems" % (len(PROGRAMS) + len(TOOLS), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
