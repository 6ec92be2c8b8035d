#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SIGTERM and SIGHUP through the built program, on a virtual X server: each
# is a close request like the close box. With nothing unclaimed the program
# ends at once with status 0; with unclaimed text it asks its close
# question, where Cancel keeps it running with the field as it was and OK
# ends it with status 0.
#
# Usage: tests/e2e/signals.sh PROGRAM WM-DELETE
set -uo pipefail

source "$(dirname "$0")/lib.sh" "$@"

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

e2e_summary signals
