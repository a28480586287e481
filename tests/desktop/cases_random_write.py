#!/usr/bin/python3
"""Randomized text writes on one toolkit's fixture: random texts (emoji,
combining marks, CJK, a skin-tone sequence), random selections in the entry
and the text view, random replacements (the empty one too; three of each run
up to 1 MB, LARGE), each written the
way a guarded write does it (write_check's "writes": the focused element's
value and selection read, then its selected text set).

    cases_random_write.py KIT BIN_DIR TOOLS_DIR GTK3_FIXTURE [WRITES [SEED]]

KIT is gtk3 (the project's GTK 3 fixture), gtk4, qt5 or qt6. After each write
the fixture's own account of its text (never AT-SPI2's) must be exactly the
written result when the answer is success, or exactly the text before when
it is a failure; anything else is a damaged text. Prints the counts; exit
status 1 on any damaged text or when fewer than 98% of the writes landed
(nobody else types here), 77 when Xvfb cannot start.
"""
import os
import random
import subprocess
import sys
import time

from harness import Desktop
from cases_toolkits import KITS, BusFixture

# Pieces a text is made of: plain words, precomposed and combining accents,
# characters outside the BMP, CJK and Hangul, a sequence of two code points
# that shows as one emoji, and spaces.
PIECES = ["hello", "w\u00f6rld", "caf\u00e9", "e\u0301t\u00e9", "x\u0308", "\U0001F600", "\U0001F375",
          "\u4e2d\u6587\u5b57", "\ud55c\uad6d\uc5b4", "\U0001F44D\U0001F3FD", "a", " ", "  ", "Qt", "\u00c5"]


def random_text(rng, most):
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(0, most)))


# A few writes of each run are large: up to 1 MB of the same pieces (a
# toolkit takes seconds over such a text, and a field may have a length
# limit). The write number and the most bytes of each.
LARGE = {120: 1_000_000, 270: 300_000, 420: 1_000_000}


def large_text(rng, most):
    size = rng.randint(most // 4, most)
    pieces = []
    while size > 0:
        pieces.append(rng.choice(PIECES))
        size -= len(pieces[-1].encode("utf-8"))
    return "".join(pieces)


def shown(s):
    return repr(s) if len(s) < 200 else f"{s[:40]!r}...{s[-40:]!r} ({len(s)} characters)"


def launch(d, kit, fixture):
    args = ["--entry", "x", "--text", "x"]
    if kit == "gtk3":
        return d.launch("fixture", fixture, *args)
    script = "gtk4_fixture.py" if kit == "gtk4" else "qt5_fixture.py"
    extra = ["--qt", kit[2]] if kit.startswith("qt") else []
    return d.launch(kit, "/usr/bin/python3", os.path.join(KITS, script), *args, *extra)


def patient_state(fx, seconds=120):
    """The fixture's state, waiting while it lays a large text out."""
    deadline = time.time() + seconds
    while True:
        try:
            return fx.state()
        except Exception:  # noqa: BLE001 -- the bus call timed out: still at work
            if time.time() > deadline:
                raise
            time.sleep(0.2)


def settle(fx, widget, text, start, end, seconds=3.0):
    """Waits until the fixture holds the text with that selection."""
    deadline = time.time() + seconds
    while True:
        st = fx.state()[widget]
        if st["text"] == text and (st["selStart"], st["selEnd"]) in ((start, end), (end, start)):
            return True
        if time.time() > deadline:
            return False
        time.sleep(0.01)


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    kit, bin_dir, tools, fixture = sys.argv[1:5]
    count = int(sys.argv[5]) if len(sys.argv) > 5 else 500
    seed = int(sys.argv[6]) if len(sys.argv) > 6 else 29
    rng = random.Random(seed)
    d = Desktop(bin_dir)
    writer = None
    landed = refused = damaged = skipped = 0
    try:
        d.start()
        pid = launch(d, kit, fixture)
        fx = BusFixture(d, "org.deskhand.Fixture", pid)
        d.activate(pid)
        writer = subprocess.Popen([os.path.join(tools, "deskhand-write-check"), str(pid), "writes"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=d.env, text=True)
        widget = None
        for i in range(count):
            if i % 50 == 0:
                widget = "entry" if widget != "entry" else "view"
                fx.focus(widget)
            text = random_text(rng, 8)
            a, b = sorted(rng.randint(0, len(text)) for _ in range(2))
            new = large_text(rng, LARGE[i]) if i in LARGE else random_text(rng, 3)
            fx.set_text(widget, text)
            fx.select(widget, a, b)
            if not settle(fx, widget, text, a, b):
                skipped += 1  # the fixture did not take the text or selection: not a write's doing
                continue
            writer.stdin.write(new.encode("utf-8").hex() + "\n")
            writer.stdin.flush()
            status = int(writer.stdout.readline().split(":")[1].rstrip("}\n"))
            after = patient_state(fx)[widget]["text"]
            want = text[:a] + new + text[b:]
            if status == 0 and after == want:
                landed += 1
            elif status != 0 and after == text:
                refused += 1
            else:
                damaged += 1
                print(f"DAMAGED #{i} {widget}: {text!r} [{a},{b}) by {shown(new)}: status {status}, "
                      f"field {shown(after)}, expected {shown(want)}")
            if i in LARGE:
                print(f"large write #{i} ({widget}, {len(new.encode('utf-8'))} bytes): status {status}, "
                      f"{'written' if status == 0 and after == want else 'as it was' if after == text else 'damaged'}")
    finally:
        if writer:
            writer.stdin.close()
            writer.wait(timeout=30)
        d.stop()
    done = landed + refused + damaged
    print(f"{kit}: {done} writes: {landed} landed, {refused} refused with the text as it was, "
          f"{damaged} damaged; {skipped} not set up")
    ok = damaged == 0 and done > 0 and landed >= 0.98 * done
    print(f"{1 if ok else 0} passed, {0 if ok else 1} failed")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
