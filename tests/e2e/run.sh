#!/usr/bin/env bash
# End-to-end test of the built program as a user meets it: a real X server
# (Xvfb), another program owning the clipboard (xclip), keys sent from
# outside (xdotool), the result read back from the clipboard.
#
# Usage: tests/e2e/run.sh PROGRAM WM-DELETE
set -uo pipefail

source "$(dirname "$0")/lib.sh" "$@"

# Russian text with CR LF breaks, and the same text as KOI8-R bytes shown as
# Windows-1251: what a KOI8-R mail looks like when it is read as Windows-1251.
printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n' >"$work/russian.txt"
iconv -f UTF-8 -t KOI8-R "$work/russian.txt" | iconv -f CP1251 -t UTF-8 >"$work/koi.txt"
printf '\x89PNG\r\n\x1a\n' >"$work/picture.png"

case="no display"; ok=1
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$work/out.txt" 2>"$work/err.txt"
status=$?
[[ $status == 1 ]] || fail "exit status $status"
[[ $(wc -l <"$work/err.txt") == 1 ]] || fail "standard error: $(head -c 600 "$work/err.txt")"
grep -q 'дисплеем' "$work/err.txt" || fail "the line does not name the display: $(cat "$work/err.txt")"
[[ -s $work/out.txt ]] && fail "standard output: $(head -c 200 "$work/out.txt")"
finish_case

case="F5 on KOI8-R text with CR LF breaks"; ok=1
own_clipboard "$work/koi.txt"
start_program
icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME 2>/dev/null)
[[ $icon_name == *'"Glyphmill"'* ]] || fail "task-bar title: $icon_name"
key "$window" F5
until_ok 10 clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | od -c | head -n 3)"
closes_without_asking
finish_case

case="F8 then F7"; ok=1
own_clipboard "$work/koi.txt"
start_program
key "$window" F8
sleep 0.5
clipboard_is "$work/koi.txt" || fail "F8 changed the clipboard"
key "$window" F7
until_ok 10 clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | od -c | head -n 3)"
closes_without_asking
finish_case

case="a clipboard holding only a picture"; ok=1
own_clipboard "$work/koi.txt"
start_program
key "$window" F8 # the field now holds unreturned text
sleep 0.5
own_clipboard "$work/picture.png" image/png
key "$window" F5
answer_box Information Return
targets | grep -qx image/png || fail "the picture left the clipboard"
targets | grep -qx UTF8_STRING && fail "text appeared on the clipboard"
# The flag is still set: a close request asks, and Esc keeps the window.
"$closer" "$window"
answer_box Confirm Escape
kill -0 "$app" 2>/dev/null || fail "the program ended on Esc"
# The field still holds the text that F8 took and recoded.
key "$window" F7
until_ok 10 clipboard_is "$work/russian.txt" || fail "field after the picture: $(clipboard | od -c | head -n 3)"
closes_without_asking
finish_case

e2e_summary e2e
