#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader finds in the window, read through AT-SPI on a session
# bus of its own: the modes named in words, the field and the help button
# with names and tooltips.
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
    timeout 15 xdotool search --all --sync --onlyvisible --pid "$app" --name 'Clipboard' >/dev/null
    for _ in $(seq 50); do
        /usr/bin/python3 "$here/atspi-tree.py" "$app" >"$work/tree.txt" 2>"$work/tree.err" && break
        sleep 0.2
    done
    kill "$app" "$bus" 2>/dev/null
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
# The field and the help button: a name and a tooltip (the description) each.
for role in text 'push button'; do
    line=$(awk -F'\t' -v role="$role" '$1 == role && $2 != "" && $3 != ""' <<<"$tree")
    [[ -n $line ]] || fail "no $role with a name and a tooltip: $(grep -- "^$role" <<<"$tree")"
done
finish_case

e2e_summary accessibility
