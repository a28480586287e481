#!/usr/bin/env python3
"""Writes a scenario whose front app has a large menu bar for the barlister
benchmark: MENUS top-level menus of 20 items each (a separator after every
fifth), four items per menu opening a submenu of 8 items, two of those
opening a third-level submenu of 4 items: 84 items per menu, 840 for the
default 10 menus, so the walk meets the 800-item cap. Titles mix plain
commands, non-ASCII ellipses, file names and possessives (two in five
top-level items are user content) and a Window menu's window list.
Usage: barlister_gen.py [MENUS]"""
import json
import sys

menus = int(sys.argv[1]) if len(sys.argv) > 1 else 10
letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def leaf(title, k):
    item = {"title": title}
    if k % 3 == 0:
        item["cmdChar"] = letters[k % 26]
        item["cmdModifiers"] = k % 4
    elif k % 7 == 0:
        item.update({"cmdChar": "", "cmdGlyph": 111 + k % 12, "cmdModifiers": 8})
    if k % 11 == 0:
        item["enabled"] = False
    if k % 13 == 0:
        item["mark"] = "\u2713"
    return item


def titled(m, k):
    kinds = [f"Command {m} {k}", f"Settings {k}\u2026", f"Report {k}.pdf", f"Show Panel {k}", f"Ana\u2019s item {k}"]
    return kinds[k % len(kinds)]


bar = [{"title": "Apple", "menu": [{"title": "About This Mac"}]}]
for m in range(menus):
    entries = []
    for k in range(20):
        item = leaf(titled(m, k), k)
        if k % 5 == 1:
            sub = []
            for j in range(8):
                child = leaf(f"Option {m} {k} {j}", j)
                if j in (2, 5):
                    child["menu"] = [leaf(f"Choice {m} {k} {j} {i}", i) for i in range(4)]
                sub.append(child)
            item["menu"] = sub
        entries.append(item)
        if k % 5 == 4:
            entries.append("-")
    title = "Window" if m == menus - 1 else f"Menu {m}"
    bar.append({"title": title, "menu": entries})

print(json.dumps({
    "frontmost": 812,
    "apps": [{"pid": 812, "name": "Scribe", "bundleId": "com.example.scribe", "policy": 0, "menuBar": bar}],
}, ensure_ascii=False))
