#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SIGTERM and SIGHUP through the built program, on a virtual X server: each
# is a close request like the close box. With nothing unclaimed the program
# ends at once with status 0; with unclaimed text it asks its close
# question, where Cancel keeps it running with the field as it was and OK
# ends it with status 0. A signal or the close box while a box is open (the
# failure box, About) waits for the box and is answered once it closes; one
# during a clipboard read that goes on gives the read up first, with the
# field and the clipboard as they were.
#
# Usage: tests/e2e/signals.sh PROGRAM WM-DELETE
set -uo pipefail

source "$(dirname "$0")/lib.sh" "$@"
hostile=$(dirname "$closer")/hostile-owner

ends_with_zero() { # SECONDS
    if ! until_ok "$1" bash -c "! kill -0 $app 2>/dev/null"; then
        fail "the program is still running"
        kill -KILL "$app" 2>/dev/null
        return
    fi
    wait "$runner"
    local code=$?
    [[ $code -eq 0 ]] || fail "exit status $code"
}

printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n' >"$work/russian.txt"
iconv -f UTF-8 -t KOI8-R <"$work/russian.txt" | iconv -f CP1251 -t UTF-8 >"$work/koi.txt"

for signal in TERM HUP; do
    case="SIG$signal with nothing unclaimed: ends at once, status 0"; ok=1
    start_program
    kill -"$signal" "$app"
    ends_with_zero 10
    no_box Confirm || fail "a question was asked"
    finish_case

    case="SIG$signal with unclaimed text: the question; Cancel keeps the field, OK ends"; ok=1
    own_clipboard "$work/koi.txt"
    start_program
    key "$window" F8
    sleep 0.5
    kill -"$signal" "$app"
    answer_box Confirm Escape
    kill -0 "$app" 2>/dev/null || fail "Cancel did not keep the program"
    own_clipboard "$work/koi.txt"
    key "$window" F7
    until_ok 10 clipboard_is "$work/russian.txt" || fail "the field after Cancel: $(clipboard | head -c 80)"
    key "$window" F8 # unclaimed again
    sleep 0.5
    kill -"$signal" "$app"
    answer_box Confirm Return
    ends_with_zero 10
    finish_case
done

# A signal that comes while the window is still being built (after the
# program has started: before main() it can only end it) is held until the
# program can answer it, and is then a close request like any other.
case="SIGTERM while the window is still being built: ends, status 0"; ok=1
for delay in 0.1 0.2 0.3; do
    "$program" >"$work/program.log" 2>&1 &
    runner=$!
    app=$runner
    pids+=("$runner")
    sleep "$delay"
    kill -TERM "$app"
    ends_with_zero 10
done
finish_case

# The box: the failure box of an owner that refuses its text, or About,
# from a click on "?", the menu bar's last entry, just right of "Работа".
open_box() { # WHICH
    if [[ $1 == failure ]]; then
        "$hostile" -r -f "$work/koi.txt" >"$work/owner.out" 2>&1 &
        pids+=($!)
        until_ok 5 grep -qx owner "$work/owner.out"
        key "$window" F8
        [[ -n $(box Information) ]] || fail "no failure box"
    else
        xdotool mousemove --window "$window" 67 9 click 1
        [[ -n $(box "Краткая Информация") ]] || fail "no About box"
    fi
}
close_box() { # WHICH
    if [[ $1 == failure ]]; then answer_box Information Return; else answer_box "Краткая Информация" Escape; fi
}
for which in failure about; do
    for request in TERM box; do
        case="$request while the $which box is open: answered once it closes"; ok=1
        start_program
        open_box "$which"
        if [[ $request == box ]]; then "$closer" "$window"; else kill -"$request" "$app"; fi
        sleep 1
        kill -0 "$app" 2>/dev/null || fail "ended while the box was open"
        close_box "$which"
        ends_with_zero 10
        finish_case
    done
done

# A read of one byte every 4 s goes on when the signal comes: it is given
# up on, then the question about the field's text (taken before) is asked;
# Cancel keeps the program with its field, and the clipboard is still the
# other program's.
for signal in TERM HUP; do
    case="SIG$signal during a read that goes on: the read ends, then the question"; ok=1
    own_clipboard "$work/koi.txt"
    start_program
    key "$window" F8
    sleep 0.5
    "$hostile" -i 1 -g 4 -f "$work/koi.txt" >"$work/owner.out" 2>&1 &
    owner=$!
    pids+=($owner)
    until_ok 5 grep -qx owner "$work/owner.out"
    key "$window" F8
    sleep 1
    kill -"$signal" "$app"
    answer_box Confirm Escape
    kill -0 "$app" 2>/dev/null || fail "Cancel did not keep the program"
    kill -0 "$owner" 2>/dev/null || fail "the owner lost the clipboard"
    key "$window" F7
    until_ok 10 clipboard_is "$work/russian.txt" || fail "the field after the read: $(clipboard | head -c 80)"
    kill -"$signal" "$app"
    ends_with_zero 10
    finish_case
done

e2e_summary signals
