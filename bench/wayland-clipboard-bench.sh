#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# F5 through the Wayland clipboard under weston, beside the Wayland relay
# measured in the same run on the same text: wl-paste | wl-copy, then a
# paste, the two transfers that F5 makes without the conversion. wl-copy
# owns Russian text garbled as KOI8-R read as Windows-1251; F5 is timed from
# the key until another program has pasted the repaired text, which is
# checked byte for byte. During the F5 on the largest text the window is
# asked over AT-SPI, again and again, for its first child: the longest wait
# for an answer is the window's longest unanswered stretch.
#
# Usage: bench/wayland-clipboard-bench.sh [--sizes 1,64] [--runs 3] PROGRAM
set -uo pipefail

sizes=1,64
runs=3
while [[ $# -gt 1 ]]; do
    case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
    esac
done
if [[ -z ${GLYPHMILL_SESSION:-} ]]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR GLYPHMILL_SESSION=$XDG_RUNTIME_DIR
    exec dbus-run-session -- bash "$0" --sizes "$sizes" --runs "$runs" "$@"
fi
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")/../tests/wayland

fail() { echo "FAIL: $*"; exit 1; }
source "$here/lib.sh"
source "$here/../support/read-cases.sh"
trap 'cleanup; rm -rf "$GLYPHMILL_SESSION"' EXIT
start_weston
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 ||
    fail "no accessibility bus"

now() { date +%s%N; }
ms_since() { echo $((($(now) - $1) / 1000000)); }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
set_selections() { grep -c "client $window_client rq wl_data_device@[0-9]*\.set_selection(" "$work/weston.log"; }

sample_texts "$work" $'\n'
start_program "$program" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

IFS=, read -r -a size_list <<<"$sizes"
largest=${size_list[-1]}
printf '%8s %12s %12s %8s\n' MiB "relay ms" "F5 ms" ratio
for mib in "${size_list[@]}"; do
    lines=$((mib * 1048576 / $(stat -c %s "$work/russian2.txt")))
    awk -v n="$lines" '{ line = $0 } END { for (i = 0; i < n; ++i) print line }' "$work/russian2.txt" >"$work/text.txt"
    as_koi <"$work/text.txt" >"$work/garbled.txt"
    relays=() f5s=()
    for _ in $(seq "$runs"); do
        wl-copy --type 'text/plain;charset=utf-8' <"$work/garbled.txt"
        until_ok 10 has_keyboard "$window_client" || fail "the keyboard did not come back"
        t0=$(now)
        wl-paste --no-newline | wl-copy --type 'text/plain;charset=utf-8'
        wl-paste --no-newline >"$work/pasted.txt"
        relays+=("$(ms_since "$t0")")
        cmp -s "$work/pasted.txt" "$work/garbled.txt" || fail "the relay pasted another text"

        wl-copy --type 'text/plain;charset=utf-8' <"$work/garbled.txt"
        until_ok 10 has_keyboard "$window_client" || fail "the keyboard did not come back"
        before=$(set_selections)
        t0=$(now)
        key F5
        longest=0
        while (($(set_selections) == before)); do
            if ((mib == largest)); then
                t1=$(now)
                /usr/bin/python3 "$here/atspi-read.py" "$app" ping >/dev/null 2>&1
                ms=$(ms_since "$t1")
                ((ms > longest)) && longest=$ms
            fi
            sleep 0.02
        done
        wl-paste --no-newline >"$work/pasted.txt"
        f5s+=("$(ms_since "$t0")")
        cmp -s "$work/pasted.txt" "$work/text.txt" || fail "F5 pasted another text"
        ((mib == largest)) && unanswered+=("$longest")
    done
    relay=$(printf '%s\n' "${relays[@]}" | median)
    f5=$(printf '%s\n' "${f5s[@]}" | median)
    printf '%8s %12s %12s %8s\n' "$mib" "$relay" "$f5" "$(awk "BEGIN { printf \"%.2f\", $f5 / $relay }")"
done
echo "the window's longest unanswered stretch during F5 on $largest MiB (median of $runs): $(printf '%s\n' "${unanswered[@]}" | median) ms"
