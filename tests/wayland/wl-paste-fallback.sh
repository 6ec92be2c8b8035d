#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# glyphmill-recode --clipboard where the compositor offers no data control
# and wl-paste reads the clipboard, with stand-ins for wl-paste and wl-copy
# and for the compositor (a socket that hangs up on every client, so that
# data control is not found): wl-paste judged by its silence rather than by
# the length of the whole read, its own words as the reason of a failure,
# --timeout, and a text that comes otherwise when read again.
#
# Usage: tests/wayland/wl-paste-fallback.sh TOOL
set -uo pipefail

tool=$(realpath "$1")
work=$(mktemp -d)
server=
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime" "$work/bin"
export XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=gm-dc-fake
/usr/bin/python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1]); s.listen(8)
while True:
    s.accept()[0].close()
' "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" &
server=$!
# The tool must find the socket, or it says the compositor cannot be
# reached instead of falling back to wl-paste.
for _ in $(seq 100); do
    [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && break
    sleep 0.05
done
[[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] || { echo "FAIL: the stand-in compositor did not start"; exit 1; }

# The stand-ins: wl-paste serves $work/text as FAKE_PASTE says, wl-copy
# keeps what it is given in $work/copied.
cat >"$work/bin/wl-paste" <<'SCRIPT'
#!/usr/bin/env bash
[[ " $* " == *" --list-types "* ]] && { echo 'text/plain;charset=utf-8'; exit 0; }
reads=$(($(cat "$FAKE_DIR/reads" 2>/dev/null || echo 0) + 1))
echo "$reads" >"$FAKE_DIR/reads"
case $FAKE_PASTE in
# slow: the first read takes 18 s in all, a line every 2 s; the read
# again for the check comes at once.
slow) ((reads > 1)) && exec cat "$FAKE_DIR/text"
    while IFS= read -r line; do printf '%s\n' "$line"; sleep 2; done <"$FAKE_DIR/text" ;;
silent) head -n 1 "$FAKE_DIR/text"; sleep 30 ;;
trickle) while :; do head -n 1 "$FAKE_DIR/text"; sleep 0.5; done ;;
broken) echo 'Failed to bind to the seat' >&2; exit 1 ;;
changed) ((reads == 1)) && head -n 1 "$FAKE_DIR/text" || cat "$FAKE_DIR/text" ;;
esac
SCRIPT
cat >"$work/bin/wl-copy" <<'SCRIPT'
#!/usr/bin/env bash
cat >"$FAKE_DIR/copied"
SCRIPT
chmod +x "$work/bin/wl-paste" "$work/bin/wl-copy"
export FAKE_DIR=$work PATH=$work/bin:$PATH

# Nine lines of KOI8-R text read as Windows-1251.
for _ in 1 2 3; do printf 'Съешь же этих мягких французских булок,\nда выпей чаю.\nСпасибо!\n'; done >"$work/russian.txt"
iconv -f UTF-8 -t KOI8-R "$work/russian.txt" | iconv -f CP1251 -t UTF-8 >"$work/text"

failed=0
# mode|options|status|what it says (after "glyphmill-recode: clipboard: ")|longest run in seconds
while IFS='|' read -r mode options expected said limit; do
    rm -f "$work/copied" "$work/reads"
    started=$SECONDS
    # shellcheck disable=SC2086
    FAKE_PASTE=$mode env -u DISPLAY "$tool" --clipboard --no-notify $options >"$work/out" 2>"$work/err"
    status=$?
    took=$((SECONDS - started))
    words=$(cat "$work/err")
    if ((status != expected)) || [[ $words != "$said" ]] || ((took > limit)); then
        echo "FAIL: wl-paste $mode: status $status after $took s, '$words'"
        failed=1
    elif ((status == 0)) && ! cmp -s "$work/copied" "$work/russian.txt"; then
        echo "FAIL: wl-paste $mode: wl-copy got $(head -c 100 "$work/copied" 2>&1)"
        failed=1
    elif ((status != 0)) && [[ -e $work/copied ]]; then
        echo "FAIL: wl-paste $mode: the clipboard was set after a failed read"
        failed=1
    else
        echo "ok: wl-paste $mode: status $status after $took s"
    fi
done <<'CASES'
slow||0||25
silent||4|glyphmill-recode: clipboard: the clipboard's owner did not answer; left as it is|14
trickle|--timeout 2|4|glyphmill-recode: clipboard: the clipboard's owner took too long to send the text; left as it is|5
broken||4|glyphmill-recode: clipboard: the clipboard's owner refused the text: wl-paste: Failed to bind to the seat; left as it is|5
changed||4|glyphmill-recode: clipboard: the clipboard's owner went away during the transfer; left as it is|5
CASES
exit "$failed"
