#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the built program does besides its window: it writes no file of its
# own, starts no other program, opens no network connection, and puts the
# clipboard's text nowhere but the field and the clipboard. F5 on a text
# runs under strace on a virtual X server, with xclip as the other program;
# then the trace and the program's output are checked.
#
# What the libraries may do, and why:
# - connect to the X display's socket (/tmp/.X11-unix/X<n>, also as an
#   abstract socket): the display server;
# - connect to the user's session bus in the runtime folder
#   ($XDG_RUNTIME_DIR/bus): the toolkit's accessibility bridge and menus,
#   the desktop's side like the display; with no bus there, nothing else
#   (the program stops libdbus from starting dbus-launch);
# - connect to nscd's socket: glibc looking up the user's home folder;
# - create the toolkit's runtime folder ($XDG_RUNTIME_DIR, or
#   /tmp/runtime-<user> without one), open /dev/null, and write the
#   caches of fontconfig, Mesa and the toolkit's shaders under
#   ~/.cache or /var/cache/fontconfig.
# Any other file opened for writing, created, renamed or removed, any other
# socket, and any new process (an execve after the program's own, or a
# clone that is not a thread) fails the test.
#
# Usage: tests/e2e/security.sh PROGRAM WM-DELETE
set -uo pipefail

source "$(dirname "$0")/lib.sh" "$@"

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset DBUS_SESSION_BUS_ADDRESS
trace=$work/trace.log
launch=(strace -f -qq -o "$trace"
        -e trace=openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,link,linkat,symlink,symlinkat,truncate,socket,connect,bind,execve,execveat,clone,clone3,fork,vfork)

# A text no library would print by chance: the secret as the other program
# offers it (KOI8-R read as Windows-1251), and as F5 returns it.
printf 'Тайная строка номер %s\r\n' "$RANDOM$RANDOM" >"$work/secret.txt"
iconv -f UTF-8 -t KOI8-R "$work/secret.txt" | iconv -f CP1251 -t UTF-8 >"$work/koi.txt"

case="F5 on a secret text under strace"; ok=1
own_clipboard "$work/koi.txt"
start_program
key "$window" F5
until_ok 10 clipboard_is "$work/secret.txt" || fail "clipboard: $(clipboard | od -c | head -n 3)"
closes_without_asking
[[ -s $trace ]] || fail "no trace"

display_socket="/tmp/.X11-unix/X${DISPLAY#:}"
writable="^(/dev/null|$XDG_RUNTIME_DIR(/.*)?|/tmp/runtime-$(id -un)|$HOME/\\.cache/(fontconfig|mesa_shader_cache[^/]*|qtshadercache[^/]*)(/.*)?|/var/cache/fontconfig(/.*)?)\$"
sockets="^@?($display_socket|$XDG_RUNTIME_DIR/bus|/var/run/nscd/socket|/run/nscd/socket)\$"

# The path a traced call names: its first quoted argument.
path_of() { sed -E 's/^[^"]*"([^"]*)".*/\1/'; }

while IFS= read -r line; do
    path=$(path_of <<<"$line")
    [[ $path =~ $writable ]] || fail "writes $path: $line"
done < <(grep -E '(open|openat)\(.*O_(WRONLY|RDWR|CREAT|TRUNC|APPEND)|\b(creat|mkdir|mkdirat|rename|renameat2?|unlink|unlinkat|link|linkat|symlink|symlinkat|truncate)\(' "$trace")

while IFS= read -r line; do
    fail "a socket other than a local one: $line"
done < <(grep -E '\bsocket\(' "$trace" | grep -v 'socket(AF_UNIX,')

while IFS= read -r line; do
    path=$(sed -E 's/.*sun_path=(@?)"([^"]*)".*/\1\2/' <<<"$line")
    [[ $path =~ $sockets ]] || fail "connects to $path: $line"
done < <(grep -E '\b(connect|bind)\(' "$trace")

execs=$(grep -cE '\bexecve(at)?\(' "$trace")
((execs == 1)) || fail "$((execs - 1)) more programs: $(grep -E '\bexecve(at)?\(' "$trace" | tail -n +2 | head -n 3)"
while IFS= read -r line; do
    fail "a new process: $line"
done < <(grep -E '\b(clone3?|fork|vfork)\(' "$trace" | grep -v CLONE_THREAD)

for text in "$work/secret.txt" "$work/koi.txt"; do
    grep -qF "$(head -n 1 "$text" | tr -d '\r')" "$work/program.log" && fail "its output holds the clipboard's text"
done
finish_case

e2e_summary security
