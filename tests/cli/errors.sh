#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# glyphmill-recode's command line from outside: --help and --version, every
# usage error, bad input (invalid UTF-8 with its byte offset, files in other
# encodings read as such, a missing file,
# a directory, a file cut while it is read), output that cannot be written,
# -o's promise that a failed or interrupted run leaves the file as it was,
# what -o does to links, devices and the file's owner and mode, its memory
# bounded by a piece, and running out of memory. Checks each exit status and
# message.
#
# Usage: tests/cli/errors.sh TOOL
set -uo pipefail

tool=$(realpath "$1")
pages=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# AddressSanitizer's build: its shadow memory takes address space that a
# limit on memory does not leave, and its peak memory is its own.
sanitized=0
[[ $(ldd "$tool" 2>/dev/null) == *libasan* ]] && sanitized=1

# expect NAME STATUS STDERR-REGEX [ARG]... < input: runs the tool, checks its
# exit status and that its standard error matches ("-": is empty); keeps out
# and err.
expect() {
    local name=$1 status=$2 pattern=$3; shift 3
    "$tool" "$@" >out 2>err
    local got=$?
    ((got == status)) || fail "$name: exit status $got, expected $status; stderr: $(head -c 300 err)"
    if [[ $pattern == - ]]; then
        [[ ! -s err ]] || fail "$name: wrote to standard error: $(head -c 300 err)"
    else
        grep -Eq -- "$pattern" err || fail "$name: stderr does not match '$pattern': $(head -c 300 err)"
    fi
}

# --help and --version go to standard output and end with 0.
expect help 0 - --help </dev/null
head -n 1 out | grep -qx 'Usage: glyphmill-recode \[OPTION\]... \[FILE\]...' || fail "help: $(head -n 1 out)"
grep -q '^Exit status:' out || fail "help lists no exit status"
for mode in auto koi8r-to-1251 1251-to-koi8r 1251-to-866 866-to-1251 translit encrypt decrypt; do
    grep -Eq "^ +$mode +[a-zA-Z]" out || fail "help does not list the mode $mode"
done
awk 'length > 79 { exit 1 }' out || fail "help has lines longer than 79 columns"
# The statuses that --help lists are the ones that both manual pages list.
help_statuses=$(sed -n '/^Exit status:/,$p' out | grep -oE '^  [0-9]+  ' | tr -d ' ' | tr '\n' ' ')
[[ $help_statuses == "0 1 2 3 4 " ]] || fail "help lists the exit statuses '$help_statuses'"
for page in glyphmill-recode.1 glyphmill-recode.ru.1; do
    page_statuses=$(awk '/^\.SH/ { inside = /EXIT STATUS|КОД ВОЗВРАТА/; next }
                         inside && /^\.B [0-9]+$/ { printf "%s ", $2 }' "$pages/$page")
    [[ $page_statuses == "$help_statuses" ]] ||
        fail "$page lists the exit statuses '$page_statuses', --help '$help_statuses'"
done
expect version 0 - --version </dev/null
grep -Eqx 'glyphmill-recode \(Glyphmill\) [0-9]+\.[0-9]+' out || fail "version: $(cat out)"

# Usage errors: status 2, a message and the pointer to --help, no output.
usage='Try .glyphmill-recode --help. for more information'
while IFS='|' read -r name args; do
    read -ra argv <<<"$args"
    expect "usage: $name" 2 "$usage" "${argv[@]}" </dev/null
    [[ ! -s out ]] || fail "usage: $name: wrote to standard output"
done <<'CASES'
unknown option|--frobnicate
unknown short option|-x
unknown mode|--mode=koi8
mode without a value|--mode
empty output name|--output=
candidates zero|--candidates=0
candidates not a number|--candidates=three
candidates too many|--candidates=11
force without output|--force
explain with a fixed mode|--explain -m translit
each line with a fixed mode|--each-line --mode=encrypt
clipboard with a file|--clipboard a.txt
clipboard with an output|--clipboard -o out.txt
foreground without clipboard|--foreground
selection of neither kind|--selection=secondary
selection with a file|--selection=primary a.txt
notify without clipboard|--notify
no-notify without clipboard|--no-notify
timeout without clipboard|--timeout=3
timeout of zero seconds|--clipboard --timeout=0
timeout not a number|--clipboard --timeout=3s
CASES

# Invalid UTF-8 in a fixed mode: status 1, the input's name, the offset of
# the first bad byte and how to read another encoding, nothing written.
hint='; use --mode auto or --from ENC to read another encoding'
while IFS='|' read -r name bytes offset; do
    printf "$bytes" >bad.txt
    expect "invalid UTF-8: $name" 1 "^glyphmill-recode: bad\\.txt: invalid UTF-8 at byte $offset$hint\$" -m translit bad.txt </dev/null
    [[ ! -s out ]] || fail "invalid UTF-8: $name: wrote to standard output"
done <<'CASES'
lone continuation byte|abc\x80|3
overlong slash|ab\xc0\xaf|2
overlong three bytes|\xe0\x80\xaf|0
surrogate|Привет\xed\xa0\x80|12
above U+10FFFF|x\xf4\x90\x80\x80|1
byte F5|\xf5\x80\x80\x80|0
cut short at the end|ok \xe2\x82|3
Latin-1|caf\xe9|3
CASES
printf 'ab\xff' | "$tool" -m translit >out 2>err
(($? == 1)) && grep -q "^glyphmill-recode: standard input: invalid UTF-8 at byte 2$hint\$" err ||
    fail "invalid UTF-8 on standard input: $(cat err)"

# A long text, which the repair checks a run at a time as it reads it: the
# bad byte megabytes in, in garbled text and in correct text, and nothing
# written, to standard output or to -o's file. UTF-8 before the bad byte
# says the text is UTF-8 that lost a byte, not another encoding.
line='ðÒÉ×ÅÔ, ËÁË ÄÅÌÁ? ÷ÓÔÒÅÞÁÅÍÓÑ ÚÁ×ÔÒÁ.'
for text in "$line" 'Привет, как дела? Встречаемся завтра.'; do
    for ((i = 0; i < 65536; ++i)); do printf '%s\n' "$text"; done >long.txt
    offset=$(head -n 50000 long.txt | wc -c)
    { head -c "$offset" long.txt; printf '\xff'; tail -c +$((offset + 1)) long.txt; } >bad.txt
    expect "invalid UTF-8 in a long text" 1 "^glyphmill-recode: bad\\.txt: invalid UTF-8 at byte $offset\$" bad.txt </dev/null
    [[ ! -s out ]] || fail "invalid UTF-8 in a long text: wrote to standard output"
    printf 'old\n' >kept.txt
    expect "invalid UTF-8 in a long text, -o" 1 "invalid UTF-8 at byte $offset" -o kept.txt bad.txt </dev/null
    [[ $(cat kept.txt) == old && $(ls kept.txt*) == kept.txt ]] || fail "invalid UTF-8 in a long text: -o changed the file"
done

# Files saved in another encoding, written by iconv: auto reads each as the
# encoding that reads best and says which with --explain; --from names one,
# in any mode; a fixed mode refuses what is not UTF-8 and says how to read
# it; text that is not in the encoding named is refused with the offset of
# the bad unit.
text='Уважаемые коллеги! Совещание переносится на четверг, начало в 15:00.
Повестка прежняя: итоги квартала и план на лето.'
printf '%s\n' "$text" >expected.txt

while read -r iconv said; do
    iconv -f UTF-8 -t "$iconv" expected.txt >in.txt || { fail "iconv $iconv"; continue; }
    "$tool" --explain in.txt >out.txt 2>err.txt || fail "$iconv: exit status $?: $(cat err.txt)"
    cmp -s out.txt expected.txt || fail "$iconv: $(head -c 200 out.txt)"
    grep -qx "in.txt: read as $said" err.txt || fail "$iconv: --explain said $(cat err.txt)"
done <<'CASES'
CP1251 Windows-1251
KOI8-R KOI8-R
CP866 DOS 866
MAC-CYRILLIC Mac Cyrillic
ISO-8859-5 ISO-8859-5
UTF-16 UTF-16LE
UTF-16BE UTF-16BE
UTF-32LE UTF-32LE
CASES

# --from decides, in a fixed mode too: KOI8-R read as Windows-1251 is
# repaired as the garbling it makes.
iconv -f UTF-8 -t KOI8-R expected.txt >koi8.txt
"$tool" --from=koi8-r -m translit koi8.txt >out.txt 2>err.txt || fail "--from in a fixed mode: $(cat err.txt)"
grep -q '^Uvagaemie kollegi' out.txt || fail "--from in a fixed mode: $(head -c 200 out.txt)"
"$tool" --from=cp1251 --explain koi8.txt >out.txt 2>err.txt || fail "--from a wrong page: $(cat err.txt)"
cmp -s out.txt expected.txt || fail "--from a wrong page, repaired: $(head -c 200 out.txt)"
grep -q 'KOI8-R shown as Windows-1251' err.txt || fail "--from a wrong page: --explain said $(cat err.txt)"

# A fixed mode wants UTF-8 and says how to read the rest.
"$tool" -m translit koi8.txt >out.txt 2>err.txt
(($? == 1)) && grep -q 'koi8\.txt: invalid UTF-8 at byte 0; use --mode auto or --from ENC' err.txt ||
    fail "a fixed mode on KOI8-R: $(cat err.txt)"
[[ ! -s out.txt ]] || fail "a fixed mode on KOI8-R wrote something"

# Not the encoding named: an odd UTF-16 text, and an unknown name.
printf '\x1f\x04\x20' >odd.txt
"$tool" --from=utf-16le odd.txt >out.txt 2>err.txt
(($? == 1)) && grep -q 'odd\.txt: not UTF-16LE text: bad unit at byte 2' err.txt || fail "odd UTF-16: $(cat err.txt)"
"$tool" --from=koi8-z koi8.txt >out.txt 2>err.txt
(($? == 2)) && grep -q "unknown encoding 'koi8-z'" err.txt || fail "unknown encoding: $(cat err.txt)"

# The longest valid forms pass: U+10FFFF, U+FFFF, a NUL, a byte-order mark.
printf '\xef\xbb\xbf\xf4\x8f\xbf\xbf\xef\xbf\xbf\x00\xf0\x9f\x98\x80\n' >edge.txt
expect "valid edge cases" 0 - --mode=koi8r-to-1251 edge.txt </dev/null
cmp -s out edge.txt || fail "valid edge cases did not come back byte for byte"

# Inputs that cannot be read.
expect "missing file" 1 '^glyphmill-recode: missing\.txt: No such file or directory$' missing.txt </dev/null
mkdir folder
expect "directory" 1 '^glyphmill-recode: folder: Is a directory$' folder </dev/null
expect "directory on standard input" 1 '^glyphmill-recode: standard input: Is a directory$' <folder
printf 'x' >file.txt
expect "a file as a folder" 1 '^glyphmill-recode: file\.txt/x: Not a directory$' file.txt/x </dev/null
if ((EUID != 0)); then
    printf 'x' >secret.txt; chmod 000 secret.txt
    expect "unreadable file" 1 '^glyphmill-recode: secret\.txt: Permission denied$' secret.txt </dev/null
fi

# Files of the kernel's, whose size says 0 or 4096 whatever they hold.
expect "a file in /proc" 0 - -m translit /proc/self/status </dev/null
grep -q '^Name:' out || fail "a file in /proc: $(head -c 200 out)"

# Several inputs, "-" among them, one after another; a bad one anywhere
# means nothing at all is written.
printf 'a\n' >a.txt; printf 'b\n' >b.txt
expect "several inputs" 0 - --mode=translit a.txt - b.txt <<<'c'
[[ $(cat out) == $'a\nc\nb' ]] || fail "several inputs: $(cat out)"
printf 'x\xff' >bad.txt
expect "bad last input" 1 'bad\.txt: invalid UTF-8 at byte 1' -m translit a.txt b.txt bad.txt </dev/null
[[ ! -s out ]] || fail "bad last input: the good ones were written"

# -o: written whole, then renamed into place, keeping the file's permissions;
# a failed run leaves the file as it was and no stray file beside it.
mkdir outdir
printf 'old\n' >outdir/result.txt; chmod 640 outdir/result.txt
expect "output file" 0 - -m translit -o outdir/result.txt a.txt </dev/null
[[ $(cat outdir/result.txt) == a && ! -s out ]] || fail "output file: $(cat outdir/result.txt)"
[[ $(stat -c %a outdir/result.txt) == 640 ]] || fail "output file: permissions $(stat -c %a outdir/result.txt)"
printf 'old\n' >outdir/result.txt
expect "output file, bad input" 1 'bad\.txt' -m translit -o outdir/result.txt a.txt bad.txt </dev/null
[[ $(cat outdir/result.txt) == old ]] || fail "output file, bad input: the file was changed"
[[ $(ls outdir) == result.txt ]] || fail "output file: stray files left: $(ls outdir)"
expect "output into a missing folder" 4 '^glyphmill-recode: nowhere/result\.txt: No such file or directory$' \
    -o nowhere/result.txt a.txt </dev/null
# -o onto every kind of file: what is replaced, what is written directly,
# what is kept and what is refused. Each case runs in a fresh folder t with
# a.txt ("a") as input: NAME|SETUP|OPTIONS|STATUS|STDERR|CHECK. A file that
# is replaced gets no stray file beside it.
while IFS='|' read -r name setup args status pattern check; do
    rm -rf t; mkdir t
    eval "$setup"
    read -ra argv <<<"$args"
    expect "-o: $name" "$status" "$pattern" -m translit "${argv[@]}" a.txt </dev/null
    wait
    eval "$check" || fail "-o: $name: $(ls -l t | tail -n +2 | tr '\n' ';')"
    [[ -z $(find t -name '*.??????') ]] || fail "-o: $name: stray files: $(ls t)"
done <<'CASES'
symlink: the file it points to|printf old >t/real; ln -s real t/link|-o t/link|0|-|[[ -L t/link && $(cat t/real) == a ]]
chain of symlinks into another folder|mkdir t/d; printf old >t/d/real; ln -s d/real t/l1; ln -s "$work/t/l1" t/l2|-o t/l2|0|-|[[ -L t/l2 && -L t/l1 && $(cat t/d/real) == a && $(ls t/d) == real ]]
dangling symlink: the file is made where it points|ln -s new.txt t/link|-o t/link|0|-|[[ -L t/link && $(cat t/new.txt) == a ]]
symlinks in a loop|ln -s l1 t/l2; ln -s l2 t/l1|-o t/l1|4|t/l1: Too many levels of symbolic links|[[ -L t/l1 && -L t/l2 ]]
FIFO: written directly|mkfifo t/fifo; timeout 10 cat t/fifo >t/got &|-o t/fifo|0|-|[[ -p t/fifo && $(cat t/got) == a ]]
character device|if ! mknod t/null c 1 3 2>/dev/null; then ln -s /dev/null t/null; fi|-o t/null|0|-|[[ -c t/null ]]
device that is full: its error, not replaced|ln -s /dev/full t/full|-o t/full|4|^glyphmill-recode: t/full: No space left on device$|[[ -L t/full ]]
/dev/stdout through a symlink|ln -s /dev/stdout t/stdout|-o t/stdout|0|-|[[ -L t/stdout && $(cat out) == a ]]
/proc/self/fd/1: standard output||-o /proc/self/fd/1|0|-|[[ $(cat out) == a ]]
write-protected file refused|printf old >t/f; chmod 444 t/f|-o t/f|4|^glyphmill-recode: t/f: the file is write-protected; --force replaces it$|[[ $(cat t/f) == old ]]
write-protected file with --force|printf old >t/f; chmod 444 t/f|--force -o t/f|0|-|[[ $(cat t/f) == a && $(stat -c %a t/f) == 444 ]]
setuid file of another user: owner kept, setuid not|printf old >t/f; chmod 4751 t/f; chown 65534:65534 t/f 2>/dev/null|-o t/f|0|-|[[ $(cat t/f) == a && $(stat -c %a t/f) == 751 ]] && if ((EUID == 0)); then [[ $(stat -c %u:%g t/f) == 65534:65534 ]]; fi
setgid and sticky dropped|printf old >t/f; chmod 3640 t/f|-o t/f|0|-|[[ $(stat -c %a t/f) == 640 ]]
extended attributes kept|printf old >t/f; python3 -c 'import os; os.setxattr("t/f", "user.glyphmill", b"kept")'|-o t/f|0|-|[[ $(python3 -c 'import os; print(os.getxattr("t/f", "user.glyphmill").decode())' 2>/dev/null) == kept ]]
CASES

# A signal that ends the tool while it waits for its input removes the new
# file and leaves the old one; the status tells the signal. The tool runs
# with the signals' default actions, which bash takes from background jobs.
mkfifo slow
printf 'old\n' >kept.txt
for signal in INT TERM HUP; do
    env --default-signal=INT,TERM,HUP "$tool" -o kept.txt <slow 2>err &
    pid=$!
    exec 3>slow
    for ((i = 0; i < 100; ++i)); do compgen -G 'kept.txt.*' >/dev/null && break; sleep 0.05; done
    compgen -G 'kept.txt.*' >/dev/null || fail "SIG$signal: no new file beside kept.txt while the input is read"
    kill -"$signal" "$pid"
    { wait "$pid"; } 2>/dev/null
    got=$?
    exec 3>&-
    ((got == 128 + $(kill -l "$signal"))) || fail "SIG$signal: exit status $got"
    [[ $(cat kept.txt) == old && $(ls kept.txt*) == kept.txt ]] || fail "SIG$signal: left $(ls kept.txt*)"
done

# An input truncated while it is read (as log rotation does): the second
# read waits a second, the file is cut meanwhile.
if strace -o /dev/null true 2>/dev/null; then
    for ((i = 0; i < 200000; ++i)); do printf 'line %d\n' "$i"; done >growing.txt
    printf 'old\n' >kept.txt
    for args in "" "-o kept.txt" "-m encrypt"; do
        cp growing.txt cut.txt
        (sleep 0.3; truncate -s 1000 cut.txt) &
        # LeakSanitizer cannot work under a tracer.
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
            strace -o /dev/null -P "$work/cut.txt" -e trace=read -e inject=read:delay_enter=1000000:when=2 \
            "$tool" $args cut.txt >out 2>err
        got=$?
        wait
        ((got == 1)) && grep -qx 'glyphmill-recode: cut.txt: the input changed while it was read' err ||
            fail "truncated input ($args): exit status $got: $(cat err)"
        [[ ! -s out && $(cat kept.txt) == old && $(ls kept.txt*) == kept.txt ]] ||
            fail "truncated input ($args): something was written"
    done
fi

# With -o the fixed modes and the repair of each line go a piece (a
# megabyte) at a time: the same bytes as the whole text to standard output
# wherever the pieces' edges fall in the characters and lines, the lines
# numbered on from piece to piece, a bad byte pieces in named by its offset
# with the file left as it was, and memory bounded by a piece.
for shift in 0 1 2 3 4 5; do
    python3 -c "import sys; sys.stdout.write('x' * $shift + ('😀Щ' * 20 + 'Ё\r\n' + '😀Щ' * 7 + '\r' + 'Ж\u2029' * 2 + '\n') * 12000)" >pieces.txt
    for args in "-m translit" "-m koi8r-to-1251" "-m encrypt" "--each-line --explain"; do
        read -ra argv <<<"$args"
        "$tool" "${argv[@]}" pieces.txt >whole.txt 2>whole.err
        "$tool" "${argv[@]}" -o pieces.out pieces.txt >out 2>err
        got=$?
        ((got == 0)) && cmp -s whole.txt pieces.out && cmp -s whole.err err ||
            fail "-o in pieces ($args, shift $shift): exit status $got, not the whole text's output"
    done
done
offset=$(head -n 11000 pieces.txt | wc -c)
{ head -c "$offset" pieces.txt; printf '\xff'; tail -c +$((offset + 1)) pieces.txt; } >bad.txt
for mode in translit 1251-to-866; do
    expect "-o in pieces, a bad byte ($mode)" 1 "^glyphmill-recode: bad\\.txt: invalid UTF-8 at byte $offset$hint\$" \
        -m "$mode" -o kept.txt bad.txt </dev/null
    [[ $(cat kept.txt) == old && $(ls kept.txt*) == kept.txt ]] || fail "-o in pieces, a bad byte ($mode): kept.txt changed"
done
if ((!sanitized)); then
    for ((i = 0; i < 32; ++i)); do cat pieces.txt; done >big.txt
    for args in "-m translit" "-m 866-to-1251" "-m encrypt" "--each-line"; do
        read -ra argv <<<"$args"
        peak=$(/usr/bin/time -f %M "$tool" "${argv[@]}" -o big.out big.txt 2>&1)
        ((peak < 32 * 1024)) || fail "-o in pieces ($args): $peak KiB for a $(($(stat -c %s big.txt) >> 20)) MiB file"
    done
    # To standard output the text is read whole, and the output is not held.
    for args in "-m encrypt" "--each-line"; do
        read -ra argv <<<"$args"
        peak=$(/usr/bin/time -f %M "$tool" "${argv[@]}" big.txt 2>&1 >/dev/null)
        ((peak < $(stat -c %s big.txt) * 3 / 2 / 1024)) ||
            fail "standard output ($args): $peak KiB for a $(($(stat -c %s big.txt) >> 20)) MiB file"
    done
fi

# Out of memory is a message and status 4, not an abort; an endless input
# runs into it.
if ((!sanitized)); then
    for args in "-m translit" "-m encrypt -o kept.txt" "--each-line"; do
        (ulimit -v 400000; exec "$tool" $args </dev/zero >/dev/null 2>err)
        got=$?
        ((got == 4)) && grep -q '^glyphmill-recode: out of memory' err ||
            fail "out of memory ($args): exit status $got: $(head -c 300 err)"
        [[ $(cat kept.txt) == old && $(ls kept.txt*) == kept.txt ]] || fail "out of memory ($args): kept.txt changed"
    done
fi

if [[ -w /dev/full ]]; then
    "$tool" -m translit a.txt >/dev/full 2>err
    (($? == 4)) && grep -q '^glyphmill-recode: standard output: No space left on device$' err ||
        fail "full standard output: $(cat err)"
fi

# A WAYLAND_DISPLAY that names no compositor: the clipboard cannot be read
# (4), which is not a clipboard without text (3).
for runtime in "$work" ""; do
    WAYLAND_DISPLAY=glyphmill-none XDG_RUNTIME_DIR=$runtime "$tool" --clipboard >out 2>err
    got=$?
    ((got == 4)) && grep -q "^glyphmill-recode: clipboard: cannot reach the Wayland compositor 'glyphmill-none'" err ||
        fail "no Wayland compositor (XDG_RUNTIME_DIR=$runtime): exit status $got: $(cat err)"
done

# Empty input gives empty output in every mode.
for mode in auto koi8r-to-1251 translit encrypt decrypt; do
    expect "empty input, $mode" 0 - -m "$mode" </dev/null
    [[ ! -s out ]] || fail "empty input, $mode: wrote something"
done

# The automatic repair tells what it undid, each line on its own if asked.
garbled=$(printf 'Привет, как дела? Встречаемся завтра в десять.' | iconv -f UTF-8 -t CP1251 | iconv -f CP1252 -t UTF-8 2>/dev/null ||
    printf 'Ïðèâåò, êàê äåëà? Âñòðå÷àåìñÿ çàâòðà â äåñÿòü.')
expect "explain" 0 '^standard input: Windows-1251 shown as Windows-1252$' --explain <<<"$garbled"
[[ $(cat out) == 'Привет, как дела? Встречаемся завтра в десять.' ]] || fail "explain: repaired $(cat out)"
expect "explain, each line" 0 '^standard input:2: left as is$' --explain --each-line <<<"$garbled"$'\nПривет'
expect "candidates" 0 - --candidates=3 <<<"$garbled"
[[ $(wc -l <out) == 3 ]] && head -n 1 out | grep -q '^{"input":"standard input","rank":1,"chain":"Windows-1251 shown as Windows-1252",' ||
    fail "candidates: $(head -c 300 out)"

if ((failed)); then exit 1; fi
echo "glyphmill-recode: command line, errors and exit statuses as expected"
