# SPDX-License-Identifier: MIT
# Headless Wayland compositors for the tests, each with its own runtime
# folder and socket, and a way to send a key to the focused window. Sourced
# by compositors.sh, inside a session bus of its own (mutter's
# remote-desktop session and KWin's are on it, and so is the AT-SPI bus).
#
# start_COMPOSITOR sets XDG_RUNTIME_DIR and WAYLAND_DISPLAY for it and
# defines press KEY (an X keysym name: F5), or returns 1 with a reason in
# $why. stop_compositor ends what the last start began. $work is the
# caller's scratch folder; the caller's EXIT trap calls stop_compositor.
# Each compositor runs in a process group of its own, ended as a whole.

started=()

# until_ok SECONDS CMD...: runs CMD every 0.1 s until it succeeds or time is up.
until_ok() {
    local limit=$(($1 * 10)); shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}

new_runtime() {
    XDG_RUNTIME_DIR=$work/$1-runtime
    rm -rf "$XDG_RUNTIME_DIR"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
}

stop_compositor() {
    local p
    for p in "${started[@]}"; do kill -- "-$p" 2>/dev/null; done
    for p in "${started[@]}"; do wait "$p" 2>/dev/null; done
    started=()
    exec 7>&- 2>/dev/null
}

# GNOME's mutter. Its seat has no keyboard until a remote-desktop session
# sends a key: wl-copy and wl-paste say "This seat has no keyboard" until
# then. The session's helper takes keysyms on a pipe.
start_mutter() {
    new_runtime mutter
    export WAYLAND_DISPLAY=gm-dc-mutter
    setsid mutter --headless --wayland --no-x11 --wayland-display "$WAYLAND_DISPLAY" --virtual-monitor 1280x1024 \
        >"$work/mutter.log" 2>&1 &
    started+=($!)
    if ! until_ok 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"; then
        why="mutter did not start: $(tail -n 5 "$work/mutter.log")"
        return 1
    fi
    rm -f "$work/keys.fifo"
    mkfifo "$work/keys.fifo"
    setsid /usr/bin/python3 "$here/mutter-keys.py" <"$work/keys.fifo" >"$work/keys.out" 2>&1 &
    started+=($!)
    exec 7>"$work/keys.fifo"
    press() {
        local sent before
        before=$(grep -c sent "$work/keys.out")
        case $1 in
        F5) echo 0xffc2 >&7 ;;
        Shift) echo 0xffe1 >&7 ;;
        esac
        sent() { (($(grep -c sent "$work/keys.out") > before)); }
        until_ok 5 sent
    }
    if ! until_ok 15 grep -q ready "$work/keys.out" || ! press Shift; then
        why="no remote-desktop keyboard on mutter: $(cat "$work/keys.out")"
        return 1
    fi
}

# KDE's KWin. The Debian binary carries file capabilities that a container
# refuses to execute, so a copy of it runs, under the same name. It has no
# virtual keyboard for wtype: a key is the program's menu item, chosen
# through AT-SPI.
start_kwin() {
    new_runtime kwin
    export WAYLAND_DISPLAY=gm-dc-kwin
    mkdir -p "$work/kwin-bin"
    cp /usr/bin/kwin_wayland "$work/kwin-bin/kwin_wayland"
    setsid "$work/kwin-bin/kwin_wayland" --virtual --no-lockscreen --socket "$WAYLAND_DISPLAY" >"$work/kwin.log" 2>&1 &
    started+=($!)
    if ! until_ok 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"; then
        why="kwin_wayland did not start: $(tail -n 5 "$work/kwin.log")"
        return 1
    fi
    press() {
        case $1 in
        F5) /usr/bin/python3 "$here/atspi-action.py" "$app" "$TakeRecodeReturn" ;;
        *) return 1 ;;
        esac
    }
}

# sway refuses to run as root: it runs as nobody, in a runtime folder of
# its own that root's clients reach all the same. It names its socket
# itself (wayland-N).
start_sway() {
    new_runtime sway
    chown nobody:nogroup "$XDG_RUNTIME_DIR"
    chmod 711 "$work"
    printf 'xwayland disable\noutput HEADLESS-1 resolution 1280x1024\n' >"$work/sway.conf"
    chmod 644 "$work/sway.conf"
    (cd / && exec setsid setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$XDG_RUNTIME_DIR" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        dbus-run-session -- sway -c "$work/sway.conf") >"$work/sway.log" 2>&1 &
    started+=($!)
    socket() { compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" >/dev/null; }
    if ! until_ok 20 socket; then
        why="sway did not start: $(tail -n 5 "$work/sway.log")"
        return 1
    fi
    WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" | head -n 1)")
    export WAYLAND_DISPLAY
    # sway takes a new virtual keyboard as a device of its own, and a key
    # sent before it is set up is lost: wtype waits a moment first.
    press() { wtype -s 300 -k "$1" -s 100; }
}

# weston, as tests/wayland/run.sh starts it: Debian 12's headless backend
# has no seat, so it runs with its X11 backend on a virtual X server of its
# own, whose keyboard is its seat's; keys go to its window with xdotool.
start_weston() {
    local n
    xdisplay=
    for n in $(seq 380 419); do
        if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then xdisplay=:$n; break; fi
    done
    [[ -n $xdisplay ]] || { why="no free X display from :380 to :419 for weston"; return 1; }
    setsid Xvfb "$xdisplay" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    started+=($!)
    if ! until_ok 10 env DISPLAY="$xdisplay" xdpyinfo >/dev/null 2>&1; then
        why="Xvfb $xdisplay did not start for weston"
        return 1
    fi
    new_runtime weston
    export WAYLAND_DISPLAY=gm-dc-weston
    DISPLAY=$xdisplay setsid weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 \
        --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config >"$work/weston.log" 2>&1 &
    started+=($!)
    if ! until_ok 10 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"; then
        why="weston did not start: $(tail -n 5 "$work/weston.log")"
        return 1
    fi
    local window
    window=$(DISPLAY=$xdisplay timeout 10 xdotool search --sync --class '^Weston Compositor$' | head -n 1)
    # Weston's window is focused before any client: a later change of X
    # focus makes weston take the keyboard from the focused client.
    if [[ -z $window ]] || ! DISPLAY=$xdisplay xdotool windowfocus --sync "$window"; then
        why="weston's window on $xdisplay cannot be focused"
        return 1
    fi
    press() { DISPLAY=$xdisplay xdotool key "$1"; }
}
