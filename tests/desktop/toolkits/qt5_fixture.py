#!/usr/bin/python3
"""The Qt fixture of the desktop cases (PyQt5, or PyQt6 with --qt 6): a window with a menu bar
(accelerators in Qt's syntax, Meta and Alt among them, a check item, a
disabled item, a submenu, a separator between two menus), a line edit, a text edit, buttons and a check box.

    qt5_fixture.py [--entry TEXT] [--text TEXT] [--title TITLE] [--name BUSNAME] [--qt 5|6] [--about 1]

With --about 1 the menu bar has a Help menu whose About… runs a modal
message box (QMessageBox.about: a loop of its own inside the item's slot);
Focus("dialog") opens it the same way, Focus of a widget closes it.

It reports its own state on the session bus (fixture_bus.py): texts and
selections in code points (Qt counts UTF-16 units; the fixture converts),
the check item, the last action, the focused widget and every named
widget's frame in screen coordinates. Qt 5 joins the accessibility bus only
with AT_SPI_BUS on the root window and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
(desktop.sh sets both).
"""
import os
import sys

QT6 = "--qt" in sys.argv[1:-1] and sys.argv[sys.argv.index("--qt") + 1] == "6"
if QT6:
    from PyQt6 import QtCore, QtGui, QtWidgets
    # The few names Qt 6 moved or scoped; the rest of the fixture is the same.
    QtWidgets.QAction = QtGui.QAction
    QtGui.QTextCursor.KeepAnchor = QtGui.QTextCursor.MoveMode.KeepAnchor
    QtCore.Qt.OtherFocusReason = QtCore.Qt.FocusReason.OtherFocusReason
    QtWidgets.QApplication.exec_ = QtWidgets.QApplication.exec
else:
    from PyQt5 import QtCore, QtGui, QtWidgets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture_bus  # noqa: E402

# (menu, title, shortcut in Qt's portable syntax, name, enabled, checkable)
MENUS = [
    ("&File", [("&New", "Ctrl+N", "item-new", True, False),
               ("Save &As…", "Ctrl+Shift+S", "item-saveas", True, False),
               ("&Export", None, "item-export", True, False),
               ("&Print…", "Ctrl+P", "item-print", False, False),
               ("&Quit", "Ctrl+Q", "item-quit", True, False)]),
    ("&Edit", [("&Preferences", "Ctrl+,", "item-prefs", True, False),
               ("&Rename", "F2", "item-rename", True, False),
               ("S&witch Panel", "Meta+K", "item-panel", True, False),
               ("&Back", "Alt+Left", "item-back", True, False)]),
    ("&View", [("&Reload", "F5", "item-reload", True, False),
               ("&Word Wrap", None, "item-wrap", True, True)]),
]


class Fixture:
    def __init__(self, opts):
        self.app = QtWidgets.QApplication(sys.argv[:1])
        self.app.setApplicationName("deskhand-qt-fixture")
        self.win = QtWidgets.QMainWindow()
        self.win.setWindowTitle(opts["title"])
        self.named = {}
        self.last_action, self.action_count = "", 0
        bar = self.win.menuBar()
        self.about_box = None
        menus = MENUS + ([("&Help", [("&About…", None, "item-about", True, False)])] if opts.get("about") else [])
        for title, items in menus:
            if title == "&View":
                bar.addSeparator()  # as KDE applications have in their menu bars (KWrite)
            menu = bar.addMenu(title)
            self.named["menu-" + title.strip("&").lower()] = menu.menuAction()
            for label, keys, name, enabled, checkable in items:
                if name == "item-export":
                    sub = menu.addMenu(label)
                    sub.addAction("As &PDF", lambda: self.acted("As PDF"))
                    sub.addAction("As &HTML", lambda: self.acted("As HTML"))
                    continue
                act = menu.addAction(label)
                if keys:
                    act.setShortcut(QtGui.QKeySequence(keys))
                act.setEnabled(enabled)
                act.setCheckable(checkable)
                if name == "item-about":
                    act.triggered.connect(self.about)
                else:
                    act.triggered.connect(lambda _=False, l=label.replace("&", ""): self.acted(l))
                self.named[name] = act
                if checkable:
                    self.wrap = act
        central = QtWidgets.QWidget()
        box = QtWidgets.QVBoxLayout(central)
        self.entry = QtWidgets.QLineEdit(opts["entry"])
        self.entry.textChanged.connect(fixture_bus.entry_changed)
        self.entry.setPlaceholderText("Search notes")
        self.view = QtWidgets.QPlainTextEdit(opts["text"])
        row = QtWidgets.QHBoxLayout()
        save, cancel = QtWidgets.QPushButton("Save"), QtWidgets.QPushButton("Cancel")
        remember = QtWidgets.QCheckBox("Remember me")
        for b in (save, cancel):
            b.clicked.connect(lambda _=False, b=b: self.acted(b.text()))
        box.addWidget(self.entry)
        box.addWidget(self.view)
        for w in (save, cancel, remember):
            row.addWidget(w)
        row.addStretch(1)
        box.addLayout(row)
        for name, w in [("entry", self.entry), ("view", self.view), ("button-save", save),
                        ("button-cancel", cancel), ("check-remember", remember)]:
            w.setObjectName(name)
            self.named[name] = w
        self.win.setCentralWidget(central)
        self.win.resize(640, 420)
        self.win.move(40, 40)
        self.win.show()
        self.entry.setFocus()

    def acted(self, label):
        self.last_action = label
        self.action_count += 1

    def about(self):
        """A modal message box, run until its OK (QMessageBox.exec)."""
        self.acted("About")
        self.about_box = QtWidgets.QMessageBox(QtWidgets.QMessageBox.Information, "About deskhand",
                                               "deskhand's Qt fixture", QtWidgets.QMessageBox.Ok, self.win)
        self.about_box.exec_() if not QT6 else self.about_box.exec()
        self.about_box = None

    # ---- the state the cases compare with

    def frame(self, w):
        if isinstance(w, QtWidgets.QAction):
            # A menu bar's entry, or an item of a menu that is open.
            holders = w.associatedObjects() if QT6 else w.associatedWidgets()
            for holder in (h for h in holders if isinstance(h, QtWidgets.QWidget)):
                if holder.isVisible() and (isinstance(holder, QtWidgets.QMenuBar) or holder.isVisible()):
                    r = holder.actionGeometry(w)
                    if r.isValid() and not r.isEmpty():
                        p = holder.mapToGlobal(r.topLeft())
                        return {"x": p.x(), "y": p.y(), "w": r.width(), "h": r.height(), "mapped": True}
            return {"x": 0, "y": 0, "w": 0, "h": 0, "mapped": False}
        p = w.mapToGlobal(QtCore.QPoint(0, 0))
        return {"x": p.x(), "y": p.y(), "w": w.width(), "h": w.height(), "mapped": w.isVisible()}

    def selection(self, name):
        if name == "entry":
            text = self.entry.text()
            if self.entry.hasSelectedText():
                a = self.entry.selectionStart()
                b = a + len(self.entry.selectedText().encode("utf-16-le", "surrogatepass")) // 2
            else:
                a = b = self.entry.cursorPosition()
        else:
            text = self.view.toPlainText()
            c = self.view.textCursor()
            a, b = c.selectionStart(), c.selectionEnd()
        return text, fixture_bus.utf16_to_cp(text, a), fixture_bus.utf16_to_cp(text, b)

    def state(self):
        out = {"pid": os.getpid(), "title": self.win.windowTitle(), "toolkit": "qt6" if QT6 else "qt5"}
        for name in ("entry", "view"):
            text, a, b = self.selection(name)
            out[name] = {"text": text, "selStart": a, "selEnd": b}
        out["entry"]["placeholder"] = self.entry.placeholderText()
        focus = self.app.focusWidget()
        out.update({"checked": self.wrap.isChecked(), "lastAction": self.last_action,
                    "actionCount": self.action_count, "focus": focus.objectName() if focus else "",
                    "active": self.win.isActiveWindow(),
                    "dialog": bool(self.about_box and self.about_box.isVisible()),
                    "widgets": {n: self.frame(w) for n, w in self.named.items()}})
        # The decorations Qt draws itself around the window (on Wayland under
        # a compositor that leaves them to the client): where the window's
        # own coordinates start inside the compositor's frame.
        handle = self.win.windowHandle()
        m = handle.frameMargins() if handle is not None else QtCore.QMargins()
        out["frameMargins"] = [m.left(), m.top(), m.right(), m.bottom()]
        return out

    # ---- the changes the cases ask for

    def set_text(self, name, text):
        if name == "entry":
            self.entry.setText(text)
        else:
            self.view.setPlainText(text)

    def select(self, name, start, end):
        if name == "entry":
            text = self.entry.text()
            a, b = fixture_bus.cp_to_utf16(text, start), fixture_bus.cp_to_utf16(text, end)
            self.entry.setSelection(a, b - a) if b != a else self.entry.setCursorPosition(a)
        else:
            text = self.view.toPlainText()
            c = self.view.textCursor()
            c.setPosition(fixture_bus.cp_to_utf16(text, start))
            c.setPosition(fixture_bus.cp_to_utf16(text, end), QtGui.QTextCursor.KeepAnchor)
            self.view.setTextCursor(c)

    def focus(self, name):
        if name == "dialog":
            QtCore.QTimer.singleShot(0, self.about)
            return
        if self.about_box:
            self.about_box.accept()
        w = self.named[name]
        if not isinstance(w, QtWidgets.QWidget):
            raise KeyError(name)
        w.setFocus(QtCore.Qt.OtherFocusReason)

    def present(self):
        self.win.raise_()
        self.win.activateWindow()


def main():
    opts = fixture_bus.args_of(sys.argv)
    fx = Fixture(opts)
    fixture_bus.serve(opts["name"], fx)
    sys.exit(fx.app.exec_())


if __name__ == "__main__":
    main()
