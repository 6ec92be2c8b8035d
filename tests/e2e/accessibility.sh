#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader finds in the window, read through AT-SPI on a session
# bus of its own: the modes named in words, the field and the help button
# with names and descriptions; then what it hears while the user types into the
# field and deletes.
#
# Usage: tests/e2e/accessibility.sh PROGRAM WM-DELETE
set -uo pipefail

source "$(dirname "$0")/lib.sh" "$@"
here=$(cd "$(dirname "$0")" && pwd)

# Runs inside the session bus: the accessibility bus, the program, the tree.
read_tree() {
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    local bus=$!
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/program.log" 2>&1 &
    local app=$!
    local window
    window=$(timeout 15 xdotool search --all --sync --onlyvisible --pid "$app" --name 'Clipboard' | head -n 1)
    for _ in $(seq 50); do
        /usr/bin/python3 "$here/atspi-tree.py" "$app" >"$work/tree.txt" 2>"$work/tree.err" && break
        sleep 0.2
    done
    # The field has the focus at start: two letters, a line break, a letter,
    # then Backspace and Left.
    xdotool windowfocus --sync "$window"
    /usr/bin/python3 "$here/atspi-events.py" "$app" a b Return c BackSpace Left >"$work/events.txt" 2>"$work/events.err"
    # The typed text is unclaimed: a polite close would ask about it.
    kill -KILL "$app" 2>/dev/null
    kill "$bus" 2>/dev/null
    wait "$app" 2>/dev/null
}
export -f read_tree
export program work here

case="the accessibility tree"; ok=1
dbus-run-session -- bash -c read_tree 2>/dev/null
tree=$(cat "$work/tree.txt")
[[ -n $tree ]] || fail "no tree: $(cat "$work/tree.err")"
modes=$(awk -F'\t' '$1 == "radio button" { print $2 }' <<<"$tree")
expected='из KOI8-R в Windows
из Windows в KOI8-R
из Windows в DOS
из DOS в Windows
из Windows в «Птичий»'
[[ $modes == "$expected" ]] || fail "modes: $modes"
grep -q -- '->' <<<"$modes" && fail "a mode's name reads as an arrow"
# The field and the help button: a name and a description each.
for role in text 'push button'; do
    line=$(awk -F'\t' -v role="$role" '$1 == role && $2 != "" && $3 != ""' <<<"$tree")
    [[ -n $line ]] || fail "no $role with a name and a description: $(grep -- "^$role" <<<"$tree")"
done
finish_case

# Each edit is heard with its offset and text (a break counts as one
# character), each caret move with its offset, and the accessible text is
# the field's.
case="what a screen reader hears of typing"; ok=1
events=$(cat "$work/events.txt")
[[ -n $events ]] || fail "nothing heard: $(cat "$work/events.err")"
expected_edits=$(printf 'insert\t0\ta\ninsert\t1\tb\ninsert\t2\t\\n\ninsert\t3\tc\ndelete\t3\tc')
edits=$(grep -E '^(insert|delete)' <<<"$events")
[[ $edits == "$expected_edits" ]] || fail "edits heard: $(cat -A <<<"$edits")"
carets=$(awk -F'\t' '$1 == "caret" { print $2 }' <<<"$events" | uniq | tr '\n' ' ')
[[ $carets == "1 2 3 4 3 2 " ]] || fail "caret moves heard: $carets"
[[ $(tail -n 1 <<<"$events") == "$(printf 'text\tab\\n')" ]] || fail "the accessible text: $(tail -n 1 <<<"$events")"
finish_case

e2e_summary accessibility
