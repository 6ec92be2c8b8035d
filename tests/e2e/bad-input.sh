#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Bad input through the built program, on a virtual X server with xclip as
# the other program: clipboards without text, huge and odd texts, and an
# owner that goes away in the middle of a paste. For each case the program
# neither crashes (it ends with exit code 0) nor hangs (every wait has a
# limit), and gives the result its commands promise: what F5 or F7 puts on
# the clipboard, read back with xclip, or the message box where the
# clipboard offers no text. Each case prints the seconds it took.
#
# Usage: tests/e2e/bad-input.sh PROGRAM WM-DELETE
# (clip-vanish, the owner that goes away, is looked for beside WM-DELETE.)
set -uo pipefail

source "$(dirname "$0")/lib.sh" "$@"
vanish=$(dirname "$closer")/clip-vanish

begin() { case=$1; ok=1; started=$(date +%s%N); }
end() {
    case="$case ($(awk "BEGIN { printf \"%.1f\", ($(date +%s%N) - $started) / 1e9 }") s)"
    finish_case
}

# repeat TEXT BYTES: as many lines of TEXT as make at least BYTES.
repeat() {
    local size
    size=$(printf '%s\n' "$1" | wc -c)
    yes "$1" | head -n $(($2 / size + 1))
}

# As a KOI8-R text looks when read as Windows-1251: what F5 in mode 0
# repairs. The texts leave out Ё and ё, which the code-page maps keep as
# they are.
as_koi() { iconv -f UTF-8 -t KOI8-R | iconv -f CP1251 -t UTF-8; }

# F5 on the clipboard's text FILE: the clipboard ends up holding EXPECTED
# (a file; "none" for a clipboard without text). The program has to take
# the clipboard within SECONDS.
f5_gives() { # FILE EXPECTED [SECONDS]
    own_clipboard "$1"
    start_program
    key "$window" F5
    if ! until_ok "${3:-10}" bash -c "! kill -0 $owner 2>/dev/null"; then
        fail "F5 did not take the clipboard within ${3:-10} s"
    elif [[ $2 == none ]]; then
        targets | grep -q . && fail "the clipboard still offers: $(targets | tr '\n' ' ')"
    else
        clipboard_is "$2" || fail "clipboard: $(clipboard | head -c 120 | od -c | head -n 4)"
    fi
    closes_without_asking "${3:-10}"
}

# The take commands on a clipboard without text: the information box, and
# the field kept. The field holds text that F8 took first; take_away_text
# leaves the clipboard without text, and still_without_text checks it after
# the box; then F7 must give the field's text back.
says_no_text() { # KEY
    own_clipboard "$work/koi.txt"
    start_program
    key "$window" F8
    sleep 0.5
    take_away_text
    key "$window" "$1"
    answer_box Information Return
    still_without_text
    key "$window" F7
    until_ok 10 clipboard_is "$work/russian.txt" || fail "field after the box: $(clipboard | od -c | head -n 3)"
    closes_without_asking
}

printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n' >"$work/russian.txt"
as_koi <"$work/russian.txt" >"$work/koi.txt"
printf '\x89PNG\r\n\x1a\n' >"$work/picture.png"

begin "no clipboard owner: the box, the field kept"
no_owner() { ! xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1; }
take_away_text() {
    kill "$owner"
    until_ok 5 no_owner || fail "the clipboard kept an owner"
}
still_without_text() { no_owner || fail "the clipboard has an owner: $(targets | tr '\n' ' ')"; }
says_no_text F5
end

begin "only a picture: the box, the field kept, the picture stays"
take_away_text() { own_clipboard "$work/picture.png" image/png; }
still_without_text() { [[ $(targets | grep -vx TARGETS) == image/png ]] || fail "the clipboard offers: $(targets | tr '\n' ' ')"; }
says_no_text F8
end

: >"$work/empty.txt"
begin "an empty text: the field empty, the clipboard emptied"
f5_gives "$work/empty.txt" none
end

{ as_koi <<<'Щука'; printf '\xff \xc3( \xd0'; } >"$work/bad-utf8.txt"
printf 'Щука\n\xef\xbf\xbd \xef\xbf\xbd( \xef\xbf\xbd' >"$work/bad-utf8.expected"
# Such a text is not the owner's once read: F5 leaves the clipboard to the
# owner with its bytes, and F7 puts the field's text back when asked.
begin "invalid UTF-8 arrives as U+FFFD, one for each bad byte, and F5 leaves the owner its bytes"
own_clipboard "$work/bad-utf8.txt"
start_program
key "$window" F5
sleep 1
kill -0 "$owner" 2>/dev/null && clipboard_is "$work/bad-utf8.txt" || fail "F5 took the clipboard from its owner"
key "$window" F7
until_ok 10 clipboard_is "$work/bad-utf8.expected" || fail "clipboard after F7: $(clipboard | head -c 120 | od -c | head -n 4)"
closes_without_asking
end

# A text on the X clipboard may end with a NUL that terminates it, as C
# strings and Windows clipboard texts do: the toolkit takes one NUL at the
# very end for that, and keeps every other.
{ as_koi <<<'жук'; printf '\0a\0b\0\0'; } >"$work/nul.txt"
printf 'жук\n\0a\0b\0' >"$work/nul.expected"
begin "NUL bytes inside are kept; one NUL at the very end is the terminator"
f5_gives "$work/nul.txt" "$work/nul.expected"
end

printf 'строка\rдругая\r' >"$work/cr.expected"
as_koi <"$work/cr.expected" >"$work/cr.txt"
begin "a lone CR comes back as it came"
f5_gives "$work/cr.txt" "$work/cr.expected"
end

printf '\r\n\n\r\r\n\n' >"$work/breaks.txt"
begin "a text of line breaks only comes back as it came"
f5_gives "$work/breaks.txt" "$work/breaks.txt"
end

printf '😀 \u200fабв\u202e שלום \u202c👍🏽 ель\u200e\r\n' >"$work/marks.expected"
# Only the Russian letters go through KOI8-R; the rest stays as it is.
sed 's/абв/'"$(printf 'абв' | as_koi)"'/; s/ель/'"$(printf 'ель' | as_koi)"'/' "$work/marks.expected" >"$work/marks.txt"
begin "emoji and right-to-left marks are kept in place"
f5_gives "$work/marks.txt" "$work/marks.expected"
end

repeat 'Съешь же этих мягких французских булок, да выпей чаю. ' $((1 << 20)) | tr -d '\n' >"$work/long-line.expected"
as_koi <"$work/long-line.expected" >"$work/long-line.txt"
begin "a line of 1 MiB"
f5_gives "$work/long-line.txt" "$work/long-line.expected" 60
end

yes $'ая\r' | head -n 1000000 >"$work/lines.expected"
as_koi <"$work/lines.expected" >"$work/lines.txt"
begin "a million short lines"
f5_gives "$work/lines.txt" "$work/lines.expected" 300
end

repeat $'Съешь же этих мягких французских булок, да выпей чаю.\r' $((100 << 20)) >"$work/huge.expected"
as_koi <"$work/huge.expected" >"$work/huge.txt"
begin "a text of 100 MiB"
f5_gives "$work/huge.txt" "$work/huge.expected" 900
end
rm -f "$work"/huge.*

# The clipboard's owner answers the test for text and is gone before the
# paste: the text it offered never arrives. That is a failed read, not an
# empty text: the message box, and the field keeps what F8 took first, so
# F7 gives that back.
vanishing_owner() { # targets|data
    own_clipboard "$work/koi.txt"
    start_program
    key "$window" F8
    sleep 0.5
    "$vanish" "$1" >"$work/vanish.out" 2>&1 &
    pids+=($!)
    until_ok 5 grep -qx owner "$work/vanish.out" || fail "clip-vanish did not take the clipboard"
    key "$window" F8
    answer_box Information Return
    own_clipboard "$work/koi.txt"
    key "$window" F7
    until_ok 15 bash -c "! kill -0 $owner 2>/dev/null" || fail "F7 did not take the clipboard"
    until_ok 10 clipboard_is "$work/russian.txt" || fail "field after the failed read: $(clipboard | od -c | head -n 3)"
    closes_without_asking
}

begin "the owner exits after answering TARGETS"
vanishing_owner targets
end

begin "the owner exits when asked for the text"
vanishing_owner data
end

e2e_summary bad-input
