#!/usr/bin/python3
"""Text writes in LibreOffice Writer (its GTK 3 plug-in, as Debian starts
it), which counts offsets in UTF-16 units while it reports its toolkit as
GTK: setrange, guarded-replace and randomized writes on a paragraph with
characters outside the BMP. The expected values come from what Writer
answers to pyatspi (another AT-SPI2 client, not this backend), in UTF-16
units as Writer counts them.

    cases_libreoffice.py BIN_DIR TOOLS_DIR [WRITES [SEED]]

A manual run (`ctest --preset linux -C manual -R libreoffice`): LibreOffice
is not among the packages make test installs. Exit status 77 when soffice or
Xvfb is missing here.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from harness import Desktop, Failed, check, run_case, utf16
from cases_random_write import PIECES

PARAGRAPH = "Writer paragraph \U0001F600 w\u00f6rld caf\u00e9"


def paragraph_of(pid):
    import pyatspi
    app = next(a for a in pyatspi.Registry.getDesktop(0) if a and a.get_process_id() == pid)
    todo = [app]
    while todo:
        o = todo.pop(0)
        for c in o:
            if c is None:
                continue
            if c.getRole() == pyatspi.ROLE_PARAGRAPH and "EditableText" in c.get_interfaces():
                return c
            todo.append(c)
    raise Failed("no editable paragraph in Writer")


def selection(text_iface):
    if text_iface.getNSelections():
        return tuple(sorted(text_iface.getSelection(0)[:2]))
    return (text_iface.caretOffset, text_iface.caretOffset)


def select(text_iface, start, end, seconds=2.0):
    """Selects UTF-16 units [start, end) of the paragraph, as Writer counts,
    and waits until Writer answers that selection; False when it does not."""
    if start == end:
        while text_iface.getNSelections():  # a caret move keeps a selection in Writer
            text_iface.removeSelection(0)
        text_iface.setCaretOffset(start)
    elif text_iface.getNSelections():
        text_iface.setSelection(0, start, end)
    else:
        text_iface.addSelection(start, end)
    deadline = time.time() + seconds
    while selection(text_iface) != (start, end):
        if time.time() > deadline:
            return False
        time.sleep(0.02)
    return True


def main():
    if not shutil.which("soffice"):
        print("SKIP: LibreOffice is not installed")
        sys.exit(77)
    bin_dir, tools = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 74)
    d = Desktop(bin_dir)
    work = tempfile.mkdtemp(prefix="deskhand-lo-")
    doc = os.path.join(work, "paragraph.txt")
    with open(doc, "w", encoding="utf-8") as f:
        f.write(PARAGRAPH + "\n")
    failures = ran = 0
    writer = None
    try:
        d.start()
        # pyatspi reads the desktop's buses from this process's environment;
        # the GTK 3 plug-in is what Debian's Writer starts with on a GTK desktop.
        os.environ.update(d.env, SAL_USE_VCLPLUGIN="gtk3")
        pid = d.launch("writer", "soffice", "--writer", "--norestore", "--nologo", "--nofirststartwizard", doc)
        d.activate(pid)
        para = paragraph_of(pid)
        text, edit = para.queryText(), para.queryEditableText()

        def case_unit():
            check(text.characterCount == utf16(PARAGRAPH), "Writer counts UTF-16 units", text.characterCount)
            select(text, 20, 25)
            time.sleep(0.3)
            r, _ = d.json("fieldwright", "read", "--full")
            check((r.get("selLoc"), r.get("selLen"), r.get("selText")) == (20, 5, "w\u00f6rld"), "read", r)

        def case_setrange():
            select(text, 0, 0)
            r, _ = d.json("fieldwright", "setrange", 20, 5)
            check(r.get("ok") and r.get("selText") == "w\u00f6rld", "setrange 20 5", r)
            check(text.getSelection(0)[:2] == (20, 25), "Writer's own selection", text.getSelection(0))

        def case_guarded_replace():
            select(text, 20, 25)
            time.sleep(0.3)
            snap, _ = d.json("fieldwright", "read", "--full")
            req = json.dumps({"snapshot": {k: snap[k] for k in ("identity", "selLoc", "selLen", "value")},
                              "text": "m\u00f6nde \U0001F375"})
            out, _ = d.run("fieldwright", "guarded-replace", stdin=req.encode())
            want = PARAGRAPH.replace("w\u00f6rld", "m\u00f6nde \U0001F375")
            check(json.loads(out).get("ok") and text.getText(0, -1) == want, "guarded-replace", out)

        def case_random_writes():
            nonlocal writer
            writer = subprocess.Popen([os.path.join(tools, "deskhand-write-check"), str(pid), "writes"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=d.env, text=True)
            counts = {"landed": 0, "refused": 0, "damaged": 0, "not set up": 0}
            for i in range(count):
                body = "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 8)))
                edit.setTextContents(body)
                a, b = sorted(rng.randint(0, len(body)) for _ in range(2))
                if text.getText(0, -1) != body or not select(text, utf16(body[:a]), utf16(body[:b])):
                    counts["not set up"] += 1  # Writer did not take the text or the selection
                    continue
                new = "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 3)))
                writer.stdin.write(new.encode("utf-8").hex() + "\n")
                writer.stdin.flush()
                status = int(writer.stdout.readline().split(":")[1].rstrip("}\n"))
                after = text.getText(0, -1)
                if status == 0 and after == body[:a] + new + body[b:]:
                    counts["landed"] += 1
                elif status != 0 and after == body:
                    counts["refused"] += 1
                else:
                    counts["damaged"] += 1
                    print(f"DAMAGED #{i}: {body!r} [{a},{b}) by {new!r}: status {status}, paragraph {after!r}")
            print(f"writer: {count} writes: {counts}")
            check(counts["damaged"] == 0 and counts["landed"] >= 0.9 * (count - counts["not set up"]),
                  "randomized writes", counts)

        for name, case in (("unit", case_unit), ("setrange", case_setrange),
                           ("guarded_replace", case_guarded_replace), ("random_writes", case_random_writes)):
            ran += 1
            failures += not run_case(f"libreoffice:{name}", case)
    finally:
        if writer:
            writer.stdin.close()
            writer.wait(timeout=30)
        d.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{ran - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
