# SPDX-License-Identifier: MIT
"""Reads the program with the given process id through AT-SPI, as a screen
reader does, and prints what was asked for:
  field   the text of its text field
  box     the texts of its open message box, one a line (none: nothing)
  ping    the milliseconds the program took to answer a query of its tree
Exits 1 when no such program is on the accessibility bus, 2 when it has no
such thing to read."""
import sys
import time

import pyatspi


def program(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def field_text(app):
    for node in walk(app):
        if node.getRole() == pyatspi.ROLE_TEXT:
            text = node.queryText()
            return text.getText(0, text.characterCount)
    return None


def box_texts(app):
    for node in walk(app):
        if node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and node.getState().contains(pyatspi.STATE_SHOWING):
            return [n.name for n in walk(node) if n.getRole() == pyatspi.ROLE_LABEL and n.name]
    return None


def main():
    pid, what = int(sys.argv[1]), sys.argv[2]
    app = program(pid)
    if app is None:
        return 1
    if what == "field":
        text = field_text(app)
        if text is None:
            return 2
        sys.stdout.write(text)
    elif what == "box":
        texts = box_texts(app)
        if texts is None:
            return 2
        print("\n".join(texts))
    elif what == "ping":
        start = time.monotonic()
        app.getChildAtIndex(0).name
        print(int((time.monotonic() - start) * 1000))
    return 0


sys.exit(main())
