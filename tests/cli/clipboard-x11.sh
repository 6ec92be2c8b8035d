#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# glyphmill-recode --clipboard on a real X server (Xvfb), with xclip as the
# other program: the repaired text is served from the background until
# another program takes the clipboard over; a clipboard without text, with
# text that needs nothing, or with invalid UTF-8 is left to its owner; a big
# text goes whole; --foreground serves from the tool's own process;
# run again within 15 s on the text it made, it puts back the text from
# before, and later it does not;
# --selection primary takes the text last selected and puts it, repaired or
# as it was, on the clipboard, leaving the selection to its owner.
# Hostile owners (hostile-owner, built beside the tool's tests): a trickle
# ends at --timeout, a stall with fake answers after 10 s without progress,
# a list of 4 M targets at once, an owner that takes the clipboard anew in
# the middle of a transfer as a failure; each leaves the clipboard to its
# owner with status 4. Invalid UTF-8 gives way to a valid other form; a
# single terminating NUL is dropped.
#
# Usage: tests/cli/clipboard-x11.sh TOOL
set -uo pipefail
source "$(dirname "$0")/../e2e/lib.sh" "$1" "$1"
tool=$program

russian='Привет! Встречаемся завтра в десять у главного входа, не опаздывай.'
printf '%s\r\n%s\r\n' "$russian" "$russian" >"$work/russian.txt"
# Windows-1251 text shown as Windows-1252, the garbling that auto undoes.
iconv -f UTF-8 -t CP1251 "$work/russian.txt" | iconv -f CP1252 -t UTF-8 >"$work/garbled.txt"

# The background server of this tool, if one runs.
server() { pgrep -f -x "$tool --clipboard.*" | head -n 1; }
no_server() { [[ -z $(server) ]]; }
# Runs the tool in the foreground of this script; its status is $status.
run_tool() { "$tool" --clipboard "$@" >"$work/tool.out" 2>"$work/tool.err"; status=$?; }

case="auto repair served in the background"; ok=1
own_clipboard "$work/garbled.txt"
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
srv=$(server)
[[ -n $srv ]] || fail "no server in the background"
pids+=($srv)
until_ok 5 bash -c "! kill -0 $owner 2>/dev/null" || fail "xclip still owns the clipboard"
[[ ! -s $work/tool.out ]] || fail "wrote to standard output"
targets | grep -qx UTF8_STRING || fail "no UTF8_STRING among the targets: $(targets | tr '\n' ' ')"
printf 'next' >"$work/next.txt"
own_clipboard "$work/next.txt"
until_ok 5 no_server || fail "the server did not end when xclip took the clipboard"
clipboard_is "$work/next.txt" || fail "xclip's new text is not on the clipboard"
finish_case

case="the server starts no other program, dbus-launch included"; ok=1
# Where no session bus address is set, libdbus starts the dbus-launch that
# PATH finds; here one that leaves a mark.
mkdir -p "$work/bin"
printf '#!/bin/sh\ntouch "%s/dbus-launch-ran"\nexit 1\n' "$work" >"$work/bin/dbus-launch"
chmod +x "$work/bin/dbus-launch"
own_clipboard "$work/garbled.txt"
env -u DBUS_SESSION_BUS_ADDRESS PATH="$work/bin:$PATH" "$tool" --clipboard >"$work/tool.out" 2>"$work/tool.err"
status=$?
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
srv=$(server)
pids+=($srv)
own_clipboard "$work/next.txt"
until_ok 5 no_server || fail "the server did not end when xclip took the clipboard"
[[ ! -e $work/dbus-launch-ran ]] || fail "dbus-launch was started"
finish_case

case="run again at once, it undoes; once more, it repairs again"; ok=1
own_clipboard "$work/garbled.txt"
run_tool --explain
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
grep -qx 'clipboard: run again within 15 s to put the text from before back' "$work/tool.err" ||
    fail "--explain: $(cat "$work/tool.err")"
first=$(server); pids+=($first)
for expected in garbled russian; do
    run_tool --explain
    ((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
    [[ $expected == russian ]] || grep -qx 'clipboard: undone: the text from before the last run is back' "$work/tool.err" ||
        fail "--explain on the undo: $(cat "$work/tool.err")"
    clipboard_is "$work/$expected.txt" || fail "clipboard, $expected expected: $(clipboard | head -c 200)"
    pids+=($(server))
done
grep -q 'undone' "$work/tool.err" && fail "the third run undid: $(cat "$work/tool.err")"
until_ok 5 bash -c "! kill -0 $first 2>/dev/null" || fail "the first server still runs"
finish_case

case="15 s later the text it made stays"; ok=1
# The repaired text from the last case, served since then.
sleep 16
srv=$(server)
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
[[ $(server) == "$srv" ]] || fail "the server changed"
own_clipboard "$work/next.txt"
until_ok 5 no_server || fail "the server did not end"
finish_case

case="a fixed mode"; ok=1
printf 'Щука 😀  и\tёж\n' >"$work/plain.txt"
own_clipboard "$work/plain.txt"
run_tool --mode=translit
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
"$tool" --mode=translit <"$work/plain.txt" >"$work/expected.txt"
clipboard_is "$work/expected.txt" || fail "clipboard: $(clipboard | od -c | head -n 3)"
own_clipboard "$work/next.txt"
until_ok 5 no_server || fail "the server did not end"
finish_case

case="a big text goes whole (INCR)"; ok=1
# 2^15 copies of each: about 8 MiB.
double() { for _ in $(seq 15); do cat "$1" "$1" >"$1.2"; mv "$1.2" "$1"; done; }
cp "$work/garbled.txt" "$work/big-garbled.txt"; double "$work/big-garbled.txt"
cp "$work/russian.txt" "$work/big-russian.txt"; double "$work/big-russian.txt"
own_clipboard "$work/big-garbled.txt"
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
clipboard_is "$work/big-russian.txt" || fail "the big text did not come back whole: $(clipboard | wc -c) bytes"
own_clipboard "$work/next.txt"
until_ok 5 no_server || fail "the server did not end"
finish_case

case="text that needs no repair stays with its owner"; ok=1
own_clipboard "$work/russian.txt"
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
kill -0 "$owner" 2>/dev/null || fail "the owner lost the clipboard"
no_server || fail "a server started for nothing"
finish_case

# Clipboards that the tool leaves to their owner: NAME|BYTES|TYPE|STATUS|MESSAGE.
while IFS='|' read -r name bytes type expected message; do
    case=$name; ok=1
    printf "$bytes" >"$work/owned"
    own_clipboard "$work/owned" "$type"
    run_tool
    ((status == expected)) || fail "exit status $status"
    grep -qx "glyphmill-recode: clipboard: $message" "$work/tool.err" || fail "message: $(cat "$work/tool.err")"
    kill -0 "$owner" 2>/dev/null || fail "the owner lost the clipboard"
    no_server || fail "a server started"
    finish_case
done <<'CASES'
a picture is left alone|\x89PNG\r\n\x1a\n|image/png|3|holds no text; left as it is
invalid UTF-8 is left alone|abc\xff|UTF8_STRING|1|invalid UTF-8 at byte 3; left as it is
CASES

# The text selected with the mouse: xclip owns PRIMARY, as a program does
# for its selected text; $primary is the owner.
own_primary() { # FILE
    xclip -selection primary -quiet -i -t UTF8_STRING <"$1" >/dev/null 2>&1 &
    primary=$!
    pids+=("$primary")
    until_ok 5 bash -c "xclip -selection primary -o -t TARGETS 2>/dev/null | grep -qx UTF8_STRING"
}
primary_is() { cmp -s <(xclip -selection primary -o -t UTF8_STRING 2>/dev/null) "$1"; }

# --selection primary: SELECTED|ON THE CLIPBOARD AFTER.
while IFS='|' read -r selected expected; do
    case="--selection primary on $selected text"; ok=1
    own_clipboard "$work/next.txt"
    own_primary "$work/$selected.txt"
    run_tool --selection primary
    ((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
    clipboard_is "$work/$expected.txt" || fail "clipboard: $(clipboard | head -c 200)"
    primary_is "$work/$selected.txt" || fail "the selection changed"
    kill -0 "$primary" 2>/dev/null || fail "the selection's owner lost it"
    pids+=($(server))
    own_clipboard "$work/next.txt"
    until_ok 5 no_server || fail "the server did not end"
    kill "$primary" 2>/dev/null; wait "$primary" 2>/dev/null
    finish_case
done <<'CASES'
garbled|russian
russian|russian
CASES

case="--selection primary with nothing selected"; ok=1
run_tool --selection=primary
((status == 3)) || fail "exit status $status: $(cat "$work/tool.err")"
grep -qx "glyphmill-recode: primary selection: holds no text; left as it is" "$work/tool.err" ||
    fail "message: $(cat "$work/tool.err")"
clipboard_is "$work/next.txt" || fail "the clipboard changed"
no_server || fail "a server started"
finish_case

case="an empty clipboard"; ok=1
kill "$owner" 2>/dev/null; wait "$owner" 2>/dev/null
run_tool
((status == 3)) || fail "exit status $status: $(cat "$work/tool.err")"
no_server || fail "a server started"
finish_case

case="--foreground serves until another program takes over"; ok=1
own_clipboard "$work/garbled.txt"
"$tool" --clipboard --foreground >"$work/tool.out" 2>"$work/tool.err" &
fg=$!
pids+=($fg)
until_ok 10 clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
kill -0 "$fg" 2>/dev/null || fail "the tool did not stay"
own_clipboard "$work/next.txt"
until_ok 5 bash -c "! kill -0 $fg 2>/dev/null" || fail "the tool did not end when xclip took the clipboard"
wait "$fg"; status=$?
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
finish_case

hostile=$(dirname "$tool")/../tests/e2e/hostile-owner
# hostile-owner with ARGS takes the clipboard; it is $owner until the next call.
hostile_owner() { # ARGS...
    "$hostile" "$@" >"$work/owner.out" 2>&1 &
    owner=$!
    pids+=("$owner")
    until_ok 5 grep -qx owner "$work/owner.out" || fail "hostile-owner did not take the clipboard: $(cat "$work/owner.out")"
}
seconds_since() { awk "BEGIN { printf \"%.1f\", ($(date +%s%N) - $1) / 1e9 }"; }

head -c $((8 << 20)) /dev/zero | tr '\0' 'x' >"$work/8mib-x.txt"
head -c $((8 << 20)) /dev/zero | tr '\0' 'y' >"$work/8mib-y.txt"
# Reads that fail: NAME|TIMEOUT|ARGS|MESSAGE|LEAST|MOST seconds. The owner
# keeps the clipboard, and no server starts.
while IFS='|' read -r name timeout args message least most; do
    case="hostile owner: $name"; ok=1
    read -ra argv <<<"$args"
    hostile_owner "${argv[@]}"
    started=$(date +%s%N)
    run_tool --timeout "$timeout"
    took=$(seconds_since "$started")
    case="$case ($took s)"
    ((status == 4)) || fail "exit status $status: $(cat "$work/tool.err")"
    grep -qxF "glyphmill-recode: clipboard: $message; left as it is" "$work/tool.err" || fail "message: $(cat "$work/tool.err")"
    awk "BEGIN { exit !($took >= $least && $took <= $most) }" || fail "took $took s, not $least to $most"
    kill -0 "$owner" 2>/dev/null || fail "the owner lost the clipboard"
    no_server || fail "a server started"
    kill "$owner" 2>/dev/null; wait "$owner" 2>/dev/null
    finish_case
done <<CASES
a byte every 4 s, past --timeout|6|-i 1 -g 4 -f $work/russian.txt|the clipboard's owner took too long to send the text (more than 6 s; see --timeout)|5.5|9
a stall with a fake answer every 3 s|60|-i 4096 -s 2 -N 3 -f $work/8mib-x.txt|the clipboard's owner did not answer|9.5|13
a list of 4 M targets|60|-T 4194304 -f $work/garbled.txt|the clipboard's owner refused the text: the owner lists more than 4096 targets|0|4
the owner takes the clipboard anew half-way|60|-i 65536 -R 64 -a text/plain:$work/8mib-y.txt -f $work/8mib-x.txt|the clipboard's owner went away during the transfer|0|5
CASES

# Windows-1251 bytes: invalid as UTF-8, and the garbled text when read as
# Latin-1.
iconv -f UTF-8 -t CP1251 "$work/russian.txt" >"$work/cp1251.bin"
case="invalid UTF8_STRING gives way to the owner's valid STRING"; ok=1
hostile_owner -f "$work/cp1251.bin" -a "STRING:$work/cp1251.bin"
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
pids+=($(server))
finish_case

# A single terminating NUL is the C string's, not the text's; a second is text.
printf '\0' | cat "$work/russian.txt" - >"$work/russian-nul.txt"
while IFS='|' read -r name suffix expected; do
    case="a text ending in $name"; ok=1
    { cat "$work/garbled.txt"; printf "$suffix"; } >"$work/owned"
    own_clipboard "$work/owned"
    run_tool
    ((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
    clipboard_is "$work/$expected" || fail "clipboard: $(clipboard | tail -c 20 | od -c)"
    pids+=($(server))
    finish_case
done <<'CASES'
one NUL|\0|russian.txt
two NULs|\0\0|russian-nul.txt
CASES

e2e_summary "glyphmill-recode --clipboard on X11"
