#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# glyphmill-recode --clipboard's desktop notifications, on a private session
# bus (dbus-run-session) with a notification service of the test's own
# (notifications.py) and a real X server: what each outcome says, that a
# second run's notification takes the place of the first one's, that
# --no-notify and a terminal on standard error keep it quiet, and that a
# bus with no service, or one that never answers, costs the run no more
# than a moment and changes nothing else.
#
# Usage: tests/cli/notify-x11.sh TOOL
set -uo pipefail
if [[ -z ${GLYPHMILL_PRIVATE_BUS:-} ]]; then
    GLYPHMILL_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
here=$(dirname "$(realpath "$0")")
source "$here/../e2e/lib.sh" "$1" "$1"
tool=$program

log=$work/notices.jsonl
service=""
# Starts the test's notification service; --silent for one that never answers.
start_service() {
    stop_service
    rm -f "$log" "$log.ready"; : >"$log"
    # The system Python, which Debian's python3-gi is for.
    /usr/bin/python3 "$here/notifications.py" "$log" "$@" &
    service=$!
    pids+=("$service")
    until_ok 10 test -e "$log.ready" || { echo "FAIL: the notification service did not start"; exit 1; }
}
stop_service() {
    [[ -n $service ]] || return 0
    kill "$service" 2>/dev/null; wait "$service" 2>/dev/null
    service=""
}
# The field of the last notification: notice FIELD.
notice() { tail -n 1 "$log" | python3 -c "import json, sys; print(json.load(sys.stdin)['$1'])"; }
notices() { wc -l <"$log"; }
server() { pgrep -f -x "$tool --clipboard.*" | head -n 1; }
end_server() { # another program takes the clipboard over, and the server ends
    printf 'next' >"$work/next.txt"
    own_clipboard "$work/next.txt"
    until_ok 5 bash -c "[[ -z \$(pgrep -f -x '$tool --clipboard.*') ]]"
}
run_tool() { "$tool" --clipboard "$@" >"$work/tool.out" 2>"$work/tool.err"; status=$?; }

russian='Привет! Встречаемся завтра в десять у главного входа, не опаздывай.'
printf '%s\n' "$russian" >"$work/russian.txt"
# UTF-8 read as Windows-1251.
iconv -f CP1251 -t UTF-8 <"$work/russian.txt" >"$work/garbled.txt"
# UTF-8 read as Windows-1252 by a clipboard that dropped the control
# character U+0081 that 0x81, undefined there, became: both с are lost.
lost_sentence='Спасибо, всё получил, завтра отвечу подробно.'
python3 -c '
import sys
shown = "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252")
                for b in sys.argv[1].encode())
sys.stdout.write(shown.replace("\x81", ""))' "$lost_sentence" >"$work/lost.txt"

start_service

case="a repair tells what it undid, by default without a terminal"; ok=1
own_clipboard "$work/garbled.txt"
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
pids+=($(server))
[[ $(notices) == 1 ]] || fail "$(notices) notifications"
[[ $(notice body) == 'Исправлено: UTF-8, прочитанный как Windows-1251 (нажмите клавишу ещё раз в течение 15 с, чтобы отменить)' ]] ||
    fail "body: $(notice body)"
[[ $(notice summary) == Glyphmill && $(notice replaces_id) == 0 ]] || fail "summary $(notice summary), replaces $(notice replaces_id)"
finish_case

case="the key pressed again undoes, and its notification replaces the first"; ok=1
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
pids+=($(server))
[[ $(notices) == 2 ]] || fail "$(notices) notifications"
[[ $(notice body) == 'Исправление отменено — текст возвращён как был' ]] || fail "body: $(notice body)"
[[ $(notice replaces_id) == 1 ]] || fail "replaces $(notice replaces_id), not the first notification's id"
[[ $(notice hints) == *"'x-canonical-private-synchronous': 'glyphmill-recode'"* ]] || fail "hints: $(notice hints)"
end_server || fail "the server did not end"
finish_case

case="the characters that could not be rebuilt are counted"; ok=1
own_clipboard "$work/lost.txt"
run_tool
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
[[ $(notice body) == 'Исправлено: UTF-8, прочитанный как Windows-1252; не удалось восстановить знаков: 2 (на их месте «�») (нажмите клавишу ещё раз в течение 15 с, чтобы отменить)' ]] ||
    fail "body: $(notice body)"
[[ $(notice replaces_id) == 0 ]] || fail "replaces $(notice replaces_id): another program owned the clipboard"
end_server || fail "the server did not end"
finish_case

# What a run that changes nothing says: NAME|SETUP|STATUS|BODY.
while IFS='|' read -r name setup expected body; do
    case=$name; ok=1
    before=$(notices)
    eval "$setup"
    run_tool
    ((status == expected)) || fail "exit status $status: $(cat "$work/tool.err")"
    [[ $(notices) == $((before + 1)) ]] || fail "$(($(notices) - before)) notifications"
    [[ $(notice body) == "$body" ]] || fail "body: $(notice body)"
    finish_case
done <<'CASES'
a picture|printf '\x89PNG\r\n\x1a\n' >"$work/png"; own_clipboard "$work/png" image/png|3|В буфере обмена нет текста — оставлен как есть
invalid UTF-8|printf 'abc\xff' >"$work/bad"; own_clipboard "$work/bad"|1|Текст в буфере обмена не в UTF-8 (байт 3) — оставлен как есть
no X display|export DISPLAY=:1023|4|Не удалось прочитать текст из буфера обмена: Нет связи с X-сервером.
CASES
export DISPLAY=$display

case="--no-notify, and a terminal on standard error, keep it quiet"; ok=1
before=$(notices)
own_clipboard "$work/garbled.txt"
run_tool --no-notify
((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
end_server || fail "the server did not end"
own_clipboard "$work/garbled.txt"
# script gives the tool a terminal for its standard streams.
script -qec "'$tool' --clipboard" /dev/null >/dev/null 2>&1 || fail "under script: exit status $?"
clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
end_server || fail "the server did not end"
[[ $(notices) == "$before" ]] || fail "$(($(notices) - before)) notifications"
finish_case

# A bus with nobody to notify, or a notification service that never
# answers: the text is repaired all the same, within a short time.
for kind in "no service" "a silent service" "no bus"; do
    case="$kind: the repair goes on, quietly and quickly"; ok=1
    address=$DBUS_SESSION_BUS_ADDRESS
    case $kind in
    "no service") stop_service ;;
    "a silent service") start_service --silent ;;
    "no bus") address=unix:path=$work/no-bus ;;
    esac
    own_clipboard "$work/garbled.txt"
    started=$(date +%s%N)
    DBUS_SESSION_BUS_ADDRESS=$address run_tool
    took=$((($(date +%s%N) - started) / 1000000))
    ((status == 0)) || fail "exit status $status: $(cat "$work/tool.err")"
    [[ ! -s $work/tool.err ]] || fail "said: $(cat "$work/tool.err")"
    clipboard_is "$work/russian.txt" || fail "clipboard: $(clipboard | head -c 200)"
    ((took < 3000)) || fail "took $took ms"
    end_server || fail "the server did not end"
    finish_case
done
stop_service

e2e_summary "glyphmill-recode --clipboard's notifications"
