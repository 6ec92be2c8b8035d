#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reading the Wayland clipboard from slow, stalling, lingering and dying
# owners, through the built program under weston; hostile-owner is the other
# program, wl-copy and wl-paste the third. An owner that keeps answering
# within the limit on silence is read whole, however long it takes in all;
# one that is silent too long, goes away or is replaced during its transfer
# is a failed read: the information box says so with the reason, and the
# field and the clipboard are as they were. A UTF-8 form whose bytes are not
# UTF-8 gives way to the owner's other form. A slow reader of the program's
# own text gets it whole while the window answers; one that takes nothing
# for longer than 10 s is dropped. The field and the box are
# read through AT-SPI, the clipboard with wl-paste. Each case prints the
# seconds it took.
#
# Usage: tests/wayland/clipboard-read.sh PROGRAM [HOSTILE-OWNER]
# (hostile-owner is looked for in tests/wayland of the program's build
# unless given.)
set -uo pipefail
ulimit -c 0

# A session bus of its own, whose accessibility bus (started on demand)
# puts its socket in a folder of its own: another test's bus elsewhere on
# the machine cannot take its place.
if [[ -z ${GLYPHMILL_SESSION:-} ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR GLYPHMILL_SESSION=$XDG_RUNTIME_DIR
    exec dbus-run-session -- bash "$0" "$@"
fi

program=$(realpath "$1")
hostile=$(realpath "${2:-$(dirname "$program")/../tests/wayland/hostile-owner}")
here=$(dirname "$(realpath "$0")")
passed=0
failed=0

fail() {
    echo "FAIL: ${case:-start}: $*"
    failed=$((failed + 1))
    ok=0
    if [[ -z ${case:-} ]]; then
        echo "--- weston's log, last lines:"; weston_log
        exit 1
    fi
}

source "$here/lib.sh"
source "$here/../support/read-cases.sh"
trap 'cleanup; rm -rf "$GLYPHMILL_SESSION"' EXIT
start_weston
# The program joins the accessibility bus as it starts, if the bus is there:
# the session bus starts it when asked for its address.
a11y_bus() { dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
until_ok 10 a11y_bus || fail "no accessibility bus"

seconds_since() { awk "BEGIN { printf \"%.1f\", ($(date +%s%N) - $1) / 1e9 }"; }
begin() { case=$1; ok=1; started=$(date +%s%N); }
end() {
    if ((ok)); then echo "ok: $case ($(seconds_since "$started") s)"; passed=$((passed + 1)); fi
    case=
}

atspi() { /usr/bin/python3 "$here/atspi-read.py" "$app" "$@"; }
field() { atspi field; }
box() { atspi box; }
no_box() { ! atspi box >/dev/null; }

# What F5 and F8 in their first mode make of a text: as_koi undone.
recoded() { iconv -f UTF-8 -t CP1251 | iconv -f KOI8-R -t UTF-8; }

# The other program takes the clipboard. Weston itself asks for the text
# at once, to keep a copy for when its owner goes: the mode applies to the
# second request, the program's, and the others are served whole.
hostile_owner() { # MODE TYPE FILE [TYPE FILE]...
    "$hostile" --request 2 "$@" >"$work/owner.out" 2>&1 &
    owner=$!
    pids+=("$owner")
    until_ok 5 grep -qx owner "$work/owner.out" || fail "hostile-owner did not take the clipboard: $(cat "$work/owner.out")"
}

# What weston saw the main window do, counted: the keyboard coming to one
# of its windows, its requests to set the clipboard, its message boxes.
seen() { grep -c "client $window_client $1" "$work/weston.log"; }
entered() { seen 'ev wl_keyboard@[0-9]*\.enter('; }
set_selections() { seen 'rq wl_data_device@[0-9]*\.set_selection('; }
boxes() { seen 'rq xdg_toplevel@[0-9]*\.set_title("Information")'; }

# A key for the main window, once the keyboard is back with it. Under weston
# a take shows a window of its own for the keyboard, which comes back to
# the main window (or goes to its box) when the take ends; until then the
# window's thread is in the take, and AT-SPI is not asked anything.
window_key() {
    until_ok 10 has_keyboard "$window_client" || fail "the main window did not get the keyboard back"
    entered_before=$(entered)
    set_selections_before=$(set_selections)
    boxes_before=$(boxes)
    key "$1"
}
take_ended() { (($(entered) > entered_before)) && has_keyboard "$window_client"; }
box_shown() { (($(boxes) > boxes_before)); }
clipboard_set() { (($(set_selections) > set_selections_before)); }

clipboard_is() { cmp -s <(wl-paste --no-newline 2>/dev/null) "$1"; }
field_is() { cmp -s <(field) "$1"; }

# The take failed with REASON: the box says so, and goes on Return; the
# field holds FIELD and the clipboard CLIPBOARD, as before.
failed_with() { # REASON FIELD CLIPBOARD [SECONDS]
    until_ok "${4:-15}" box_shown || { fail "no message box"; return; }
    until_ok 5 atspi box >"$work/box.txt" || { fail "the message box cannot be read"; return; }
    grep -qxF "Не удалось прочитать текст из буфера обмена" "$work/box.txt" && grep -qxF "$1" "$work/box.txt" ||
        fail "the box says: $(tr '\n' ' ' <"$work/box.txt")"
    key Return
    until_ok 5 no_box || fail "the box stayed"
    field_is "$2" || fail "the field changed: $(field | head -c 120)"
    clipboard_set && fail "the window set the clipboard"
    until_ok 5 clipboard_is "$3" || fail "the clipboard changed: $(wl-paste --no-newline 2>&1 | head -c 120)"
}

# F5 took the clipboard and put back its repaired text: both the field and
# the clipboard hold EXPECTED. Nothing reads the clipboard before the window
# has set it: under weston wl-paste takes the keyboard for a moment, which
# makes a take lose sight of the owner.
repaired_to() { # EXPECTED [SECONDS]
    until_ok "${2:-15}" clipboard_set || { fail "the window did not set the clipboard"; box_shown && box; return; }
    field_is "$1" || fail "the field after F5: $(field | head -c 120)"
    until_ok 5 clipboard_is "$1" || fail "the clipboard after F5: $(wl-paste --no-newline 2>&1 | head -c 120)"
}

# F8 took the clipboard: the field holds EXPECTED, the clipboard CLIPBOARD.
taken_to() { # EXPECTED CLIPBOARD
    until_ok 10 take_ended || fail "the take did not end"
    field_is "$1" || fail "the field after F8: $(field | od -c | head -n 2)"
    no_box || fail "a box: $(box | tr '\n' ' ')"
    clipboard_set && fail "the window set the clipboard"
    clipboard_is "$2" || fail "the clipboard changed"
}

# The longest time the window took to answer a query, asked over and over
# while CMD runs in the background.
longest_unanswered() { # CMD...
    "$@" &
    local job=$! longest=0 t0 ms
    while kill -0 "$job" 2>/dev/null; do
        t0=$(date +%s%N)
        atspi ping >/dev/null
        ms=$((($(date +%s%N) - t0) / 1000000))
        ((ms > longest)) && longest=$ms
        sleep 0.05
    done
    wait "$job"
    echo "$longest"
}

utf8='text/plain;charset=utf-8'
sample_texts "$work" $'\n'
# 1 MiB and more of lines, the last line the only one that says where it is.
repeat() { awk -v n="$1" '{ line = $0 } END { for (i = 0; i < n; ++i) print line }'; }
repeat 12000 <"$work/russian2.txt" >"$work/big.txt"
echo 'Конец.' >>"$work/big.txt"
as_koi <"$work/big.txt" >"$work/big-koi.txt"

wl-copy --type "$utf8" <"$work/koi.txt"
start_program "$program" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
until_ok 10 field >/dev/null || fail "the field cannot be read through AT-SPI"

for late in 1500 5000; do
    begin "an owner that answers after $late ms is read: F5 repairs its text"
    hostile_owner "late:$late" "$utf8" "$work/koi.txt"
    window_key F5
    repaired_to "$work/russian.txt"
    end
done

begin "an owner that stays silent 15 s is a failed read after 10 s; field and clipboard kept"
hostile_owner late:15000 "$utf8" "$work/koi2.txt"
window_key F5
failed_with "$reason_silent" "$work/russian.txt" "$work/koi2.txt" 20
end

begin "an owner that stalls 3 s in the middle of 1 MiB is read whole"
hostile_owner stall:3000 "$utf8" "$work/big-koi.txt"
window_key F5
repaired_to "$work/big.txt" 20
end

begin "an owner that ends half-way through 1 MiB, at a line end, is a failed read; no half text anywhere"
hostile_owner exit-half "$utf8" "$work/big-koi.txt"
window_key F8
failed_with "$reason_gone" "$work/big.txt" "$work/big-koi.txt"
end

begin "an owner that writes all and keeps its pipe open 2 s is read whole"
hostile_owner linger:2000 "$utf8" "$work/koi.txt"
window_key F5
repaired_to "$work/russian.txt"
end

# The clipboard is the window's own now: its text comes from the window
# itself, without a request to the compositor.
receives() { grep -c 'rq wl_data_offer@[0-9]*\.receive(' "$work/weston.log"; }
begin "the window's own text is taken back without asking the compositor"
receives_before=$(receives)
window_key F8
recoded <"$work/russian.txt" >"$work/russian-recoded.txt"
until_ok 5 field_is "$work/russian-recoded.txt" || fail "the field after F8: $(field | head -c 120)"
(($(receives) == receives_before)) || fail "the window asked the compositor for its own text"
end

begin "an owner that trickles 4 KiB every 0.3 s is read whole"
head -n 650 "$work/big-koi.txt" >"$work/trickle-koi.txt"
head -n 650 "$work/big.txt" >"$work/trickle.txt"
hostile_owner trickle:4096:300 "$utf8" "$work/trickle-koi.txt"
window_key F5
repaired_to "$work/trickle.txt" 20
end

begin "an owner replaced by another during its transfer is a failed read; the new owner keeps the clipboard"
hostile_owner stall:4000 "$utf8" "$work/big-koi.txt"
window_key F8
sleep 1
wl-copy --type "$utf8" <"$work/koi2.txt"
failed_with "$reason_gone" "$work/trickle.txt" "$work/koi2.txt"
end

# caf + é in Latin-1: not UTF-8; the same word in KOI8-R is the other form.
printf 'caf\xe9\n' >"$work/latin1.txt"
printf 'Кафе\n' | iconv -f UTF-8 -t KOI8-R >"$work/cafe-koi8.txt"
printf 'Кафе\n' | recoded >"$work/cafe-recoded.txt"
begin "invalid UTF-8 under the UTF-8 form gives way to the owner's other form"
hostile_owner now "$utf8" "$work/latin1.txt" 'text/plain;charset=koi8-r' "$work/cafe-koi8.txt"
window_key F8
taken_to "$work/cafe-recoded.txt" "$work/latin1.txt"
end

begin "invalid UTF-8 with no other form is taken with U+FFFD for the bad byte"
hostile_owner now "$utf8" "$work/latin1.txt"
window_key F8
printf 'caf\xef\xbf\xbd\n' >"$work/latin1-replaced.txt"
taken_to "$work/latin1-replaced.txt" "$work/latin1.txt"
end

begin "a slow reader of the program's own text gets it whole, and the window answers meanwhile"
for _ in $(seq 8); do cat "$work/big.txt"; done >"$work/huge.txt"
as_koi <"$work/huge.txt" >"$work/huge-koi.txt"
wl-copy --type "$utf8" <"$work/huge-koi.txt"
window_key F5
repaired_to "$work/huge.txt" 30
slow_paste() { wl-paste --no-newline | { sleep 6; cat; } >"$work/pasted.txt"; }
longest=$(longest_unanswered slow_paste)
cmp -s "$work/pasted.txt" "$work/huge.txt" || fail "the slow reader got $(stat -c %s "$work/pasted.txt") bytes of $(stat -c %s "$work/huge.txt")"
((longest < 1000)) || fail "the window did not answer for $longest ms"
echo "   the window's longest wait for an answer during the slow paste: $longest ms"
end

begin "a reader that takes nothing for more than 10 s is dropped; the next paste gets the whole text"
stalled_paste() { wl-paste --no-newline | { sleep 12; cat; } >"$work/pasted.txt"; }
longest=$(longest_unanswered stalled_paste)
(($(stat -c %s "$work/pasted.txt") < $(stat -c %s "$work/huge.txt"))) || fail "the stalled reader was not dropped"
((longest < 1000)) || fail "the window did not answer for $longest ms"
clipboard_is "$work/huge.txt" || fail "the next paste did not get the whole text"
end

begin "the program ends on SIGTERM with no error from the sanitizers"
kill -0 "$app" 2>/dev/null || fail "the program ended early: $(tail -n 5 "$work/program.log")"
kill -TERM "$app"
until_ok 10 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
# Qt's Wayland plugin leaves objects of its own at exit; a leak is ours
# where our code is on its stack.
grep -E "ERROR: AddressSanitizer|runtime error:" "$work/program.log" && fail "the sanitizers found an error"
grep -E "^    #[0-9]+ .* in Glyphmill::" "$work/program.log" | head -n 5 | grep . && fail "a leak of the program's own"
end

echo "wayland clipboard-read: $passed passed, $failed failed"
((failed == 0))
