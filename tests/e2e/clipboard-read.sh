#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reading the clipboard from slow, stalling and lying owners, through the
# built program on a virtual X server; hostile-owner is the other program.
# A read that is refused, stalls, is never answered or loses its owner is a
# failed read: the information box says so with the reason, and the field,
# its undo history, whether closing asks, and the clipboard (still the other
# program's) are as they were. A slow owner that keeps answering, however
# long the whole transfer takes, is read whole; so are texts offered only
# with a charset or as COMPOUND_TEXT, and a leading byte-order mark is kept.
# Fake answers while stalled do not hold the read up; a list of 4 M targets
# fails at once; an owner that takes the clipboard anew in the middle of a
# transfer fails the read. While a trickle goes on, the window answers a
# screen reader's questions and shows a box with the bytes received, and
# Esc or the box's Cancel ends the read with everything as it was. A UTF-8
# text with bad bytes gives way to the owner's valid other form, or, where
# there is none, is taken with a word on the status line and is not put
# back on the clipboard by F5. Each case prints the seconds it took.
#
# Usage: tests/e2e/clipboard-read.sh PROGRAM WM-DELETE
# (hostile-owner and cursor-image are looked for beside WM-DELETE.)
set -uo pipefail

# The whole script runs on a session bus of its own, where the window's
# accessibility is read.
if [[ -z ${GLYPHMILL_PRIVATE_BUS:-} ]]; then
    GLYPHMILL_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/../support/read-cases.sh"
hostile=$(dirname "$closer")/hostile-owner
cursor_image=$(dirname "$closer")/cursor-image

seconds_since() { awk "BEGIN { printf \"%.1f\", ($(date +%s%N) - $1) / 1e9 }"; }
begin() { case=$1; ok=1; started=$(date +%s%N); }
end() {
    case="$case ($(seconds_since "$started") s)"
    finish_case
}

# The other program, hostile-owner with ARGS, takes the clipboard; it is
# $owner until the next call.
hostile_owner() { # ARGS...
    "$hostile" "$@" >"$work/owner.out" 2>&1 &
    owner=$!
    pids+=("$owner")
    until_ok 5 grep -qx owner "$work/owner.out" || fail "hostile-owner did not take the clipboard: $(cat "$work/owner.out")"
}

owner_gone() { ! kill -0 "$owner" 2>/dev/null; }

# The clipboard's bytes as the target TYPE, read from its owner.
clipboard_as() { xclip -selection clipboard -o -t "$1" 2>/dev/null; }

# The text of the message box ID. A click on its text gives the text the
# focus, and Ctrl+A selects it all, which puts it in the PRIMARY selection
# and leaves the clipboard alone. Where the text lies is not known: the
# click goes down the box's middle, above its button, until it finds it.
box_text() { # ID
    local WIDTH HEIGHT y text=none
    eval "$(xdotool getwindowgeometry --shell "$1")"
    printf none | xclip -selection primary -quiet -i >/dev/null 2>&1 &
    pids+=($!)
    until_ok 5 bash -c '[[ $(xclip -selection primary -o 2>/dev/null) == none ]]'
    for ((y = 8; y < HEIGHT - 50; y += 8)); do
        xdotool mousemove --window "$1" $((WIDTH / 2)) "$y" click 1
        key "$1" ctrl+a
        text=$(xclip -selection primary -o 2>/dev/null)
        [[ $text == none ]] || break
    done
    printf '%s' "$text"
}

sample_texts "$work" $'\r\n'

# F5 on what hostile-owner serves with ARGS: the clipboard ends up holding
# EXPECTED, and the owner, whose clipboard F5 took, has ended. F5 has to
# take the clipboard within SECONDS.
f5_gives() { # EXPECTED SECONDS ARGS...
    local expected=$1 limit=$2
    shift 2
    hostile_owner "$@"
    start_program
    key "$window" F5
    if ! until_ok "$limit" owner_gone; then
        fail "F5 did not take the clipboard within $limit s"
    elif ! clipboard_is "$expected"; then
        fail "clipboard ($(clipboard | wc -c) bytes): $(clipboard | head -c 120 | od -c | head -n 4)"
    fi
    closes_without_asking
}

# The cursor shown at the pointer, placed over the middle of the window.
cursor_over_window() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
    sleep 0.2
    "$cursor_image"
}

# A failed read. The field first takes two texts with F8, so that its
# history holds both; then hostile-owner with ARGS takes the clipboard and
# KEY reads it. The box says REASON: where the owner falls silent, after
# 10 s of silence and not before, with the busy cursor shown meanwhile;
# otherwise at once. Then everything is as before: KEPT (a command) checks
# that the clipboard is still the owner's; closing asks, and Esc keeps the
# program; F7 gives back the second text and takes the clipboard, which
# ends the owner; Ctrl+Z brings back the second text as it was taken, and a
# second Ctrl+Z the first text, each of which F7 gives back; and closing
# asks nothing.
fails_and_keeps() { # KEY REASON KEPT ARGS...
    local command=$1 reason=$2 kept=$3
    shift 3
    own_clipboard "$work/koi.txt"
    start_program
    key "$window" F8
    sleep 0.5
    own_clipboard "$work/koi2.txt"
    key "$window" F8
    sleep 0.5
    hostile_owner "$@"
    local idle box seconds
    idle=$(cursor_over_window)
    pressed=$(date +%s%N)
    key "$window" "$command"
    if [[ $reason == "$reason_silent" ]]; then
        sleep 2
        [[ $(cursor_over_window) != "$idle" ]] || fail "no busy cursor while the owner is silent"
    fi
    box=$(box Information 20)
    seconds=$(seconds_since "$pressed")
    if [[ -z $box ]]; then
        fail "no information box within 20 s"
        return
    fi
    echo "    the box after $seconds s"
    if [[ $reason == "$reason_silent" ]]; then
        awk "BEGIN { exit !($seconds >= 10) }" || fail "gave up after $seconds s, before 10 s of silence"
    else
        awk "BEGIN { exit !($seconds < 5) }" || fail "the box took $seconds s"
    fi
    local text
    text=$(box_text "$box")
    [[ $text == "Не удалось прочитать текст из буфера обмена"$'\n'"$reason" ]] || fail "the box says: $text"
    answer_box Information Return
    eval "$kept" || fail "the clipboard is no longer the other program's"
    "$closer" "$window"
    answer_box Confirm Escape
    kill -0 "$app" 2>/dev/null || fail "the program ended on Esc"
    key "$window" F7
    until_ok 10 clipboard_is "$work/russian2.txt" || fail "the field after the failed read: $(clipboard | od -c | head -n 3)"
    until_ok 10 owner_gone || fail "hostile-owner kept running after F7 took the clipboard"
    key "$window" ctrl+z
    key "$window" F7
    until_ok 10 clipboard_is "$work/koi2.txt" || fail "Ctrl+Z after the failed read: $(clipboard | od -c | head -n 3)"
    key "$window" ctrl+z
    key "$window" F7
    until_ok 10 clipboard_is "$work/russian.txt" || fail "two Ctrl+Z after the failed read: $(clipboard | od -c | head -n 3)"
    closes_without_asking
}

# Whether the clipboard still serves the file FILE as TYPE (whole, from
# the same owner).
serves() { # TYPE FILE
    kill -0 "$owner" 2>/dev/null && cmp -s <(clipboard_as "$1") "$2"
}

begin "the owner refuses the text it offers"
fails_and_keeps F5 "$reason_refused" 'kill -0 $owner && targets | grep -qx UTF8_STRING' -r -f "$work/koi.txt"
end

# An empty text is a property of length zero; no property at all is no
# text given.
begin "the owner answers that it gave the text, and gave none"
fails_and_keeps F5 "$reason_refused" 'kill -0 $owner && targets | grep -qx UTF8_STRING' -e -f "$work/koi.txt"
end

# The first transfer stalls after 20 chunks; the owner then waits, and
# later transfers it sends whole, so that the clipboard can be checked.
head -c $((40 << 20)) /dev/zero | tr '\0' 'x' >"$work/40mib.txt"
begin "an INCR transfer of 40 MiB stalls after 20 chunks"
fails_and_keeps F5 "$reason_silent" "serves UTF8_STRING $work/40mib.txt" -i 65536 -s 20 -f "$work/40mib.txt"
end

begin "an owner that never answers which targets it holds"
fails_and_keeps F8 "$reason_silent" "serves UTF8_STRING $work/koi.txt" -n -f "$work/koi.txt"
end

# The owner goes away in the middle of an INCR transfer (its time is up
# after 3 s): found at once, not after the silence limit.
begin "the owner exits in the middle of an INCR transfer"
fails_and_keeps F5 "$reason_gone" "owner_gone" -i 65536 -s 20 -f "$work/40mib.txt" -l 3
end

# The owner stalls after two chunks, and then sends a SelectionNotify that
# answers nothing every 3 s: no progress, so the read still fails after
# 10 s.
begin "a stalled INCR transfer with a fake answer every 3 s"
fails_and_keeps F8 "$reason_silent" "serves UTF8_STRING $work/koi.txt" -i 16 -s 2 -N 3 -f "$work/koi.txt"
end

begin "a list of 4 M targets"
fails_and_keeps F5 "$reason_refused" 'kill -0 $owner' -T 4194304 -f "$work/koi.txt"
end

# Half-way through, the owner takes the clipboard anew and goes on with
# another text: the two halves are no text any owner offered.
head -c $((8 << 20)) /dev/zero | tr '\0' 'x' >"$work/8mib-x.txt"
head -c $((8 << 20)) /dev/zero | tr '\0' 'y' >"$work/8mib-y.txt"
begin "the owner takes the clipboard anew in the middle of an INCR transfer"
fails_and_keeps F8 "$reason_gone" 'kill -0 $owner' -i 65536 -R 64 -a "text/plain:$work/8mib-y.txt" -f "$work/8mib-x.txt"
end

# Reads that succeed however long the whole takes, as long as the owner
# keeps answering.

begin "an owner that answers after 7.5 s, both the targets and the text"
f5_gives "$work/russian.txt" 30 -d 7.5 -f "$work/koi.txt"
end

begin "an INCR transfer whose chunks come 3 s apart, 18 s in all"
f5_gives "$work/russian.txt" 40 -d 3 -i 32 -f "$work/koi.txt"
end

# 6.8 MB of text in whole lines.
line='Съешь же этих мягких французских булок, да выпей чаю.'
yes "$line"$'\r' | head -n $((6800000 / $(printf '%s\r\n' "$line" | wc -c) + 1)) >"$work/big.expected"
as_koi <"$work/big.expected" >"$work/big.txt"
begin "an honest INCR transfer of 6.8 MB in chunks of 256 bytes"
f5_gives "$work/big.expected" 300 -i 256 -f "$work/big.txt"
end

begin "an INCR header that claims 2 147 483 647 bytes, then an honest small text"
f5_gives "$work/russian.txt" 10 -i 16 -c 2147483647 -f "$work/koi.txt"
end

# Text offered in one form only. In the field each is the same KOI8-R text
# seen as Windows-1251, which F5 repairs.
begin "text offered only as text/plain;charset=utf-8"
f5_gives "$work/russian.txt" 10 -t 'text/plain;charset=utf-8' -f "$work/koi.txt"
end

iconv -f UTF-8 -t KOI8-R "$work/koi.txt" >"$work/koi.koi8-r"
begin "text offered only as text/plain;charset=koi8-r, decoded by its charset"
f5_gives "$work/russian.txt" 10 -t 'text/plain;charset=koi8-r' -f "$work/koi.koi8-r"
end

# Cyrillic in COMPOUND_TEXT as Xlib writes it: ISO 8859-5 designated into
# the right half with ESC - L; ASCII, CR and LF stay in the left half.
{ printf '\e-L'; iconv -f UTF-8 -t ISO-8859-5 "$work/koi.txt"; } >"$work/koi.ctext"
begin "text offered only as COMPOUND_TEXT (ISO 8859-5 in GR)"
f5_gives "$work/russian.txt" 10 -t COMPOUND_TEXT -f "$work/koi.ctext"
end

{ printf '\xef\xbb\xbf'; cat "$work/koi.txt"; } >"$work/bom.txt"
{ printf '\xef\xbb\xbf'; cat "$work/russian.txt"; } >"$work/bom.expected"
begin "a text that starts with a byte-order mark keeps it"
f5_gives "$work/bom.expected" 10 -f "$work/bom.txt"
end

# The window read as a screen reader reads it, through AT-SPI.
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
atspi() { /usr/bin/python3 "$(dirname "$0")/atspi-read.py" "$app" "$@"; }
# The labels the window shows, once it is on the accessibility bus.
labels() { local out; for _ in $(seq 50); do out=$(atspi labels) && { echo "$out"; return; }; sleep 0.2; done; }
progress_bytes() { sed -n 's/^Чтение буфера обмена…\\nПолучено: \([0-9]*\) байт$/\1/p' <<<"$1"; }
# The status line among the labels: the one that is not the progress box's.
status_line() { sed '$d' <<<"$1" | grep -v '^Чтение буфера обмена…' | grep -v '^$' | tail -n 1; }
# Waits up to 10 s for the status line to say TEXT.
status_says() { # TEXT
    local now
    for _ in $(seq 20); do
        now=$(status_line "$(labels)")
        [[ $now == "$1" ]] && return 0
        sleep 0.5
    done
    fail "the status line: $now"
}

# A trickle, one byte every 4 s: the window answers all along, its box
# after 2 s shows the bytes so far and then more; HOW (Esc, or the box's
# Cancel) ends the read, and the field, its history, the clipboard and the
# owner are as they were.
for how in Escape Cancel; do
    begin "a byte every 4 s, ended with $how"
    own_clipboard "$work/koi.txt"
    start_program
    labels >/dev/null
    key "$window" F8
    sleep 0.5
    hostile_owner -i 1 -g 4 -f "$work/koi2.txt"
    key "$window" F8
    sleep 1
    no_box "Буфер обмена" || fail "the progress box came before 2 s"
    sleep 2.5
    first=$(labels)
    bytes=$(progress_bytes "$first")
    [[ -n $bytes ]] || fail "no progress box with the bytes: $first"
    awk "BEGIN { exit !($(tail -n 1 <<<"$first") < 1) }" || fail "the window took $(tail -n 1 <<<"$first") s to answer"
    sleep 4.5
    later=$(progress_bytes "$(labels)")
    [[ -n $later && $later -gt ${bytes:-0} ]] || fail "the box did not count on: $bytes, then $later bytes"
    if [[ $how == Escape ]]; then key "$window" Escape; else atspi press "Отмена" || fail "no Cancel button"; fi
    until_ok 5 no_box "Буфер обмена" || fail "the progress box stayed"
    status_says "Чтение буфера обмена прервано — поле и буфер обмена остались как были"
    no_box Information || fail "a box was shown"
    kill -0 "$owner" 2>/dev/null || fail "the owner lost the clipboard"
    key "$window" F7
    until_ok 10 clipboard_is "$work/russian.txt" || fail "the field after the read: $(clipboard | od -c | head -n 3)"
    key "$window" ctrl+z
    key "$window" F7
    until_ok 10 clipboard_is "$work/koi.txt" || fail "Ctrl+Z after the read: $(clipboard | od -c | head -n 3)"
    closes_without_asking
    end
done

# UTF8_STRING bytes that are not UTF-8: F8 takes them with U+FFFD and says
# how many; F5 says so too and leaves the clipboard to the owner, its bytes
# as they were.
printf 'caf\xe9 au lait\r\n' >"$work/cafe.bad"
printf 'caf\xe9 au lait\r\n' >"$work/cafe.latin1"
printf 'café au lait\r\n' >"$work/cafe.txt"
begin "invalid UTF-8 with no other form: the status line says so, F5 leaves the clipboard"
hostile_owner -f "$work/cafe.bad"
start_program
key "$window" F8
status_says 'Байт не в UTF-8 заменено на знак «�»: 1'
key "$window" F5
status_says 'Байт не в UTF-8 заменено на знак «�»: 1 — буфер обмена оставлен как был (F7 вернёт в него текст)'
serves UTF8_STRING "$work/cafe.bad" || fail "the clipboard is no longer the owner's bytes"
closes_after_asking
end

begin "invalid UTF8_STRING beside a valid STRING: the STRING is taken"
hostile_owner -f "$work/cafe.bad" -a "STRING:$work/cafe.latin1"
start_program
key "$window" F8
sleep 0.5
key "$window" F7
until_ok 10 clipboard_is "$work/cafe.txt" || fail "the field: $(clipboard | od -c | head -n 3)"
closes_without_asking
end

e2e_summary clipboard-read
