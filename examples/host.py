#!/usr/bin/env python3
"""A small host for the deskhand programs (docs/host.md), in plain Python 3.

It does the two typical roads:

1. find a menu item by its keyboard shortcut and press it
   (strokecaster front, barlister find-shortcut, barlister press);
2. read the focused text field and replace the selected text with "Friday",
   but only if the field is still what the host saw (fieldwright read --full,
   then fieldwright guarded-replace with a snapshot of that read).

It says what it will do before each press or write, writes only over a
selection it has read (with nothing selected it writes nothing), and acts on
every answer by its code (docs/host.md), never by a traceback.

Usage: host.py [<bin dir>]   (default: build/bin beside this folder)

Run with the simulated desktop's programs (the default build), it works on
the built-in sample desktop. Two things a user would do by hand between the
host's steps are played there by scenarios (docs/scenario.md): selecting the
word "Thursday", typing into the field after the host read it, which the
guard must catch, and putting only the caret into the word, where the host
writes nothing. With the programs of a real desktop's build (for example
build/linux/bin) it works on the application in front: it presses the item
of cmd+c (Copy, where the application has one) and replaces what is selected
in the focused field, once.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import uuid

PROGRAMS = ("strokecaster", "barlister", "fieldwright")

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
    "has_submenu": "list the menu bar again",
    "menu_disabled": "give up: the command is not available now",
    "apple_menu_refused": "give up: that menu is not pressed",
    "ax_press_failed": "retry once",
    "target_changed": "read the field again and decide anew",
    "native_write_failed": "read the field again; do not repeat the write blindly",
    "out_of_memory": "retry with less",
    "internal_error": "retry with less",
    "timed_out": "give up",
    "no_answer": "give up",
}
# A run that may have acted before it was killed or went wrong.
MAY_HAVE_ACTED = "it may have acted: read the state again before repeating it"


class Failure(Exception):
    def __init__(self, program, code, hint=None):
        self.code = code.split("(", 1)[0]  # some codes carry a detail
        if hint is None:
            hint = NEXT_STEP.get(self.code, "give up")
            if self.code == "no_focused_element" and code.startswith("no_focused_element(-25204)"):
                hint = "the application did not answer in time: retry later, or tell the user it is busy"
        super().__init__(f"{program}: {code} -> {hint}")


def as_text(value):
    return json.dumps(value, ensure_ascii=False)


def utf16_len(text):
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def utf16_slice(text, start, end):
    """text[start:end] in UTF-16 units; None when a bound splits a character or lies outside."""
    units = text.encode("utf-16-le", "surrogatepass")
    if not 0 <= start <= end <= len(units) // 2:
        return None
    try:
        return units[2 * start:2 * end].decode("utf-16-le")
    except UnicodeDecodeError:
        return None


class Host:
    def __init__(self, bin_dir, env=None):
        self.bin_dir = bin_dir
        self.env = env

    def run(self, program, *args, stdin=None, acts=False):
        """One request/response run: its answer line as a JSON object. A failure line
        raises Failure, except that a guarded-replace's refusal or failed write (a
        "reason" with "mutationAttempted") is the caller's to read."""
        try:
            done = subprocess.run([os.path.join(self.bin_dir, program), *args], input=stdin,
                                  capture_output=True, env=self.env,
                                  timeout=ALLOW_SECONDS[program])  # kills the child by its pid
        except subprocess.TimeoutExpired:
            raise Failure(program, "timed_out", MAY_HAVE_ACTED if acts else None)
        except OSError as e:
            raise Failure(program, "no_answer", f"cannot run it: {e.strerror}")
        try:
            answer = json.loads(done.stdout.decode("utf-8"))
        except ValueError:
            answer = None
        if not isinstance(answer, dict) or not isinstance(answer.get("ok"), bool):
            raise Failure(program, "no_answer", f"exit status {done.returncode}, output "
                          f"{done.stdout[:200]!r}" + (f"; {MAY_HAVE_ACTED}" if acts else ""))
        # The answer line decides, not the exit status.
        if not answer["ok"]:
            if "error" in answer:
                raise Failure(program, str(answer["error"]))
            if not (program == "fieldwright" and "mutationAttempted" in answer):
                raise Failure(program, str(answer.get("reason", "no_reason")), self.press_hint(answer))
        return answer

    @staticmethod
    def press_hint(answer):
        # A press whose reply timed out may have happened: never repeat it blindly.
        if answer.get("reason") == "ax_press_failed" and answer.get("maybeDone"):
            return "the press may have happened: list the menu bar again, do not repeat it"
        return None

    # Road 1: a menu command by its shortcut.
    def press_shortcut(self, key, mods):
        front = self.run("strokecaster", "front")
        if not isinstance(front.get("pid"), int):
            print("frontmost: no process id in the answer; nothing pressed")
            return
        pid = str(front["pid"])
        print(f"frontmost: {front.get('name') or '?'} (pid {pid})")
        found = self.run("barlister", "find-shortcut", pid, key, mods)
        path = found.get("path")
        if not found.get("found") or not isinstance(path, list) or not path:
            print(f"{mods}+{key}: no menu item" + (" (the menu bar was read in part)" if found.get("truncated") else ""))
            return
        shown = " > ".join(map(str, path))
        print(f"{mods}+{key} belongs to {shown}")
        if found.get("enabled") is False:
            print(f"{shown} is disabled now: nothing pressed")
            return
        print(f"pressing {shown}")
        self.run("barlister", "press", pid, json.dumps(path, ensure_ascii=False), acts=True)
        print(f"pressed {shown}")

    # Road 2: replace the selected text, guarded.
    def read_field(self):
        field = self.run("fieldwright", "read", "--full")
        value = field.get("value")
        where = f"{field.get('role', '?')} in {field.get('app', '?')}"
        if not isinstance(value, str):
            print(f"field: {where}, no text to read (status {field.get('valueErr')})")
        elif isinstance(field.get("selLoc"), int) and isinstance(field.get("selLen"), int):
            print(f"field: {where}, {field.get('valueLength')} characters, "
                  f"selection {as_text(selected_text(field) or '')} at {field['selLoc']}+{field['selLen']}")
        else:
            print(f"field: {where}, {field.get('valueLength')} characters, no readable selection")
        return field

    def replace_selection(self, field, text):
        """Replaces what `field` (a read --full answer) shows selected; writes
        nothing unless that read showed a selection and the whole value."""
        why_not = unwritable(field)
        if why_not:
            print(f"not written: {why_not}")
            return False
        old = selected_text(field)
        loc, length, value = field["selLoc"], field["selLen"], field["value"]
        print(f"will replace {as_text(old)} at {loc}+{length} with {as_text(text)}")
        request = {
            "snapshot": {
                "identity": field["identity"],
                "selLoc": loc,
                "selLen": length,
                "value_b64": base64.b64encode(value.encode("utf-8")).decode("ascii"),
            },
            "text_b64": base64.b64encode(text.encode("utf-8")).decode("ascii"),
        }
        answer = self.run("fieldwright", "guarded-replace", stdin=json.dumps(request).encode("utf-8"), acts=True)
        meant = utf16_slice(value, 0, loc) + text + utf16_slice(value, loc + length, utf16_len(value))
        after = answer.get("valueAfter")
        if answer["ok"]:
            if not isinstance(after, str):
                print(f"replaced {as_text(old)} with {as_text(text)}; the field could not be read back")
                print("next: read the field again to see it")
            elif after != meant:
                print(f"written, but the field does not read as meant ({utf16_len(after)} units, "
                      f"meant {utf16_len(meant)})")
                print("next: read the field again and decide anew")
            else:
                print(f"replaced {as_text(old)} with {as_text(text)}: {line_at(after, loc)}")
            return True
        reason = answer.get("reason", "no_reason")
        if answer.get("mutationAttempted"):
            state = "a write was attempted" + ("" if not isinstance(after, str) else
                                               ", the field is as it was" if after == value else
                                               ", the field now holds the text meant" if after == meant else
                                               ", the field changed")
        else:
            state = "nothing was written"
        mismatch = answer.get("mismatch")
        detail = f" (mismatch: {', '.join(map(str, mismatch))})" if isinstance(mismatch, list) else ""
        print(f"refused: {reason}{detail}; {state}")
        print(f"next: {NEXT_STEP.get(reason, MAY_HAVE_ACTED if answer.get('mutationAttempted') else 'give up')}")
        return False


def selected_text(field):
    """The selected text a read shows: its "selText", else the value's range (a
    collapsed selection has none); None when the read does not show it."""
    loc, length, value = field.get("selLoc"), field.get("selLen"), field.get("value")
    if not isinstance(loc, int) or not isinstance(length, int) or not isinstance(value, str):
        return None
    shown = utf16_slice(value, loc, loc + length)
    sel = field.get("selText")
    return None if shown is None or (isinstance(sel, str) and sel != shown) else shown


def unwritable(field):
    """Why a read gives nothing to write over, or None."""
    if not isinstance(field.get("value"), str):
        return "the field shows no text"
    if field.get("valueTruncated"):
        return "the read did not show the whole text"
    if not isinstance(field.get("identity"), str):
        return "the read did not identify the field"
    if not isinstance(field.get("selLoc"), int) or not isinstance(field.get("selLen"), int):
        return "the field's selection could not be read"
    if field["selLen"] <= 0:
        return "nothing is selected"
    if selected_text(field) is None:
        return "the selection does not match the text the read showed"
    return None


def line_at(text, units):
    """The line of text that holds the UTF-16 offset `units`."""
    before = utf16_slice(text, 0, min(units, utf16_len(text))) or ""
    start = len(before)
    begin = text.rfind("\n", 0, start) + 1
    end = text.find("\n", start)
    return text[begin:] if end < 0 else text[begin:end]


def sample_with(change, folder):
    """A scenario: the sample desktop after the user's own action `change`."""
    desktop = sample_desktop()
    editor = find_element(desktop, "notes-text")
    change(editor)
    return write_scenario(desktop, folder)


def sample_desktop():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "platform", "sim", "sample_desktop.json"), encoding="utf-8") as f:
        return json.load(f)


def write_scenario(desktop, folder):
    path = os.path.join(folder, f"scenario{len(os.listdir(folder))}.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(desktop, f, ensure_ascii=False)
    return path


def plays_scenarios(bin_dir, env, folder):
    """Whether the programs in bin_dir are the simulated desktop's, which play a
    scenario: asks for the front application of one that renames it."""
    desktop = sample_desktop()
    marker = f"probe-{uuid.uuid4().hex}"
    for app in desktop["apps"]:
        if app.get("pid") == desktop.get("frontmost"):
            app["name"] = marker
    probe = write_scenario(desktop, folder)
    try:
        front = Host(bin_dir, dict(env, DESKHAND_SCENARIO=probe)).run("strokecaster", "front")
    except Failure:
        return False
    finally:
        os.unlink(probe)
    return front.get("name") == marker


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
    return utf16_len(text[:start]), utf16_len(word)


def sample_rounds(bin_dir, env, folder):
    # The user selects the word "Thursday".
    def select_word(editor):
        editor["selection"] = list(utf16_span(editor["value"], "Thursday"))

    selected = sample_with(select_word, folder)

    # ... and, in the second round, types into the field after the host read it.
    def select_then_type(editor):
        select_word(editor)
        editor["value"] = editor["value"].replace("catering.", "catering and the flowers.")

    typed = sample_with(select_then_type, folder)

    # ... and, in the last round, selects nothing: only the caret stands in the word.
    def caret_only(editor):
        editor["selection"] = [utf16_span(editor["value"], "Thursday")[0], 0]

    caret = sample_with(caret_only, folder)

    print("== Replace the selected word")
    host = Host(bin_dir, dict(env, DESKHAND_SCENARIO=selected))
    host.replace_selection(host.read_field(), "Friday")

    print("== The same, but the field changed after the read")
    field = host.read_field()
    host.env = dict(env, DESKHAND_SCENARIO=typed)
    if not host.replace_selection(field, "Friday"):
        again = host.read_field()
        print(f"re-read: the field now ends {as_text(again.get('value', '')[-26:])}")

    print("== Nothing selected")
    host.env = dict(env, DESKHAND_SCENARIO=caret)
    host.replace_selection(host.read_field(), "Friday")


def road(title, steps):
    """One road; a failure ends the road, not the host. True when it ran to its end."""
    print(f"== {title}")
    try:
        steps()
        return True
    except Failure as failure:
        print(f"failed: {failure}")
        return False


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bin")
    missing = [p for p in PROGRAMS if not os.access(os.path.join(bin_dir, p), os.X_OK)]
    if missing:
        print(f"failed: no {', '.join(missing)} in {bin_dir} (build the programs, or name their folder)")
        return 2
    env = {k: v for k, v in os.environ.items() if k != "DESKHAND_SCENARIO"}

    ok = road("Menu command by shortcut", lambda: Host(bin_dir, env).press_shortcut("c", "cmd"))
    with tempfile.TemporaryDirectory() as folder:
        if plays_scenarios(bin_dir, env, folder):
            try:
                sample_rounds(bin_dir, env, folder)
            except Failure as failure:
                print(f"failed: {failure}")
                ok = False
        else:
            # A real desktop: the field the user has focused, once; the user's
            # typing after the read is played on the sample desktop only.
            host = Host(bin_dir, env)
            ok = road("Replace the selected text", lambda: host.replace_selection(host.read_field(), "Friday")) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
