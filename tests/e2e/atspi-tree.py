# SPDX-License-Identifier: MIT
"""Prints the accessibility tree of the program with the given process id, as
a screen reader sees it through AT-SPI: one line per object, its role, name
and description separated by tabs. Exits 1 when no such program is on the
accessibility bus."""
import sys

import pyatspi


def walk(node, out):
    out.append(f"{node.getRoleName()}\t{node.name}\t{node.description}")
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, out)


pid = int(sys.argv[1])
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.get_process_id() == pid:
        lines = []
        walk(app, lines)
        print("\n".join(lines))
        sys.exit(0)
sys.exit(1)
