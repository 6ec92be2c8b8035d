# SPDX-License-Identifier: MIT
# Helpers for the end-to-end tests of the built program: a real X server
# (Xvfb), another program owning the clipboard (xclip), keys sent from
# outside (xdotool), the result read back from the clipboard.
#
# Sourced by a test script with its arguments:
#   source tests/e2e/lib.sh PROGRAM WM-DELETE
# It starts the X server, sets $program, $closer and $work (a temporary
# folder, removed at exit), and counts cases in $passed and $failed. A case
# sets $case and ok=1, then ends with finish_case; the script ends with
# e2e_summary. A script may set the array launch (say, to strace ...) before
# start_program to run the program through it.

program=$(realpath "$1")
closer=$(realpath "$2")
work=$(mktemp -d)
passed=0
failed=0
pids=()
launch=()

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# The first display number tried: E2E_DISPLAY_FROM, for runs beside others.
first_display=${E2E_DISPLAY_FROM:-90}
for n in $(seq "$first_display" $((first_display + 60))); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# until SECONDS CMD...: runs CMD every 0.1 s until it succeeds or time is up.
until_ok() {
    local limit=$(($1 * 10)); shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}

fail() { echo "FAIL: $case: $*"; failed=$((failed + 1)); ok=0; }

clipboard() { xclip -selection clipboard -o -t UTF8_STRING 2>/dev/null; }
clipboard_is() { cmp -s <(clipboard) "$1"; }
targets() { xclip -selection clipboard -o -t TARGETS 2>/dev/null; }

# Another program takes the clipboard: xclip in the foreground, sent to the
# background, so that $! is the owner itself; it is $owner until the next
# call, and it exits once another program takes the clipboard.
own_clipboard() { # FILE [TYPE]
    xclip -selection clipboard -quiet -i -t "${2:-UTF8_STRING}" <"$1" >/dev/null 2>&1 &
    owner=$!
    pids+=("$owner")
    until_ok 5 bash -c "xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx '${2:-UTF8_STRING}'"
}

# Starts the program; $app is its process, $window its main window.
start_program() {
    "${launch[@]}" "$program" >"$work/program.log" 2>&1 &
    runner=$!
    pids+=("$runner")
    app=$runner
    if ((${#launch[@]})); then
        until_ok 10 pgrep -P "$runner" >/dev/null
        app=$(pgrep -P "$runner" | head -n 1)
    fi
    window=""
    for _ in $(seq 150); do
        window=$(xdotool search --all --onlyvisible --pid "$app" --name 'Clipboard' 2>/dev/null | head -n 1)
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || fail "the main window did not appear"
}

# Without a window manager a window cannot be activated: give it the focus
# before each key.
key() { # WINDOW KEY
    xdotool windowfocus --sync "$1" && xdotool key --clearmodifiers "$2"
}

# The id of a shown message box with that caption, waiting up to SECONDS
# (10). Each look is one search: a search fails when a window of another
# program goes away while it looks, so it is tried again rather than
# trusted to wait by itself.
box() { # CAPTION [SECONDS]
    local id
    for _ in $(seq $((${2:-10} * 10))); do
        id=$(xdotool search --all --onlyvisible --pid "$app" --name "^$1\$" 2>/dev/null | head -n 1)
        [[ -n $id ]] && { echo "$id"; return; }
        sleep 0.1
    done
}

no_box() { # CAPTION
    ! xdotool search --all --onlyvisible --pid "$app" --name "^$1\$" >/dev/null 2>&1
}

# Waits for the message box with that caption and closes it with KEY.
answer_box() { # CAPTION KEY
    local id
    id=$(box "$1")
    if [[ -z $id ]]; then
        fail "no message box $1"
        return 1
    fi
    key "$id" "$2"
    until_ok 5 no_box "$1" || fail "the message box $1 stayed"
}

closes_without_asking() { # [SECONDS]
    "$closer" "$window"
    if ! until_ok "${1:-10}" bash -c "! kill -0 $app 2>/dev/null"; then
        fail "the window did not close (a question was asked?)"
        kill "$app" 2>/dev/null
        return
    fi
    wait "$runner"
    local code=$?
    [[ $code -eq 0 ]] || fail "exit code $code"
}

# The window asks before it closes (a take that was not put back) and
# closes on Enter, its default answer.
closes_after_asking() {
    "$closer" "$window"
    answer_box Confirm Return || { kill "$app" 2>/dev/null; return; }
    until_ok 10 bash -c "! kill -0 $app 2>/dev/null" || { fail "the window did not close"; kill "$app" 2>/dev/null; return; }
    wait "$runner"
    local code=$?
    [[ $code -eq 0 ]] || fail "exit code $code"
}

finish_case() {
    if ((ok)); then echo "ok: $case"; passed=$((passed + 1)); fi
}

e2e_summary() { # NAME
    echo "$1: $passed passed, $failed failed"
    ((failed == 0))
}
