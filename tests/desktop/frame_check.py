#!/usr/bin/python3
"""Waits until a process (or a child of it) shows a SHOWING frame on the
accessibility bus; registration alone comes too early. The application may
be a child of the command started (LibreOffice's soffice script starts
soffice.bin): its process id is printed.

    frame_check.py PID SECONDS

Exits 1 when no frame showed within SECONDS. Used by desktop.sh launch and
wayland_session.py (there as the session's user).
"""
import os
import sys
import time

import pyatspi

FRAMES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW}


def family(root):
    """The process and its descendants, from /proc."""
    kids = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                ppid = int(open(f"/proc/{d}/stat").read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            kids.setdefault(ppid, []).append(int(d))
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += kids.get(p, [])
    return out


def ended(pid):
    """Whether the process is gone or a zombie: its frame cannot come any more
    (and its children, reparented, are no longer found through it)."""
    try:
        return open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            ours = family(pid)
            for app in pyatspi.Registry.getDesktop(0):
                if app is None or app.get_process_id() not in ours:
                    continue
                for w in app:
                    if w is not None and w.getRole() in FRAMES and w.getState().contains(pyatspi.STATE_SHOWING):
                        print(app.get_process_id())
                        return 0
        except Exception:
            pass
        if ended(pid):
            return 1
        time.sleep(0.1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
