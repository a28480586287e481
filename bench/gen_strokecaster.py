#!/usr/bin/env python3
"""Writes a desktop with `count` running applications (default 300) for the
strokecaster benchmark: mostly ordinary apps with ASCII names, some with
localized names (accents, CJK, decomposed forms), a few accessory and
background helpers, and the one app the benchmark looks for last in the list.
Sleeps are real, so a post pays its 12 ms gap."""
import json
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
words = ["Photo", "Note", "Mail", "Chart", "Code", "Sound", "Map", "Book", "Track", "Draw"]
local = ["Aperçu", "Calendrier", "Éditeur de script", "メモ", "Kalender", "Übersicht",
         "Café Crème", "Vorschau", "Caf\u00e9 Bar", "Re\u0301glages", "地图", "Fotos"]
apps = [{"pid": 812, "name": "Scribe", "bundleId": "com.example.scribe", "policy": 0}]
for i in range(count - 2):
    if i % 15 == 7:
        name = f"{local[i % len(local)]} {i}"
    else:
        name = f"{words[i % len(words)]} {words[(i // 10) % len(words)]} Pro {i}"
    policy = 1 if i % 25 == 3 else 2 if i % 40 == 5 else 0
    apps.append({"pid": 1000 + i, "name": name, "bundleId": f"com.example.app{i}", "policy": policy})
apps.append({"pid": 9999, "name": "Zeta Mapmaker Studio", "bundleId": "com.example.zeta", "policy": 0})
json.dump({"frontmost": 812, "realSleep": True, "apps": apps}, sys.stdout, ensure_ascii=False)
