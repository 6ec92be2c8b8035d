#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Does the first action of the menu item with the given name in the program
with the given process id, through AT-SPI, as a screen reader's user would
choose it: for compositors whose seat takes no keys from outside. Exits 1
when there is no such item."""
import sys

import pyatspi


def find(node, name):
    if node.getRoleName() == "menu item" and node.name == name:
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = find(child, name) if child is not None else None
        if found is not None:
            return found
    return None


pid, name = int(sys.argv[1]), sys.argv[2]
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.get_process_id() == pid:
        item = find(app, name)
        if item is not None and item.queryAction().doAction(0):
            sys.exit(0)
sys.exit(1)
