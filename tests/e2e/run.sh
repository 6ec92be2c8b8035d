#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

printf 'РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°?' >"$work/mojibake.txt"
printf 'Привет, как дела?' >"$work/hello.txt"

case="F6 on UTF-8 read as Windows-1251"; ok=1
own_clipboard "$work/mojibake.txt"
start_program
key "$window" F6
until_ok 10 clipboard_is "$work/hello.txt" || fail "clipboard: $(clipboard)"
closes_without_asking
finish_case

case="F6 on correct text leaves the clipboard alone"; ok=1
own_clipboard "$work/hello.txt"
start_program
key "$window" F6
sleep 0.5
clipboard_is "$work/hello.txt" || fail "clipboard: $(clipboard)"
# The owner still holds it: the program did not take the clipboard over.
kill -0 "$owner" 2>/dev/null || fail "the clipboard's owner lost it"
# The field holds a take that was not put back: closing asks, as after F8.
closes_after_asking
finish_case

printf 'ВНИМАНИЕ! ЛИФТ НЕ РАБОТАЕТ ДО ПОНЕДЕЛЬНИКА' >"$work/capitals.txt"
case="F6 on a correct text in capitals leaves it alone"; ok=1
own_clipboard "$work/capitals.txt"
start_program
key "$window" F6
sleep 0.5
clipboard_is "$work/capitals.txt" || fail "clipboard: $(clipboard)"
kill -0 "$owner" 2>/dev/null || fail "the clipboard's owner lost it"
closes_after_asking
finish_case

printf 'Тема: РЎС‡С‘С‚ РЅР° РѕРїР»Р°С‚Сѓ' >"$work/mixed.txt"
printf 'Тема: Счёт на оплату' >"$work/mixed-repaired.txt"
case="F6 on a line with a correct part and a garbled one repairs the garbled part"; ok=1
own_clipboard "$work/mixed.txt"
start_program
key "$window" F6
until_ok 10 clipboard_is "$work/mixed-repaired.txt" || fail "clipboard: $(clipboard)"
closes_without_asking
finish_case

case="an owner offering only text/plain;charset=utf-8"; ok=1
own_clipboard "$work/koi.txt" 'text/plain;charset=utf-8'
start_program
key "$window" F5
until_ok 10 clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | od -c | head -n 3)"
no_box Information || fail "the program said the clipboard holds no text"
closes_without_asking
finish_case

# What is typed after Tab goes to the mode selector, not into the field;
# Shift+Tab comes back to the field, where Ctrl+Tab types a tab.
typed() { xdotool windowfocus --sync "$window" && xdotool type "$1"; }
case="Tab moves the focus out of the field and back"; ok=1
printf 'abc' >"$work/abc.txt"
own_clipboard "$work/abc.txt"
start_program
key "$window" F8
key "$window" ctrl+End
key "$window" Tab
typed x
key "$window" F7
until_ok 10 clipboard_is "$work/abc.txt" || fail "after Tab: $(clipboard)"
key "$window" shift+Tab
key "$window" ctrl+End # F7 left the whole text selected
typed y
key "$window" ctrl+Tab
key "$window" F7
printf 'abcy\t' >"$work/abcy.txt"
until_ok 10 clipboard_is "$work/abcy.txt" || fail "after Shift+Tab: $(clipboard | od -c | head -n 2)"
closes_without_asking
finish_case

# The README's before/after rows for F6, in both languages, each through the
# program: the garbled text on the clipboard, F6, the repaired text back.
case="the README's F6 rows"; ok=1
readme=$(dirname "$0")/../../README.md
rows=$(sed -n 's/^| F6 | [^|]* | `\(.*\)` | `\(.*\)` |$/\1\t\2/p' "$readme" | sort -u)
[[ $(wc -l <<<"$rows") -ge 3 ]] || fail "the README has too few F6 rows: $rows"
: >"$work/empty.txt"
own_clipboard "$work/empty.txt"
start_program
while IFS=$'\t' read -r garbled repaired; do
    printf '%s' "$garbled" >"$work/garbled.txt"
    printf '%s' "$repaired" >"$work/repaired.txt"
    own_clipboard "$work/garbled.txt"
    key "$window" F6
    until_ok 10 clipboard_is "$work/repaired.txt" || fail "$garbled: $(clipboard)"
done <<<"$rows"
closes_without_asking
finish_case

# The README's rows for the five conversions, in both languages, each
# through the program: the mode chosen with the keys from the field (Tab,
# then arrows over the selector's columns: 0 1 | 2 3 | 4), the text on the
# clipboard, F5, the result back. Also the examples beside the table: Ё
# kept by the code pages, the transliteration's letters.
mode_keys() { # LABEL: the arrow keys from the first mode to it
    case $1 in
    'KOI8-R -> Windows') ;;
    'Windows -> KOI8-R') echo Down ;;
    'Windows -> DOS') echo Right ;;
    'DOS -> Windows') echo Right Down ;;
    'Windows->"Птичий"') echo Right Right ;;
    *) return 1 ;;
    esac
}
f5_in_mode() { # LABEL BEFORE AFTER
    printf '%s' "$2" >"$work/before.txt"
    printf '%s' "$3" >"$work/after.txt"
    own_clipboard "$work/before.txt"
    start_program
    key "$window" Tab
    local k
    for k in $(mode_keys "$1"); do key "$window" "$k"; done
    key "$window" F5
    until_ok 10 clipboard_is "$work/after.txt" || fail "$1 on $2: $(clipboard)"
    closes_without_asking
}
case="the README's rows for the five conversions"; ok=1
rows=$(sed -n 's/^| \([^|]*[^ |]\) | [^|]* | `\([^`]*\)` | `\{1,2\}\([^`].*[^`]\)`\{1,2\} |$/\1\t\2\t\3/p' "$readme" \
    | grep -v '^F6' | sort -u)
[[ $(wc -l <<<"$rows") -eq 5 ]] || fail "the README's conversion rows: $rows"
while IFS=$'\t' read -r label before after; do
    mode_keys "$label" >/dev/null || { fail "no mode for $label"; continue; }
    f5_in_mode "$label" "$before" "$after"
done <<<"$rows"
f5_in_mode 'KOI8-R -> Windows' 'іМЛБ, ЈЦ' 'ілка, Јж'
f5_in_mode 'Windows->"Птичий"' 'Ёлка, ОБЪЯВЛЕНИЕ, Подъезд, Мышь' 'Elka, OB`JaVLENIE, Pod`ezd, Mish'
finish_case

# The README's recipe for the wrong conversion: after F5 in the wrong mode,
# Ctrl+Z brings back the taken text; the right mode, F4 and F7 repair it.
# F8 leaves the original on the clipboard, so choosing the right mode and
# pressing F5 repairs it too. After a take the first Ctrl+Z brings back the
# taken text and the second the field from before the take, wherever the
# focus is.
case="the README's recipe: F5 in the wrong mode, Ctrl+Z, the right mode, F4, F7; F8 then F5; Ctrl+Z twice"; ok=1
printf 'Проверьте дискету в дисководе B:' >"$work/dos.expected"
iconv -f UTF-8 -t CP866 "$work/dos.expected" | iconv -f CP1251 -t UTF-8 >"$work/dos.txt"
printf 'Второй текст,\r\nтоже в DOS.\r\n' | iconv -f UTF-8 -t CP866 | iconv -f CP1251 -t UTF-8 >"$work/dos2.txt"
own_clipboard "$work/dos.txt"
start_program
key "$window" F5
until_ok 10 bash -c "! kill -0 $owner 2>/dev/null" || fail "F5 did not take the clipboard"
key "$window" ctrl+z
key "$window" Tab
key "$window" Right
key "$window" Down
key "$window" F4
key "$window" F7
until_ok 10 clipboard_is "$work/dos.expected" || fail "Ctrl+Z, DOS -> Windows, F4, F7: $(clipboard)"
closes_without_asking

own_clipboard "$work/dos.txt"
start_program
key "$window" F8
sleep 0.5
clipboard_is "$work/dos.txt" || fail "F8 changed the clipboard: $(clipboard)"
key "$window" Tab
key "$window" Right
key "$window" Down
key "$window" F5
until_ok 10 clipboard_is "$work/dos.expected" || fail "F5 in DOS -> Windows: $(clipboard)"
own_clipboard "$work/dos2.txt"
key "$window" F8
key "$window" ctrl+z
key "$window" F7
until_ok 10 bash -c "! kill -0 $owner 2>/dev/null" || fail "F7 did not take the clipboard"
until_ok 10 clipboard_is "$work/dos2.txt" || fail "one Ctrl+Z after F8 left: $(clipboard | head -c 100)"
key "$window" ctrl+z
key "$window" F7
until_ok 10 clipboard_is "$work/dos.expected" || fail "two Ctrl+Z after F8 left: $(clipboard | head -c 100)"
closes_without_asking
finish_case

e2e_summary e2e
