#!/usr/bin/python3
"""Every program with a LibreOffice Calc sheet in front (its GTK 3 plug-in):
the sheet manages its descendants (about 17 billion cells), and no run may
leave Calc busy or slow to answer. After each run: Calc's CPU is at rest, an
accessibility read of it answers at once, and the run itself was quick. Then
View > Formula Bar pressed through barlister, each press followed by other
accessibility calls: Calc stays alive.

    cases_libreoffice_calc.py BIN_DIR

A manual run (`ctest --preset linux -C manual -R libreoffice`): LibreOffice is
not among the packages make test installs (libreoffice-calc and
libreoffice-gtk3). Exit status 77 when soffice or Xvfb is missing here.
"""
import json
import os
import shutil
import sys
import time

from cases_managed import a11y_read_seconds, cpu_ticks
from harness import Desktop, check, run_case

RUN_SECONDS = 5.0
REST_SHARE = 0.10


def main():
    if not shutil.which("soffice"):
        print("SKIP: LibreOffice is not installed")
        sys.exit(77)
    bin_dir = sys.argv[1]
    d = Desktop(bin_dir)
    failures = ran = 0
    try:
        d.start()
        os.environ.update(d.env, SAL_USE_VCLPLUGIN="gtk3")
        pid = d.launch("calc", "soffice", "--calc", "--norestore", "--nologo", "--nofirststartwizard")
        d.activate(pid)

        def at_rest(what, seconds):
            read = a11y_read_seconds(d, pid)
            check(read < 1.0, f"{what}: an accessibility read of Calc answers at once", read)
            c0 = cpu_ticks(pid)
            time.sleep(1.0)
            share = (cpu_ticks(pid) - c0) / os.sysconf("SC_CLK_TCK")
            check(share <= REST_SHARE, f"{what}: Calc's CPU at rest afterwards", share)
            check(seconds < RUN_SECONDS, f"{what}: the run within {RUN_SECONDS} s", seconds)
            print(f"  {what}: {seconds:.2f} s, CPU after {share:.2f} s/s")

        def program(*args, want=None):
            def case():
                d.activate(pid)
                t0 = time.time()
                out, code = d.run(*args)
                at_rest(" ".join(map(str, args)), time.time() - t0)
                if want:
                    want(out)
            return case

        def uitree_lines(out):
            lines = out.splitlines()
            check(lines[:1] == ["APP|soffice"] and any(l.startswith("MenuBarItem|View|") for l in lines),
                  "uitree lists Calc's menu bar", lines[:3])

        def answer(pred, what):
            return lambda out: check(pred(json.loads(out)), what, out)

        def press_formula_bar():
            # LibreOffice updates its items' states when a menu opens: opened
            # once by keyboard, as a user would, before the press.
            for _ in range(2):
                d.activate(pid)
                d.press_keys("alt+v")
                time.sleep(1.0)
                d.press_keys("Escape")
                time.sleep(0.3)
                d.press_keys("Escape")
                time.sleep(0.5)
                out, _ = d.run("barlister", "press", pid, json.dumps(["View", "Formula Bar"]))
                check(json.loads(out).get("ok"), "barlister press View > Formula Bar", out)
                time.sleep(0.5)
                for follow in (("barlister", "dump", pid), ("uitree",), ("fieldwright", "read")):
                    d.run(*follow)
                    check(os.path.exists(f"/proc/{pid}"), f"Calc alive after the press and {follow}")
            at_rest("press twice", 0)

        cases = [
            ("uitree", program("uitree", want=uitree_lines)),
            ("uitree_front", program("uitree", "--front", want=lambda o: check(o == "soffice\n", "front", o))),
            ("uitree_running", program("uitree", "--running", want=lambda o: check("soffice" in o, "running", o))),
            ("barlister_dump", program("barlister", "dump", pid, want=answer(lambda g: g.get("ok"), "dump"))),
            ("fieldwright_read", program("fieldwright", "read", want=answer(lambda g: "ok" in g, "read"))),
            ("fieldwright_read_full", program("fieldwright", "read", "--full",
                                              want=answer(lambda g: "ok" in g, "read --full"))),
            ("fieldwright_elementat", program("fieldwright", "elementat", 300, 300,
                                              want=answer(lambda g: "ok" in g, "elementat"))),
            ("strokecaster_role", program("strokecaster", "role", pid, want=answer(lambda g: "ok" in g, "role"))),
            ("strokecaster_front", program("strokecaster", "front",
                                           want=answer(lambda g: g.get("pid") == pid, "front"))),
            ("pagereader_info", program("pagereader", "info", want=answer(lambda g: "ok" in g, "info"))),
            ("pagereader_text", program("pagereader", "text", want=answer(lambda g: "ok" in g, "text"))),
            ("press_formula_bar", press_formula_bar),
        ]
        for name, case in cases:
            ran += 1
            failures += not run_case(f"calc:{name}", case)
    finally:
        d.stop()
    print(f"{ran - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
