#!/usr/bin/env python3
"""The linux backend's layout, from its include lines (docs/linux.md, "The
source files"): each folder includes only its own files and the folders below
it, so a part's dependencies run one way.

    include_rules.py SOURCE_DIR

Prints a line for each file out of place and each include against the rules;
exits 1 if there is one.
"""
import os
import re
import sys

PARTS = ("bus", "atspi", "x11", "wayland", "evdev")
# Besides its own folder, the kit (common/, platform/shared/) and system
# headers, what each folder may include. "leaf": one of the top's headers
# every part may read (LEAVES).
MAY_INCLUDE = {
    "top": {"bus", "atspi", "x11", "wayland", "evdev"},  # the session rules and the entry
    "atspi": {"bus", "leaf"},
    "x11": {"bus", "leaf"},
    "wayland": {"evdev", "bus", "leaf"},  # Wayland keyboards speak the kernel's key codes
    "evdev": {"bus", "leaf"},
    "bus": set(),
}
# The top's headers of plain records every part shares: which session the
# run is in, the event record, the run loop, where windows are, a screen
# rectangle. Each includes nothing above bus/.
LEAVES = {"session.h", "event.h", "event_loop.h", "window_places.h", "rect.h"}
# A file named for a part sits in the part's folder.
PREFIXES = {"atspi_": "atspi", "bus_": "bus", "x11_": "x11", "wl_": "wayland", "sway_": "wayland",
            "mutter_": "wayland", "gnome_": "wayland", "kwin_": "wayland", "evdev_": "evdev",
            "uinput_": "evdev"}
# Only the D-Bus client and the AT-SPI2 calls build or read a D-Bus message.
DBUS_USE = re.compile(r"\bdbus_[a-z_]+\s*\(|\bDBus[A-Z]\w*")
def may_use_dbus(rel):
    return rel.startswith("bus/") or re.match(r"atspi/calls[^/]*$", rel) is not None

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE = (".h", ".cpp", ".c")


def folder_of(rel):
    head = rel.split("/", 1)[0]
    return head if "/" in rel and head in PARTS else "top"


def main():
    root = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "platform", "linux")
    files = {}
    for d, _, names in os.walk(root):
        for n in names:
            if n.endswith(SOURCE):
                path = os.path.join(d, n)
                with open(path, encoding="utf-8") as f:
                    files[os.path.relpath(path, root)] = f.read()

    def resolve(rel, inc):
        """What the compiler opens for `#include "inc"` in rel: the file's own
        folder first, then platform/linux; None for the kit and the system."""
        here = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
        if here in files:
            return here
        return inc if inc in files else None

    def includes(rel):
        return [(inc, resolve(rel, inc)) for inc in INCLUDE.findall(files[rel])]

    def leaf(rel):
        return rel in LEAVES

    breaches = []
    for rel in sorted(files):
        own = folder_of(rel)
        name = os.path.basename(rel)
        for prefix, part in PREFIXES.items():
            if own == "top" and name.startswith(prefix):
                breaches.append(f"{rel}: a file of {part}/ at the top")
        for inc, target in includes(rel):
            if target is None:
                continue
            if target != inc:
                breaches.append(f'{rel}: #include "{inc}": name it from platform/linux ("{target}")')
            part = folder_of(target)
            if part == own:
                continue
            allowed = MAY_INCLUDE[own]
            if part in allowed or ("leaf" in allowed and leaf(target)):
                continue
            breaches.append(f'{rel}: #include "{inc}": {own} may not include {part}'
                            + (" (not a plain header)" if part == "top" else ""))
        if not may_use_dbus(rel) and DBUS_USE.search(files[rel]):
            breaches.append(f"{rel}: builds or reads a D-Bus message (bus/ and atspi/calls* do)")
    for rel in sorted(LEAVES & files.keys()):
        for inc, target in includes(rel):
            if target is not None and folder_of(target) != "bus":
                breaches.append(f'{rel}: #include "{inc}": a header every part reads includes only bus/')
    for b in breaches:
        print(b)
    if breaches:
        print(f"{len(breaches)} against the layout of platform/linux (docs/linux.md)")
        return 1
    print(f"platform/linux: {len(files)} files in their folders, includes one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
