#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Smoke test of the program as a Wayland client: weston is the compositor,
# wl-copy and wl-paste are the other program on the clipboard, and F5 turns
# KOI8-R text read as Windows-1251 into the Russian text.
#
# The start-up (weston on a virtual X server, keys from xdotool) is in
# lib.sh beside.
#
# Given glyphmill-recode as well, it then checks the tool's --clipboard on
# the same compositor: it reads and sets the clipboard through wl-paste and
# wl-copy, and leaves a clipboard without text alone; --selection primary
# takes the primary selection where the compositor offers one (wl-paste
# --primary), and says that it cannot where it does not, as Debian 12's
# weston does not.
#
# Usage: tests/wayland/run.sh PROGRAM [TOOL]
set -uo pipefail

program=$(realpath "$1")
tool=${2:+$(realpath "$2")}

fail() {
    echo "FAIL: wayland: $*"
    echo "--- weston's log, last lines:"; weston_log
    echo "--- the program's output:"; cat "$work/program.log" 2>/dev/null
    exit 1
}

source "$(dirname "$0")/lib.sh"
start_weston

printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n' >"$work/russian.txt"
iconv -f UTF-8 -t KOI8-R "$work/russian.txt" | iconv -f CP1251 -t UTF-8 >"$work/koi.txt"

wl-copy --foreground --type 'text/plain;charset=utf-8' <"$work/koi.txt" >"$work/wl-copy.log" 2>&1 &
pids+=($!)
until_ok 5 bash -c 'wl-paste --list-types 2>/dev/null | grep -qx "text/plain;charset=utf-8"' ||
    fail "wl-copy did not take the clipboard: $(cat "$work/wl-copy.log")"

start_program "$program"
grep -q "client $window_client rq xdg_toplevel@[0-9]*\.set_app_id(\"glyphmill\")" "$work/weston.log" ||
    fail "the window's app id is not glyphmill, the name of its desktop entry"

key F5
until_ok 10 grep -q "client $window_client rq wl_data_device@[0-9]*\.set_selection(" "$work/weston.log" ||
    fail "F5 did not set the clipboard"
wl-paste --no-newline >"$work/clipboard.txt" 2>"$work/wl-paste.log" || fail "wl-paste: $(cat "$work/wl-paste.log")"
cmp -s "$work/clipboard.txt" "$work/russian.txt" ||
    fail "clipboard after F5: $(od -c "$work/clipboard.txt" | head -n 3)"
kill -0 "$app" 2>/dev/null || fail "the program ended"

echo "ok: wayland: F5 on KOI8-R text with CR LF breaks"

[[ -n $tool ]] || exit 0

# glyphmill-recode --clipboard: Windows-1251 text shown as Windows-1252.
iconv -f UTF-8 -t CP1251 "$work/russian.txt" | iconv -f CP1252 -t UTF-8 >"$work/garbled.txt"
wl-copy --type 'text/plain;charset=utf-8' <"$work/garbled.txt" 2>>"$work/wl-copy.log" || fail "wl-copy did not start"
until_ok 5 bash -c "wl-paste --no-newline 2>/dev/null | cmp -s - '$work/garbled.txt'" || fail "wl-copy did not take the clipboard"
env -u DISPLAY "$tool" --clipboard >"$work/tool.log" 2>&1 || fail "glyphmill-recode --clipboard: $(cat "$work/tool.log")"
until_ok 5 bash -c "wl-paste --no-newline 2>/dev/null | cmp -s - '$work/russian.txt'" ||
    fail "clipboard after glyphmill-recode: $(wl-paste --no-newline 2>&1 | head -c 200)"
echo "ok: wayland: glyphmill-recode --clipboard repairs the text"

printf '\x89PNG\r\n\x1a\n' | wl-copy --type image/png 2>>"$work/wl-copy.log" || fail "wl-copy did not start"
until_ok 5 bash -c 'wl-paste --list-types 2>/dev/null | grep -qx image/png' || fail "wl-copy did not take the clipboard"
env -u DISPLAY "$tool" --clipboard >"$work/tool.log" 2>&1
status=$?
((status == 3)) && grep -qx 'glyphmill-recode: clipboard: holds no text; left as it is' "$work/tool.log" ||
    fail "glyphmill-recode on a picture: status $status, $(cat "$work/tool.log")"
[[ $(wl-paste --list-types 2>/dev/null) == image/png ]] || fail "the picture is gone from the clipboard"
wl-copy --clear
echo "ok: wayland: glyphmill-recode --clipboard leaves a picture alone"

# The primary selection: weston 10 offers neither the primary-selection
# protocol nor data control, and wl-paste --primary says so; a compositor
# that offers it gets the selected text repaired onto the clipboard.
if wl-paste --primary --list-types >"$work/primary.log" 2>&1 || ! grep -q 'support primary selection' "$work/primary.log"; then
    printf '%s' "$(cat "$work/garbled.txt")" | wl-copy --primary --type 'text/plain;charset=utf-8' ||
        fail "wl-copy --primary did not start: $(cat "$work/primary.log")"
    env -u DISPLAY "$tool" --selection primary >"$work/tool.log" 2>&1 ||
        fail "glyphmill-recode --selection primary: $(cat "$work/tool.log")"
    until_ok 5 bash -c "wl-paste --no-newline 2>/dev/null | cmp -s - '$work/russian.txt'" ||
        fail "clipboard after --selection primary: $(wl-paste --no-newline 2>&1 | head -c 200)"
    echo "ok: wayland: glyphmill-recode --selection primary repairs the selected text"
else
    wl-copy --type 'text/plain;charset=utf-8' <"$work/russian.txt" 2>>"$work/wl-copy.log"
    env -u DISPLAY "$tool" --selection primary >"$work/tool.log" 2>&1
    status=$?
    ((status == 4)) &&
        grep -qx 'glyphmill-recode: primary selection: this Wayland compositor offers no primary selection; left as it is' \
            "$work/tool.log" || fail "--selection primary without a primary selection: status $status, $(cat "$work/tool.log")"
    until_ok 5 bash -c "wl-paste --no-newline 2>/dev/null | cmp -s - '$work/russian.txt'" || fail "the clipboard changed"
    wl-copy --clear
    echo "ok: wayland: glyphmill-recode --selection primary says the compositor has no primary selection"
fi
