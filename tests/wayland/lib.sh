# SPDX-License-Identifier: MIT
# The start-up shared by the tests of the program as a Wayland client:
# weston on a virtual X server, and the program on weston.
#
# Debian 12's weston (10.0) offers no seat in its headless backend: wl-copy
# and wl-paste stop there with "Missing a seat", and without a seat there is
# neither a clipboard nor a keyboard; nor does it offer the virtual-keyboard
# protocol that wtype needs ("Compositor does not support the virtual
# keyboard protocol"). So weston runs with its X11 backend on a virtual X
# server: its seat's keyboard is the X server's, and keys sent to weston's
# window with xdotool reach the focused Wayland client as wl_keyboard events.
# Weston runs without Xwayland, and the program without DISPLAY: the program
# and the other clients meet on the Wayland clipboard only. Weston's protocol
# log shows when the program's window has the keyboard and when it sets the
# clipboard.
#
# Sourced by a test script, which defines fail MESSAGE... (weston_log helps
# it say what weston saw). It sets $work (a temporary folder, removed at
# exit) and the array pids (killed at exit). start_weston then starts Xvfb
# on the first free display among WAYLAND_TEST_DISPLAYS ("FIRST LAST",
# 151 to 210 unless set) and weston on it, and exports XDG_RUNTIME_DIR and
# WAYLAND_DISPLAY; start_program PROGRAM starts the program there and waits
# until its window is active, setting $app and $window_client.

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# until_ok SECONDS CMD...: runs CMD every 0.1 s until it succeeds or time is up.
until_ok() {
    local limit=$(($1 * 10)); shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}

weston_log() { grep -v '\[proto\]' "$work/weston.log" | tail -n 15; }

start_weston() {
    local range
    read -r -a range <<<"${WAYLAND_TEST_DISPLAYS:-151 210}"
    display=
    for n in $(seq "${range[0]}" "${range[1]}"); do
        if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=:$n; break; fi
    done
    [[ -n $display ]] || fail "no free X display among ${range[*]}"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    until_ok 10 env DISPLAY="$display" xdpyinfo >/dev/null 2>&1 || fail "Xvfb $display did not start"

    mkdir -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=gm-wl-test
    DISPLAY=$display weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
        --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config \
        --logger-scopes=log,proto --log="$work/weston.log" >/dev/null 2>&1 &
    pids+=($!)
    until_ok 10 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"
    compositor=$(DISPLAY=$display timeout 10 xdotool search --sync --class '^Weston Compositor$' | head -n 1)
    [[ -n $compositor ]] || fail "no weston window on $display"
    # Focus weston's window now, before any client: a later change of X focus
    # makes weston take the keyboard from the focused client.
    DISPLAY=$display xdotool windowfocus --sync "$compositor" || fail "cannot focus weston's window"
}

# The weston client whose toplevel carries the main window's caption.
client() {
    sed -n 's/.*\[proto\] client \(0x[0-9a-f]*\) rq xdg_toplevel@[0-9]*\.set_title("Перекодировка текста в Clipboard").*/\1/p' \
        "$work/weston.log" | head -n 1
}
has_keyboard() { # the last keyboard event sent to the client is enter, not leave
    grep -E "client $1 ev wl_keyboard@[0-9]+\.(enter|leave)\(" "$work/weston.log" | tail -n 1 | grep -q '\.enter('
}
has_window() { [[ -n $(client) ]]; }

# Sends keys to the focused Wayland client.
key() { DISPLAY=$display xdotool key "$@"; }

# The program as it starts in a Wayland session: no X display to fall back on.
start_program() { # PROGRAM [ENV=VALUE...]
    local program=$1; shift
    env -u DISPLAY -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland "$@" "$program" >"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    until_ok 15 has_window || fail "no main window on the compositor"
    window_client=$(client)
    until_ok 10 has_keyboard "$window_client" || fail "the main window never got the keyboard"
    # Qt makes the window active, and so lets its shortcut keys act, a moment
    # after the keyboard enters it; the sign that it has done so is the focused
    # text field asking the compositor for text input.
    field_active() { grep -q "client $window_client rq zwp_text_input_v1@[0-9]*\.activate(" "$work/weston.log"; }
    until_ok 10 field_active || fail "the main window never became active"
}
