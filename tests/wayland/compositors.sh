#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program and glyphmill-recode under the compositors of the two main
# desktops, GNOME's mutter and KDE's KWin, and under sway, each started
# headless, and under weston. On each: the window's F5 on
# KOI8-R text read as Windows-1251, and glyphmill-recode --clipboard
# repairing the clipboard and leaving a picture alone; then a clipboard
# owner of the test's own serves its text late (repaired), exits half-way
# through it (never a shorter text put back: status 4 with the reason) and
# trickles it for longer than --timeout (status 4, the owner's text left on
# the clipboard). The tool reads and serves through data control on KWin
# and sway, where its server also gives its text to one reader while
# another takes nothing, and through wl-paste and wl-copy on mutter and
# weston, which offer none. A compositor that cannot start fails the test.
#
# Usage: tests/wayland/compositors.sh PROGRAM TOOL SLOW-OWNER
# GLYPHMILL_COMPOSITORS="kwin sway" runs those only.
set -uo pipefail

if [[ -z ${GLYPHMILL_COMPOSITORS_BUS:-} ]]; then
    # One session bus for each compositor: its own services, the AT-SPI bus
    # and the program all meet on it.
    failed=0
    for compositor in ${GLYPHMILL_COMPOSITORS:-mutter kwin sway weston}; do
        GLYPHMILL_COMPOSITORS_BUS=1 GLYPHMILL_COMPOSITORS=$compositor \
            dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2) || failed=1
    done
    exit "$failed"
fi

here=$(dirname "$(realpath "$0")")
program=$(realpath "$1")
tool=$(realpath "$2")
owner=$(realpath "$3")
work=$(mktemp -d)
source "$here/compositors-lib.sh"
TakeRecodeReturn='Взять, перекодировать, вернуть'
failed=0
app=
cleanup() {
    [[ -n $app ]] && kill "$app" 2>/dev/null
    stop_compositor
    [[ -n ${atspi:-} ]] && kill "$atspi" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
atspi=$!

fail() {
    echo "FAIL: $compositor: $*"
    failed=1
}
ok() { echo "ok: $compositor: $*"; }

printf 'Съешь же этих мягких французских булок,\r\nда выпей чаю.\r\n' >"$work/russian.txt"
iconv -f UTF-8 -t KOI8-R "$work/russian.txt" | iconv -f CP1251 -t UTF-8 >"$work/koi.txt"
# A text of 1 MiB in lines, for the owner that stops half-way.
for _ in $(seq 16384); do cat "$work/koi.txt"; done >"$work/big.txt"

clipboard_is() { wl-paste --no-newline 2>/dev/null | cmp -s - "$1"; }
copy() { wl-copy --type 'text/plain;charset=utf-8' <"$1" 2>>"$work/wl-copy.log" && until_ok 5 clipboard_is "$1"; }

window_f5() {
    copy "$work/koi.txt" || { fail "wl-copy did not take the clipboard: $(cat "$work/wl-copy.log")"; return; }
    env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$program" >"$work/program.log" 2>&1 &
    app=$!
    shown() { /usr/bin/python3 "$here/../e2e/atspi-tree.py" "$app" 2>/dev/null | grep -q '^frame'; }
    if ! until_ok 30 shown; then
        fail "the window never showed: $(cat "$work/program.log")"
    else
        # The window takes the keyboard a moment after it shows: a key that
        # came too early left the clipboard as it was, and is pressed again.
        for _ in 1 2 3 4 5; do
            press F5
            until_ok 3 clipboard_is "$work/russian.txt" && break
            clipboard_is "$work/koi.txt" || break
        done
        if clipboard_is "$work/russian.txt"; then
            ok "F5 on KOI8-R text with CR LF breaks"
        else
            fail "clipboard after F5: $(wl-paste --no-newline 2>&1 | head -c 200)"
        fi
    fi
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    app=
}

# run_tool ARGS...: the tool's status in $status, its words in $said.
run_tool() {
    timeout 90 "$tool" --clipboard --no-notify "$@" >"$work/tool.log" 2>&1
    status=$?
    said=$(cat "$work/tool.log")
}

tool_cases() {
    copy "$work/koi.txt" || { fail "wl-copy did not take the clipboard"; return; }
    run_tool
    if ((status == 0)) && until_ok 5 clipboard_is "$work/russian.txt"; then
        ok "glyphmill-recode --clipboard repairs the text"
    else
        fail "glyphmill-recode --clipboard: status $status, $said; clipboard $(wl-paste --no-newline 2>&1 | head -c 200)"
    fi

    printf '\x89PNG\r\n\x1a\n' | wl-copy --type image/png 2>>"$work/wl-copy.log"
    until_ok 5 bash -c 'wl-paste --list-types 2>/dev/null | grep -qx image/png'
    run_tool
    if ((status == 3)) && [[ $said == 'glyphmill-recode: clipboard: holds no text; left as it is' ]] &&
        [[ $(wl-paste --list-types 2>/dev/null) == image/png ]]; then
        ok "glyphmill-recode --clipboard leaves a picture alone"
    else
        fail "glyphmill-recode on a picture: status $status, $said; clipboard offers $(wl-paste --list-types 2>&1)"
    fi
}

# --selection primary, where the compositor carries the primary selection:
# the selected text repaired onto the clipboard.
# KWin 5.27 offers it (data control version 2 and the primary-selection
# protocol), but wl-copy says it does not, and so cannot set it there.
primary_case() {
    if ! wl-copy --primary --type 'text/plain;charset=utf-8' <"$work/koi.txt" 2>"$work/wl-copy-primary.log"; then
        if grep -q 'support primary selection' "$work/wl-copy-primary.log"; then
            echo "note: $compositor: --selection primary is not tried: wl-copy cannot set the primary selection here"
        else
            fail "wl-copy --primary: $(cat "$work/wl-copy-primary.log")"
        fi
        return
    fi
    until_ok 5 bash -c "wl-paste --primary --no-newline 2>/dev/null | cmp -s - '$work/koi.txt'" ||
        { fail "wl-copy --primary did not take the primary selection"; return; }
    "$tool" --selection primary --no-notify >"$work/tool.log" 2>&1
    status=$?
    if ((status == 0)) && until_ok 5 clipboard_is "$work/russian.txt"; then
        ok "glyphmill-recode --selection primary repairs the selected text onto the clipboard"
    else
        fail "glyphmill-recode --selection primary: status $status, $(cat "$work/tool.log")"
    fi
}

# start_owner MODE...: the test's owner holds the clipboard. mutter and
# weston read every new selection themselves as it is set, to keep it once
# its owner is gone: the owner gives them the whole text, and its modes to
# the tool.
start_owner() {
    local first=0
    [[ $compositor == mutter || $compositor == weston ]] && first=1
    "$owner" -n "$first" "$@" >"$work/owner.out" 2>&1 &
    owner_pid=$!
    until_ok 5 grep -q owned "$work/owner.out"
}
stop_owner() { kill "$owner_pid" 2>/dev/null; wait "$owner_pid" 2>/dev/null; }

owner_cases() {
    start_owner late 2 "$work/koi.txt" || { fail "the test's owner: $(cat "$work/owner.out")"; return; }
    run_tool
    if ((status == 0)) && until_ok 5 clipboard_is "$work/russian.txt"; then
        ok "glyphmill-recode --clipboard waits for an owner that answers after 2 s"
    else
        fail "owner answering after 2 s: status $status, $said"
    fi
    stop_owner

    # mutter keeps what it passed on of an owner that died, in the same
    # form, and offers it as the clipboard: no client without data control
    # can tell it from the whole text.
    if [[ $compositor == mutter ]]; then
        echo "note: mutter: an owner that exits half-way is not tried: without data control it cannot be told"
    else
        start_owner half "$work/big.txt" || { fail "the test's owner: $(cat "$work/owner.out")"; return; }
        run_tool
        # With its owner gone the clipboard is empty; KWin then tells wl-paste
        # nothing at all, and wl-paste waits on.
        timeout 3 wl-paste --no-newline >"$work/after.txt" 2>/dev/null
        if ((status == 4)) && [[ $said == "glyphmill-recode: clipboard: the clipboard's owner went away during the transfer; left as it is" ]] &&
            ! grep -q 'Съешь' "$work/after.txt"; then
            ok "glyphmill-recode --clipboard puts nothing back when the owner exits half-way"
        else
            fail "owner exiting half-way: status $status, $said; clipboard $(head -c 200 "$work/after.txt")"
        fi
        stop_owner

    fi

    start_owner trickle "$work/koi.txt" || { fail "the test's owner: $(cat "$work/owner.out")"; return; }
    local started=$SECONDS
    run_tool --timeout 3
    local took=$((SECONDS - started))
    if ((status == 4 && took <= 6)) && [[ $said == "glyphmill-recode: clipboard: the clipboard's owner took too long to send the text; left as it is" ]] &&
        [[ $(wl-paste --list-types 2>/dev/null) == 'text/plain;charset=utf-8' ]]; then
        ok "glyphmill-recode --clipboard --timeout 3 gives up on an owner that never ends, in ${took} s"
    else
        fail "owner slower than --timeout 3: status $status after ${took} s, $said"
    fi
    stop_owner
}

# The tool's own server of the repaired text, where it serves it through
# data control: a reader that takes nothing holds no other reader up.
server_cases() {
    copy "$work/big.txt" || { fail "wl-copy did not take the clipboard"; return; }
    run_tool
    ((status == 0)) || { fail "glyphmill-recode --clipboard on 1 MiB: status $status, $said"; return; }
    wl-paste --no-newline | sleep 20 &
    local stalled=$!
    sleep 0.5
    iconv -f UTF-8 -t CP1251 "$work/big.txt" | iconv -f KOI8-R -t UTF-8 >"$work/big-russian.txt"
    if timeout 5 wl-paste --no-newline >"$work/served.txt" && cmp -s "$work/served.txt" "$work/big-russian.txt"; then
        ok "the tool's server gives 1 MiB to a reader while another takes nothing"
    else
        fail "the tool's server beside a stalled reader gave $(wc -c <"$work/served.txt") bytes"
    fi
    kill "$stalled" 2>/dev/null
    wait "$stalled" 2>/dev/null
}

for compositor in ${GLYPHMILL_COMPOSITORS:-mutter kwin sway weston}; do
    if ! "start_$compositor"; then
        fail "$why"
        stop_compositor
        continue
    fi
    window_f5
    tool_cases
    owner_cases
    case $compositor in
    kwin | sway)
        server_cases
        primary_case
        ;;
    esac
    stop_compositor
done
exit "$failed"
