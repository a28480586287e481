#!/usr/bin/env python3
"""Inputs of the memory benchmark (bench/memory.sh).

  memory_gen.py text BYTES ascii|mixed OUT          replacesel text of BYTES bytes
  memory_gen.py field CHARS ascii1|mixed OUT        a scenario whose focused field holds
                                                    CHARS characters (ascii1: ASCII and one é)
  memory_gen.py guard BYTES ascii|mixed SCENARIO REQUEST
                                                    a guarded-replace request of about BYTES
                                                    bytes (half the field's value, half new
                                                    text, both base64) and its scenario
"""
import base64
import json
import sys

ASCII = "Meeting notes, take 42: the team agreed on Thursday.\r\n"
MIXED = "Caf\u00e9 notes \U0001F44D\U0001F3FD, d\u00e9cid\u00e9 e\u0301t\u00e9 \u2014 \u4e2d\u6587\r\n"


def text_of_bytes(n, kind):
    unit = ASCII if kind == "ascii" else MIXED
    raw = (unit * (n // len(unit.encode()) + 1)).encode()[:n]
    return raw.decode("utf-8", "ignore")  # a cut inside a character drops it


def text_of_chars(n, kind):
    if kind == "ascii1":
        return "\u00e9" + ("x" * 63 + "\n") * (n // 64) + "y" * (n % 64 - 1 if n % 64 else 63)
    # Characters as a user sees them: each cluster of MIXED counts once.
    unit = MIXED
    clusters_per_unit = 30  # "Café notes 👍🏽, décidé été — 中文\r\n" (e and its accent once)
    return unit * (n // clusters_per_unit)


def scenario(value, path):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"frontmost": 1, "apps": [{"pid": 1, "name": "Bench", "focus": "f", "windows": [
            {"title": "Bench", "frame": [0, 0, 800, 600], "children": [
                {"id": "f", "role": "AXTextArea", "value": value, "selection": [0, 0],
                 "frame": [10, 20, 300, 22]}]}]}]}, f, ensure_ascii=False)


def main():
    what = sys.argv[1]
    size = int(sys.argv[2])
    kind = sys.argv[3]
    if what == "text":
        with open(sys.argv[4], "wb") as f:
            f.write(text_of_bytes(size, kind).encode())
    elif what == "field":
        scenario(text_of_chars(size, kind), sys.argv[4])
    elif what == "guard":
        # base64 grows 3 bytes to 4: two halves of 3/8 of BYTES each.
        value = text_of_bytes(size * 3 // 8, kind)
        new = text_of_bytes(size * 3 // 8, kind)
        scenario(value, sys.argv[4])
        with open(sys.argv[5], "w") as f:
            json.dump({"snapshot": {"identity": "1|AXTextArea||10.0,20.0|300.0,22.0|Bench", "selLoc": 0,
                                    "selLen": 0, "value_b64": base64.b64encode(value.encode()).decode()},
                       "text_b64": base64.b64encode(new.encode()).decode()}, f)
    else:
        sys.exit(__doc__)


main()
