#!/usr/bin/env python3
"""Writes a scenario whose frontmost app has a large tree: `groups` static
groups of non-interactive elements, each nested `depth` levels deep, followed
by buttons. The 90-line budget and the level limit of 14 cut the walk."""
import json
import sys

groups = int(sys.argv[1]) if len(sys.argv) > 1 else 200
depth = int(sys.argv[2]) if len(sys.argv) > 2 else 20


def chain(levels, i):
    node = {"role": "AXButton", "title": f"deep {i}", "frame": [i, 10, 20, 20]}
    for _ in range(levels):
        node = {"role": "AXGroup", "frame": [0, 0, 800, 600], "children": [node,
                {"role": "AXStaticText", "value": "label", "frame": [0, 0, 40, 10]}]}
    return node


children = [chain(depth, i) for i in range(groups)]
children += [{"role": "AXButton", "title": f"b{i}", "frame": [i, 40, 20, 20]} for i in range(200)]
scenario = {
    "frontmost": 1,
    "apps": [{"pid": 1, "name": "Big", "policy": 0,
              "windows": [{"title": "Big", "frame": [0, 0, 800, 600], "children": children}]}],
}
json.dump(scenario, sys.stdout)
