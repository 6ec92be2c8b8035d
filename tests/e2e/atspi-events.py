# SPDX-License-Identifier: MIT
"""Types into the focused field of the program with the given process id and
prints what a screen reader hears of it through AT-SPI: each text inserted
or deleted (offset and text) and where the caret went, one event a line,
then the field's text as the accessible text reads it; a line break in a
text is written as \\n. The keys are typed
once the listener is in place. Exits 1 when nothing was heard."""
import subprocess
import sys

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])
keys = sys.argv[2:]
heard = []
field = []


def shown(text):
    return text.replace("\n", "\\n")


def on_event(event):
    try:
        if event.host_application.get_process_id() != pid:
            return
    except Exception:
        return
    kind = event.type
    if kind.startswith("object:text-changed:insert"):
        heard.append(f"insert\t{event.detail1}\t{shown(event.any_data)}")
    elif kind.startswith("object:text-changed:delete"):
        heard.append(f"delete\t{event.detail1}\t{shown(event.any_data)}")
    elif kind.startswith("object:text-caret-moved"):
        heard.append(f"caret\t{event.detail1}")
    else:
        return
    field[:] = [event.source]


def type_keys():
    subprocess.run(["xdotool", "key", "--delay", "150", *keys], check=True)
    return False


def stop():
    pyatspi.Registry.stop()
    return False


pyatspi.Registry.registerEventListener(on_event, "object:text-changed", "object:text-caret-moved")
GLib.timeout_add(500, type_keys)
GLib.timeout_add(500 + 150 * len(keys) + 2500, stop)
pyatspi.Registry.start()
print("\n".join(heard))
if field:
    text = field[0].queryText()
    print(f"text\t{shown(text.getText(0, -1))}")
sys.exit(0 if heard else 1)
