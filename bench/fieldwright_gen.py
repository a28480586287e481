#!/usr/bin/env python3
"""Writes a scenario whose focused text area holds about SIZE bytes of mixed
text (accents, emoji with skin tones, CR LF, a combining mark), for the
fieldwright benchmark. Usage: fieldwright_gen.py SIZE [ascii]"""
import json
import sys

size = int(sys.argv[1])
ascii_only = len(sys.argv) > 2 and sys.argv[2] == "ascii"
unit = ("Meeting notes, take 42: the team agreed on Thursday.\r\n" if ascii_only else
        "Caf\u00e9 notes \U0001F44D\U0001F3FD, d\u00e9cid\u00e9 e\u0301t\u00e9 \u2014 \u4e2d\u6587\r\n")
value = (unit * (size // len(unit.encode()) + 1))
value = value[: len(value) * size // len(value.encode())]
mid = len(value.encode("utf-16-le")) // 4  # a UTF-16 offset in the middle of a unit
units = value.encode("utf-16-le")
# Move to a unit boundary that is not inside a surrogate pair.
while 0xDC00 <= int.from_bytes(units[2 * mid: 2 * mid + 2], "little") <= 0xDFFF:
    mid += 1
print(json.dumps({
    "frontmost": 812,
    "apps": [{"pid": 812, "name": "Scribe", "focus": "doc", "windows": [
        {"title": "Big document", "frame": [0, 0, 1200, 800], "children": [
            {"role": "AXScrollArea", "frame": [0, 40, 1200, 760], "children": [
                {"id": "doc", "role": "AXTextArea", "value": value, "selection": [mid, 4],
                 "frame": [10, 50, 1180, 740]}]}]}]}],
}, ensure_ascii=False))
