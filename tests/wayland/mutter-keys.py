#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Keys for a headless mutter: its seat has no keyboard until a remote-desktop
# session sends one. Opens the session on the session bus, then presses and
# releases each keysym read from standard input (one a line, e.g. 0xffc2 for
# F5), saying "sent" after each. The session lives as long as this process.
import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync(SERVICE, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000, None)


for _ in range(100):  # mutter takes its name on the bus a moment after it starts
    try:
        (session,) = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession", reply="(o)").unpack()
        break
    except GLib.Error:
        time.sleep(0.1)
else:
    sys.exit("mutter offers no remote-desktop session")
call(session, SESSION, "Start")
print("ready", flush=True)
for line in sys.stdin:
    keysym = int(line.split()[0], 0)
    for pressed in (True, False):
        call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))
    print("sent", flush=True)
