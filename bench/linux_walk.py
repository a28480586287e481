#!/usr/bin/python3
"""The walks of uitree and barlister dump, written the usual way with pyatspi:
the baseline bench/linux.sh measures the linux backend against.

    linux_walk.py uitree            the frontmost application's element lines
    linux_walk.py menus PID         one line per menu item: path|enabled|mark|shortcut

It prints the lines the programs print (uitree), or the lines bench/linux.sh
derives from barlister's dump (menus), so the two can be compared.
"""
import sys

import pyatspi

INTERACTIVE = {"AXButton", "AXCheckBox", "AXComboBox", "AXLink", "AXMenuBarItem", "AXMenuButton", "AXMenuItem",
               "AXPopUpButton", "AXRadioButton", "AXSearchField", "AXSlider", "AXTabButton", "AXTextArea",
               "AXTextField", "AXIncrementor", "AXSegmentedControl"}
R = pyatspi
SIMPLE = {R.ROLE_PUSH_BUTTON: "AXButton", R.ROLE_TOGGLE_BUTTON: "AXCheckBox", R.ROLE_CHECK_BOX: "AXCheckBox",
          R.ROLE_RADIO_BUTTON: "AXRadioButton", R.ROLE_LINK: "AXLink", R.ROLE_SLIDER: "AXSlider",
          R.ROLE_SPIN_BUTTON: "AXIncrementor", R.ROLE_PAGE_TAB: "AXTabButton", R.ROLE_MENU_ITEM: "AXMenuItem",
          R.ROLE_CHECK_MENU_ITEM: "AXMenuItem", R.ROLE_RADIO_MENU_ITEM: "AXMenuItem",
          R.ROLE_PASSWORD_TEXT: "AXTextField"}
TEXT_ROLES = {R.ROLE_ENTRY, R.ROLE_TEXT, R.ROLE_PASSWORD_TEXT}
WINDOWS = {R.ROLE_FRAME, R.ROLE_WINDOW, R.ROLE_DIALOG, R.ROLE_ALERT, R.ROLE_FILE_CHOOSER}


def native_role(acc, role):
    if role == R.ROLE_MENU:
        parent = acc.parent.getRole()
        return {R.ROLE_MENU_BAR: "AXMenuBarItem", R.ROLE_COMBO_BOX: "AXMenu"}.get(parent, "AXMenuItem")
    if role == R.ROLE_SEPARATOR:
        return "AXMenuItem" if acc.parent.getRole() == R.ROLE_MENU else "AXSplitter"
    if role == R.ROLE_COMBO_BOX:
        return "AXComboBox" if acc.getState().contains(R.STATE_EDITABLE) else "AXPopUpButton"
    if role in (R.ROLE_ENTRY, R.ROLE_TEXT):
        return "AXTextArea" if acc.getState().contains(R.STATE_MULTI_LINE) else "AXTextField"
    return SIMPLE.get(role, "AXGroup")


def visible_children(acc):
    return [c for c in acc if c is not None and c.getState().contains(R.STATE_VISIBLE)]


def label(acc, role):
    if acc.name:
        return acc.name
    if acc.description:
        return acc.description
    if role in TEXT_ROLES or role == R.ROLE_COMBO_BOX:
        try:
            t = acc.queryText()
            return t.getText(0, -1).replace("\ufeff", "")
        except NotImplementedError:
            pass
    return acc.getAttributes() and dict(a.split(":", 1) for a in acc.getAttributes()).get("placeholder-text", "")


def clean(s):
    s = s.replace("\n", " ").replace("|", "/")
    out = []
    for c in s:  # combining marks join the character before them
        if out and 0x300 <= ord(c) <= 0x36F:
            out[-1] += c
        else:
            out.append(c)
    return "".join(out[:40])


def uitree_walk(acc, depth, out, is_menu_bar=False):
    if len(out) >= 90 or depth > 14:
        return
    role = acc.getRole()
    native = native_role(acc, role)
    if native in INTERACTIVE:
        e = acc.queryComponent().getExtents(R.DESKTOP_COORDS)
        if e.x != -2147483648 and e.width >= 4 and e.height >= 4:
            out.append(f"{native[2:]}|{clean(label(acc, role))}|{int(e.x + e.width / 2)},{int(e.y + e.height / 2)}|"
                       f"{e.width}x{e.height}")
    for c in visible_children(acc):
        if len(out) >= 90:
            break
        if c.getRole() == R.ROLE_MENU_BAR and not is_menu_bar:
            continue
        # The items of a menu sit one level deeper, under their menu.
        uitree_walk(c, depth + (2 if role == R.ROLE_MENU else 1), out)


def active_app():
    for app in R.Registry.getDesktop(0):
        if app is None:
            continue
        for w in app:
            if w is not None and w.getRole() in WINDOWS and w.getState().contains(R.STATE_ACTIVE):
                return app, w
    return None, None


def menu_bar_of(win):
    stack = [win]
    while stack:
        a = stack.pop(0)
        if a.getRole() == R.ROLE_MENU_BAR:
            return a
        stack.extend(visible_children(a))
    return None


def uitree():
    app, win = active_app()
    if app is None:
        print("ERR|no_frontmost")
        return 1
    print(f"APP|{app.name or '?'}")
    out = []
    bar = menu_bar_of(win)
    if bar is not None:
        uitree_walk(bar, 0, out, True)
    for w in visible_children(app):
        if w.getRole() in WINDOWS:
            uitree_walk(w, 0, out)
    for line in out:
        print(line)
    return 0


NAMED = {"Return": "enter", "KP_Enter": "enter", "Tab": "tab", "BackSpace": "backspace", "Delete": "delete",
         "Escape": "escape", "Home": "home", "End": "end", "Page_Up": "pageup", "Page_Down": "pagedown",
         "Left": "left", "Right": "right", "Up": "up", "Down": "down", "comma": ",", "period": ".", "space": "space",
         "slash": "/", "minus": "-", "equal": "=", "plus": "+"}
MODS = {"primary": "cmd", "control": "cmd", "ctrl": "cmd", "super": "ctrl", "alt": "alt", "mod1": "alt",
        "shift": "shift"}


def shortcut(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return "-"
    if action.nActions == 0:
        return "-"
    accel = action.getKeyBinding(0).split(";")[-1]
    mods = []
    while accel.startswith("<"):
        name, accel = accel[1:].split(">", 1)
        mods.append(MODS[name.lower()])
    if not accel:
        return "-"
    key = NAMED.get(accel, accel.lower() if len(accel) == 1 else accel.lower())
    ordered = [m for m in ("cmd", "ctrl", "alt", "shift") if m in mods]
    return key + "+" + "+".join(ordered)


def menus(pid):
    app = next(a for a in R.Registry.getDesktop(0) if a is not None and a.get_process_id() == pid)
    win = next(w for w in visible_children(app) if w.getRole() in WINDOWS)
    bar = menu_bar_of(win)

    def walk(menu, path, depth):
        for item in visible_children(menu):
            if item.getRole() == R.ROLE_SEPARATOR or not item.name:
                continue
            st = item.getState()
            p = path + [item.name]
            mark = "✓" if st.contains(R.STATE_CHECKED) else "-"
            print(f"{'>'.join(p)}|{str(st.contains(R.STATE_SENSITIVE)).lower()}|{mark}|{shortcut(item)}")
            if item.getRole() == R.ROLE_MENU and depth < 3:
                walk(item, p, depth + 1)

    for top in visible_children(bar):
        walk(top, [top.name], 1)
    return 0


if __name__ == "__main__":
    sys.exit(uitree() if sys.argv[1] == "uitree" else menus(int(sys.argv[2])))
