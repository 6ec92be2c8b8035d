#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A notification service of the test's own on the session bus: it takes the
# name org.freedesktop.Notifications and writes every Notify call it gets as
# one JSON line to LOG (replaces_id, app_name, summary, body, hints). It
# answers as a server does: the id it is asked to replace, or a new one.
# With --silent it takes the calls and never answers them.
#
# Usage: notifications.py LOG [--silent]
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>
"""

log_path = sys.argv[1]
silent = "--silent" in sys.argv[2:]
last_id = 0
unanswered = []


def on_call(connection, sender, path, interface, method, params, invocation):
    global last_id
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
        return
    app, replaces, _icon, summary, body, _actions, hints, timeout = params.unpack()
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(json.dumps({"replaces_id": replaces, "app_name": app, "summary": summary, "body": body,
                              "hints": {k: str(v) for k, v in hints.items()}, "timeout": timeout},
                             ensure_ascii=False) + "\n")
    if silent:
        unanswered.append(invocation)
        return
    if replaces == 0:
        last_id += 1
    invocation.return_value(GLib.Variant("(u)", (replaces or last_id,)))


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/Notifications", info, on_call, None, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, lambda *_: open(log_path + ".ready", "w").close(), lambda *_: loop.quit())
loop.run()
