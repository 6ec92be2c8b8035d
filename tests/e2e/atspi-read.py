# SPDX-License-Identifier: MIT
"""Asks the program with the given process id through AT-SPI, as a screen
reader does, and so finds out whether it answers:
  labels        prints the name of every label the program shows, one a
                line (a line break in a name written as \\n), and on the
                last line the seconds the program took to answer
  press NAME    presses the push button NAME (its first action)
  ping SECONDS  asks the program for its tree over and over for SECONDS and
                prints the longest it took to answer one whole walk
Exits 1 when no such program is on the accessibility bus, 2 when there is
no such button, 3 when the program did not answer in time."""
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, found):
    found.append(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, found)
    return found


def main(pid, what):
    app = find_app(pid)
    if app is None:
        sys.exit(1)
    ask(app, what)


def ask(app, what):
    if what == "labels":
        began = time.monotonic()
        nodes = walk(app, [])
        names = [n.name.replace("\n", "\\n") for n in nodes if n.getRoleName() == "label"]
        took = time.monotonic() - began
        print("\n".join(names))
        print(f"{took:.2f}")
    elif what == "press":
        for node in walk(app, []):
            if node.getRoleName() == "push button" and node.name == sys.argv[3]:
                node.queryAction().doAction(0)
                sys.exit(0)
        sys.exit(2)
    elif what == "ping":
        until = time.monotonic() + float(sys.argv[3])
        longest = 0.0
        while time.monotonic() < until:
            began = time.monotonic()
            walk(app, [])
            longest = max(longest, time.monotonic() - began)
            time.sleep(0.05)
        print(f"{longest:.2f}")


try:
    main(int(sys.argv[1]), sys.argv[2])
except GLib.GError as error:
    print(f"atspi-read: the program did not answer: {error.message}", file=sys.stderr)
    sys.exit(3)
