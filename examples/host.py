#!/usr/bin/env python3
"""A small host for the deskhand programs (docs/host.md), in plain Python 3.

It does the two typical roads:

1. find a menu item by its keyboard shortcut and press it
   (strokecaster front, barlister find-shortcut, barlister press);
2. read the focused text field and replace the selected word, but only if
   the field is still what the host saw (fieldwright read --full, then
   fieldwright guarded-replace with a snapshot of that read).

Usage: host.py [<bin dir>]   (default: build/bin beside this folder)

Run against the simulated desktop (the default build), it works on the
built-in sample desktop. Two things a user would do by hand between the
host's steps are played by scenarios (docs/scenario.md): selecting the
word "Thursday", and typing into the field after the host read it, which
the guard must catch.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile

# Time to allow each run before killing it (docs/host.md).
ALLOW_SECONDS = {"strokecaster": 2, "barlister": 10, "fieldwright": 15}

# What the host does after each failure code (docs/host.md).
NEXT_STEP = {
    "accessibility_not_trusted": "ask the user for the accessibility permission",
    "no_frontmost": "retry when an application is in front",
    "no_frontmost_app": "retry when an application is in front",
    "no_focused_element": "ask the user to click into the field",
    "app_not_found": "look the application up again",
    "no_menu_bar": "retry once, then give up",
    "menu_item_not_found": "list the menu bar again",
    "menu_disabled": "give up: the command is not available now",
    "target_changed": "read the field again and decide anew",
    "native_write_failed": "read the field again; do not repeat the write blindly",
}


class Failure(Exception):
    def __init__(self, program, code):
        self.code = code.split("(", 1)[0]  # some codes carry a detail
        hint = NEXT_STEP.get(self.code, "give up")
        super().__init__(f"{program}: {code} -> {hint}")


class Host:
    def __init__(self, bin_dir, env=None):
        self.bin_dir = bin_dir
        self.env = env

    def run(self, program, *args, stdin=None):
        """One request/response run: its one JSON answer line."""
        try:
            done = subprocess.run([os.path.join(self.bin_dir, program), *args], input=stdin,
                                  capture_output=True, env=self.env,
                                  timeout=ALLOW_SECONDS[program])  # kills the child by its pid
        except subprocess.TimeoutExpired:
            raise Failure(program, "timed_out")
        answer = json.loads(done.stdout.decode("utf-8"))
        # The answer line decides, not the exit status.
        if not answer.get("ok") and ("error" in answer or program != "fieldwright"):
            raise Failure(program, answer.get("error") or answer.get("reason", "?"))
        return answer

    # Road 1: a menu command by its shortcut.
    def press_shortcut(self, key, mods):
        front = self.run("strokecaster", "front")
        pid = str(front["pid"])
        print(f"frontmost: {front['name']} (pid {pid})")
        found = self.run("barlister", "find-shortcut", pid, key, mods)
        if not found["found"]:
            print(f"{mods}+{key}: no menu item")
            return
        path = found["path"]
        print(f"{mods}+{key} belongs to {' > '.join(path)}")
        self.run("barlister", "press", pid, json.dumps(path, ensure_ascii=False))
        print(f"pressed {' > '.join(path)}")

    # Road 2: replace the selected word, guarded.
    def read_field(self):
        field = self.run("fieldwright", "read", "--full")
        print(f"field: {field['role']} in {field['app']}, {field['valueLength']} characters, "
              f"selection {json.dumps(field.get('selText', ''), ensure_ascii=False)} "
              f"at {field.get('selLoc')}+{field.get('selLen')}")
        return field

    def replace_selection(self, field, text):
        """Replaces what `field` (a read --full answer) shows selected."""
        request = {
            "snapshot": {
                "identity": field["identity"],
                "selLoc": field["selLoc"],
                "selLen": field["selLen"],
                "value_b64": base64.b64encode(field["value"].encode("utf-8")).decode("ascii"),
            },
            "text_b64": base64.b64encode(text.encode("utf-8")).decode("ascii"),
        }
        answer = self.run("fieldwright", "guarded-replace", stdin=json.dumps(request).encode("utf-8"))
        if answer["ok"]:
            print(f"replaced {json.dumps(field['selText'], ensure_ascii=False)} with "
                  f"{json.dumps(text, ensure_ascii=False)}: {answer['valueAfter'].splitlines()[2]}")
            return True
        written = "a write was attempted" if answer["mutationAttempted"] else "nothing was written"
        print(f"refused: {answer['reason']} (mismatch: {', '.join(answer.get('mismatch', []))}); {written}")
        print(f"next: {NEXT_STEP[answer['reason']]}")
        return False


def sample_with(change, folder):
    """A scenario: the sample desktop after the user's own action `change`."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "platform", "sim", "sample_desktop.json"), encoding="utf-8") as f:
        desktop = json.load(f)
    editor = find_element(desktop, "notes-text")
    change(editor)
    path = os.path.join(folder, f"scenario{len(os.listdir(folder))}.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(desktop, f, ensure_ascii=False)
    return path


def find_element(node, element_id):
    if isinstance(node, dict):
        if node.get("id") == element_id:
            return node
        node = list(node.values())
    if isinstance(node, list):
        for child in node:
            found = find_element(child, element_id)
            if found is not None:
                return found
    return None


def utf16_span(text, word):
    start = text.index(word)
    return len(text[:start].encode("utf-16-le")) // 2, len(word.encode("utf-16-le")) // 2


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bin")
    env = {k: v for k, v in os.environ.items() if k != "DESKHAND_SCENARIO"}

    print("== Menu command by shortcut")
    Host(bin_dir, env).press_shortcut("c", "cmd")

    with tempfile.TemporaryDirectory() as folder:
        # The user selects the word "Thursday".
        def select_word(editor):
            editor["selection"] = list(utf16_span(editor["value"], "Thursday"))

        selected = sample_with(select_word, folder)

        # ... and, in the second round, types into the field after the host read it.
        def select_then_type(editor):
            select_word(editor)
            editor["value"] = editor["value"].replace("catering.", "catering and the flowers.")

        typed = sample_with(select_then_type, folder)

        print("== Replace the selected word")
        host = Host(bin_dir, dict(env, DESKHAND_SCENARIO=selected))
        host.replace_selection(host.read_field(), "Friday")

        print("== The same, but the field changed after the read")
        field = host.read_field()
        host.env = dict(env, DESKHAND_SCENARIO=typed)
        if not host.replace_selection(field, "Friday"):
            again = host.read_field()
            print(f"re-read: the field now ends {json.dumps(again['value'][-26:], ensure_ascii=False)}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"failed: {failure}")
        sys.exit(1)
