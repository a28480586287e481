#!/usr/bin/python3
"""Large text writes, and writes into an application stopped in the middle,
on one toolkit's fixture.

    cases_large_write.py GROUP KIT BIN_DIR GTK3_FIXTURE [TRIES [SEED]]

GROUP "large": "alpha beta gamma" with "beta" selected in the fixture's entry
and text view, replaced by 256 KB and 1 MB of text through `fieldwright
replacesel` and `fieldwright guarded-replace`. A toolkit may take tens of
seconds to lay such a text out and a field may have a length limit; the
field must end exactly written (and the answer success) or exactly as it was
(and the answer a failure), and the next `fieldwright read` must answer at
once (the application is not left busy). Prints each write's time.

GROUP "stopped": TRIES writes (default 40) while the application is stopped
(SIGSTOP, by its process id) at a random moment of the run for 0.1-3 s,
then continued, and TRIES/6 large writes (BIG_WRITE) stopped in the middle
of their own steps for 6.5-9 s, longer than a call's timeout. Each must end
exactly written or exactly as it was, with the answer agreeing. Then one
stop longer than a write waits for a stopped application (15 s): the answer
must be a failure unless the field holds the text, and a value it reports
must be the field's.

KIT is gtk3 (the project's GTK 3 fixture) or qt5. The field's text is the
fixture's own account of it, never AT-SPI2's. Exit status 1 on any case
failed, 77 when Xvfb cannot start.
"""
import base64
import json
import os
import random
import signal
import subprocess
import sys
import time

from harness import Desktop, Failed, check, run_case
from cases_toolkits import BusFixture
import cases_random_write

TEXT, SEL = "alpha beta gamma", (6, 10)  # "beta"
RUN_SECONDS = 240  # one run may wait this long for a toolkit laying a megabyte out
NEXT_READ_SECONDS = 2.0


class Kit:
    def __init__(self, d, kit, fixture):
        self.d = d
        self.pid = cases_random_write.launch(d, kit, fixture)
        self.fx = BusFixture(d, "org.deskhand.Fixture", self.pid)
        d.activate(self.pid)

    def state(self, widget, patience=RUN_SECONDS):
        """The fixture's text of the widget, waiting while it is busy."""
        deadline = time.time() + patience
        while True:
            try:
                return self.fx.state()[widget]["text"]
            except Exception:  # noqa: BLE001 -- the bus call timed out: the fixture is still at work
                if time.time() > deadline:
                    raise
                time.sleep(0.2)

    def prepare(self, widget, text=TEXT, sel=SEL):
        self.fx.focus(widget)
        self.fx.set_text(widget, text)
        self.fx.select(widget, *sel)
        self.state(widget)
        check(cases_random_write.settle(self.fx, widget, text, *sel, seconds=30), f"{widget} holds {text!r}")

    def start(self, cmd, new):
        """Starts one write of `new` over the selection; (process, start time)."""
        fw = os.path.join(self.d.bin, "fieldwright")
        if cmd == "replacesel":
            stdin = new.encode()
            argv = [fw, "replacesel", str(SEL[0]), str(SEL[1] - SEL[0])]
        else:
            r = subprocess.run([fw, "read", "--full"], capture_output=True, env=self.d.env, timeout=60)
            seen = json.loads(r.stdout)
            stdin = json.dumps({"snapshot": {"identity": seen["identity"], "selLoc": seen["selLoc"],
                                             "selLen": seen["selLen"],
                                             "value_b64": base64.b64encode(seen["value"].encode()).decode()},
                                "text_b64": base64.b64encode(new.encode()).decode()}).encode()
            argv = [fw, "guarded-replace"]
        p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=self.d.env)
        t0 = time.time()
        p.stdin.write(stdin)
        p.stdin.close()
        p.stdin = None  # written whole: communicate() only reads
        return p, t0

    @staticmethod
    def finish(p, t0):
        """The answer of a write started by start(), and its time."""
        try:
            out, err = p.communicate(timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            raise Failed(f"the write did not answer within {RUN_SECONDS} s")
        took = time.time() - t0
        check(err == b"", "nothing on standard error", err[:200])
        return json.loads(out), took


def landed(answer):
    return answer.get("ok") is True


def outcome(answer, field, new):
    """'written', 'before', or a description of the damage."""
    want = TEXT[:SEL[0]] + new + TEXT[SEL[1]:]
    if landed(answer) and field == want:
        return "written"
    if not landed(answer) and field == TEXT:
        return "before"
    shown = field if len(field) < 60 else f"{field[:25]!r}...{field[-25:]!r} ({len(field)} characters)"
    return f"answer ok={answer.get('ok')} with the field {shown}"


def case_large(d, k, kit):
    times = []
    for widget in ("entry", "view"):
        for size in (256_000, 1_000_000):
            for cmd in ("replacesel", "guarded-replace"):
                new = "w" * size
                k.prepare(widget)
                answer, took = k.finish(*k.start(cmd, new))
                field = k.state(widget)
                got = outcome(answer, field, new)
                t0 = time.time()
                r = subprocess.run([os.path.join(d.bin, "fieldwright"), "read"], capture_output=True, env=d.env,
                                   timeout=60)
                read_took = time.time() - t0
                times.append(f"{kit} {widget} {cmd} {size // 1000} KB: {got} in {took:.1f} s, next read "
                             f"{read_took:.2f} s")
                print("  " + times[-1])
                check(got in ("written", "before"), f"{widget} {cmd} {size}: written or as it was", got)
                check(json.loads(r.stdout).get("ok") is True and read_took < NEXT_READ_SECONDS,
                      f"{widget} {cmd} {size}: the next read answers at once", (read_took, r.stdout[:100]))


# The size of a write whose own steps (past the guard's reads) take long
# enough here for a stop at a random moment to fall between them.
BIG_WRITE = {"gtk3": 1_000_000, "qt5": 100_000}


def stop_for(pid, seconds):
    os.kill(pid, signal.SIGSTOP)
    try:
        time.sleep(seconds)
    finally:
        os.kill(pid, signal.SIGCONT)


def case_stopped(d, k, kit, tries, seed):
    rng = random.Random(seed)
    counts = {}

    def judge(what, widget, new, p, t0):
        answer, took = k.finish(p, t0)
        got = outcome(answer, k.state(widget), new)
        counts[got] = counts.get(got, 0) + 1
        check(got in ("written", "before"), what, got)
        return answer, took

    # How long undisturbed writes take, to spread the stops over them.
    spans = {}
    for cmd in ("replacesel", "guarded-replace"):
        k.prepare("entry")
        spans[cmd] = k.finish(*k.start(cmd, "THERE"))[1]
    big = "w" * BIG_WRITE[kit]
    k.prepare("view")
    spans["big"] = k.finish(*k.start("replacesel", big))[1]
    # Short stops anywhere in a run.
    for i in range(tries):
        widget = "entry" if i % 2 == 0 else "view"
        cmd = rng.choice(["replacesel", "guarded-replace"])
        new = rng.choice(["THERE", "w" * rng.randint(1, 20_000), "\U0001F600 x\u0301"])
        k.prepare(widget)
        p, t0 = k.start(cmd, new)
        time.sleep(rng.uniform(0, spans[cmd]))
        stop_for(k.pid, rng.uniform(0.1, 3.0))
        judge(f"try {i}: {widget} {cmd} {len(new)} characters, stopped", widget, new, p, t0)
    # Stops longer than a call's timeout, in the middle of a large write's
    # own steps.
    for i in range(max(2, tries // 6)):
        cmd = ("replacesel", "guarded-replace")[i % 2]
        k.prepare("view")
        p, t0 = k.start(cmd, big)
        time.sleep(spans["big"] * rng.uniform(0.3, 0.9))
        stop_for(k.pid, rng.uniform(6.5, 9.0))
        answer, took = judge(f"long stop {i}: view {cmd} {len(big)} characters", "view", big, p, t0)
        print(f"  {kit}: {cmd} of {len(big) // 1000} KB stopped for 6.5-9 s: ok={answer.get('ok')} in {took:.1f} s")
    print(f"  {kit}: stopped writes: {counts}")
    # A stop longer than a write waits for a stopped application: the answer
    # is a failure unless the field holds the text, and what it says of the
    # field is what the field holds.
    k.prepare("view")
    p, t0 = k.start("guarded-replace", big)
    time.sleep(spans["big"] * 0.5)
    stop_for(k.pid, 15)
    answer, took = k.finish(p, t0)
    field = k.state("view")
    print(f"  {kit}: stopped for 15 s: ok={answer.get('ok')} in {took:.1f} s, valueAfter "
          f"{'absent' if 'valueAfter' not in answer else len(answer['valueAfter'])}, the field {len(field)} characters")
    check(answer.get("ok") is False or outcome(answer, field, big) == "written",
          "a long stop: success only when written", (answer.get("ok"), len(field)))
    check("valueAfter" not in answer or answer["valueAfter"] == field, "a long stop: valueAfter is the field",
          len(field))


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    group, kit, bin_dir, fixture = sys.argv[1:5]
    tries = int(sys.argv[5]) if len(sys.argv) > 5 else 40
    seed = int(sys.argv[6]) if len(sys.argv) > 6 else 37
    d = Desktop(bin_dir)
    failed = 0
    try:
        d.start()
        k = Kit(d, kit, fixture)
        if group == "large":
            failed += not run_case(f"{kit} large writes", lambda: case_large(d, k, kit))
        else:
            failed += not run_case(f"{kit} stopped writes", lambda: case_stopped(d, k, kit, tries, seed))
    finally:
        d.stop()
    print(f"{1 - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
