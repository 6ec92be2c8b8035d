#!/usr/bin/env bash
# End-to-end test of the built program as a user meets it: a real X server
# (Xvfb), another program owning the clipboard (xclip), keys sent from
# outside (xdotool), the result read back from the clipboard.
#
# Usage: tests/e2e/run.sh PROGRAM WM-DELETE
set -uo pipefail

program=$(realpath "$1")
closer=$(realpath "$2")
work=$(mktemp -d)
passed=0
failed=0
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 90 150); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# until SECONDS CMD...: runs CMD every 0.1 s until it succeeds or time is up.
until_ok() {
    local limit=$(($1 * 10)); shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}

fail() { echo "FAIL: $case: $*"; failed=$((failed + 1)); ok=0; }

clipboard() { xclip -selection clipboard -o -t UTF8_STRING 2>/dev/null; }
clipboard_is() { cmp -s <(clipboard) "$1"; }
targets() { xclip -selection clipboard -o -t TARGETS 2>/dev/null; }

# Another program takes the clipboard: xclip in the foreground, sent to the
# background, so that $! is the owner itself.
own_clipboard() { # FILE [TYPE]
    xclip -selection clipboard -quiet -i -t "${2:-UTF8_STRING}" <"$1" >/dev/null 2>&1 &
    pids+=($!)
    until_ok 5 bash -c "xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx '${2:-UTF8_STRING}'"
}

start_program() {
    "$program" >"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    window=$(timeout 15 xdotool search --all --sync --onlyvisible --pid "$app" --name 'Clipboard' | head -n 1)
    [[ -n $window ]] || fail "the main window did not appear"
}

# Without a window manager a window cannot be activated: give it the focus
# before each key.
key() { # WINDOW KEY
    xdotool windowfocus --sync "$1" && xdotool key --clearmodifiers "$2"
}

box() { # CAPTION: the id of a shown message box with that caption
    timeout 10 xdotool search --all --sync --onlyvisible --pid "$app" --name "^$1\$" | head -n 1
}

no_box() { # CAPTION
    ! xdotool search --all --onlyvisible --pid "$app" --name "^$1\$" >/dev/null 2>&1
}

closes_without_asking() {
    "$closer" "$window"
    if ! until_ok 10 bash -c "! kill -0 $app 2>/dev/null"; then
        fail "the window did not close (a question was asked?)"
        kill "$app" 2>/dev/null
        return
    fi
    wait "$app"
    local code=$?
    [[ $code -eq 0 ]] || fail "exit code $code"
}

finish_case() {
    if ((ok)); then echo "ok: $case"; passed=$((passed + 1)); fi
}

# Russian text with CR LF breaks, and the same text as KOI8-R bytes shown as
# Windows-1251: what a KOI8-R mail looks like when it is read as Windows-1251.
printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n' >"$work/russian.txt"
iconv -f UTF-8 -t KOI8-R "$work/russian.txt" | iconv -f CP1251 -t UTF-8 >"$work/koi.txt"
printf '\x89PNG\r\n\x1a\n' >"$work/picture.png"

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
info=$(box Information)
if [[ -z $info ]]; then
    fail "no message box"
else
    key "$info" Return
    until_ok 5 no_box Information || fail "the message box stayed"
fi
targets | grep -qx image/png || fail "the picture left the clipboard"
targets | grep -qx UTF8_STRING && fail "text appeared on the clipboard"
# The flag is still set: a close request asks, and Esc keeps the window.
"$closer" "$window"
confirm=$(box Confirm)
if [[ -z $confirm ]]; then
    fail "closing did not ask"
else
    key "$confirm" Escape
    until_ok 5 no_box Confirm || fail "the confirmation stayed"
fi
kill -0 "$app" 2>/dev/null || fail "the program ended on Esc"
# The field still holds the text that F8 took and recoded.
key "$window" F7
until_ok 10 clipboard_is "$work/russian.txt" || fail "field after the picture: $(clipboard | od -c | head -n 3)"
closes_without_asking
finish_case

echo "e2e: $passed passed, $failed failed"
((failed == 0))
