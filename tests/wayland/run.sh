#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Smoke test of the program as a Wayland client: weston is the compositor,
# wl-copy and wl-paste are the other program on the clipboard, and F5 turns
# KOI8-R text read as Windows-1251 into the Russian text.
#
# Debian 12's weston (10.0) offers no seat in its headless backend: wl-copy
# and wl-paste stop there with "Missing a seat", and without a seat there is
# neither a clipboard nor a keyboard; nor does it offer the virtual-keyboard
# protocol that wtype needs ("Compositor does not support the virtual
# keyboard protocol"). So weston runs with its X11 backend on a virtual X
# server: its seat's keyboard is the X server's, and keys sent to weston's
# window with xdotool reach the focused Wayland client as wl_keyboard events.
# Weston runs without Xwayland, and the program without DISPLAY: the program
# and wl-copy meet on the Wayland clipboard only. Weston's protocol log shows
# when the program's window has the keyboard and when it sets the clipboard.
#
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
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: wayland: $*"
    echo "--- weston's log, last lines:"; grep -v '\[proto\]' "$work/weston.log" | tail -n 15
    echo "--- the program's output:"; cat "$work/program.log" 2>/dev/null
    exit 1
}

# until_ok SECONDS CMD...: runs CMD every 0.1 s until it succeeds or time is up.
until_ok() {
    local limit=$(($1 * 10)); shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}

for n in $(seq 151 210); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
until_ok 10 env DISPLAY="$display" xdpyinfo >/dev/null 2>&1 || fail "Xvfb $display did not start"

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=glyphmill-test
DISPLAY=$display weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
    --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config \
    --logger-scopes=log,proto --log="$work/weston.log" >/dev/null 2>&1 &
pids+=($!)
until_ok 10 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"
compositor=$(DISPLAY=$display timeout 10 xdotool search --sync --class '^Weston Compositor$' | head -n 1)
[[ -n $compositor ]] || fail "no weston window on $display"
# Focus weston's window now, before any client: a later change of X focus
# makes weston take the keyboard from the focused client.
DISPLAY=$display xdotool windowfocus --sync "$compositor" || fail "cannot focus weston's window"

printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n' >"$work/russian.txt"
iconv -f UTF-8 -t KOI8-R "$work/russian.txt" | iconv -f CP1251 -t UTF-8 >"$work/koi.txt"

wl-copy --foreground --type 'text/plain;charset=utf-8' <"$work/koi.txt" >"$work/wl-copy.log" 2>&1 &
pids+=($!)
until_ok 5 bash -c 'wl-paste --list-types 2>/dev/null | grep -qx "text/plain;charset=utf-8"' ||
    fail "wl-copy did not take the clipboard: $(cat "$work/wl-copy.log")"

# The program as it starts in a Wayland session: no X display to fall back on.
env -u DISPLAY -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland "$program" >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")

# The weston client whose toplevel carries the main window's caption.
client() {
    sed -n 's/.*\[proto\] client \(0x[0-9a-f]*\) rq xdg_toplevel@[0-9]*\.set_title("Перекодировка текста в Clipboard").*/\1/p' \
        "$work/weston.log" | head -n 1
}
has_keyboard() { # the last keyboard event sent to the client is enter, not leave
    grep -E "client $1 ev wl_keyboard@[0-9]+\.(enter|leave)\(" "$work/weston.log" | tail -n 1 | grep -q '\.enter('
}
has_window() { [[ -n $(client) ]]; }
until_ok 15 has_window || fail "no main window on the compositor"
window_client=$(client)
grep -q "client $window_client rq xdg_toplevel@[0-9]*\.set_app_id(\"glyphmill\")" "$work/weston.log" ||
    fail "the window's app id is not glyphmill, the name of its desktop entry"
until_ok 10 has_keyboard "$window_client" || fail "the main window never got the keyboard"
# Qt makes the window active, and so lets its shortcut keys act, a moment
# after the keyboard enters it; the sign that it has done so is the focused
# text field asking the compositor for text input.
field_active() { grep -q "client $window_client rq zwp_text_input_v1@[0-9]*\.activate(" "$work/weston.log"; }
until_ok 10 field_active || fail "the main window never became active"

DISPLAY=$display xdotool key F5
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
