#!/usr/bin/env python3
"""Writes a scenario whose frontmost app is a browser showing a large page.

    gen_page.py TEXTS [DEPTH] [LATENCY_MS] > page.json

The page holds TEXTS static texts (each a different sentence): a navigation
bar, a main landmark of sections and a footer. Every section wraps its
paragraphs in DEPTH nested groups (default 8), and every tenth section hangs
a chain of 30 more levels below it, so the walk meets deep nesting as real
pages have it. LATENCY_MS (default 0) is the cost of every accessibility
call into the browser. Writes plain elements (no repeat entries), so the
scenario's JSON is as large as the page.
"""
import json
import sys

texts = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
depth = int(sys.argv[2]) if len(sys.argv) > 2 else 8
latency = float(sys.argv[3]) if len(sys.argv) > 3 else 0

WORDS = ("trail", "map", "ridge", "valley", "river", "camp", "ranger", "route",
         "summit", "forest", "bridge", "season", "permit", "water", "shelter")
count = 0


def sentence():
    global count
    i = count
    count += 1
    words = [WORDS[(i * 7 + k * 3) % len(WORDS)] for k in range(4 + i % 9)]
    return f"{i}: " + " ".join(words) + "."


def text():
    return {"role": "AXStaticText", "value": sentence()}


def nested(levels, inner):
    node = {"role": "AXGroup", "children": inner}
    for _ in range(levels - 1):
        node = {"role": "AXGroup", "children": [node]}
    return node


nav = [{"role": "AXLink", "children": [text()]} for _ in range(min(10, texts))]
footer_size = min(5, max(texts - len(nav), 0))
sections = []
left = texts - len(nav) - footer_size
index = 0
while left > 0:
    n = min(50, left)
    deep = index % 10 == 0 and n >= 2
    paragraphs = [{"role": "AXHeading", "children": [text()]}]
    paragraphs += [text() for _ in range(n - 1 - deep)]
    section = nested(depth, paragraphs)
    if deep:
        section["children"].append(nested(30, [text()]))
    sections.append(section)
    left -= n
    index += 1
footer = [text() for _ in range(footer_size)]

page = {"role": "AXWebArea", "url": "https://www.example.org/big", "children": [
    {"role": "AXGroup", "subrole": "AXLandmarkNavigation", "children": nav},
    {"role": "AXGroup", "subrole": "AXLandmarkMain", "children": sections},
    {"role": "AXGroup", "subrole": "AXLandmarkContentInfo", "children": footer},
]}
browser = {"pid": 905, "name": "Wayfarer", "bundleId": "org.example.wayfarer", "policy": 0,
           "latencyMs": latency,
           "windows": [{"title": "Big page", "document": "https://www.example.org/big",
                        "children": [{"role": "AXGroup", "children": [page]}]}]}
sys.stdout.write(json.dumps({"frontmost": 905, "apps": [browser]}, separators=(",", ":")))
sys.stdout.write("\n")
assert count == texts, (count, texts)
