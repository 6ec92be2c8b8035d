#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Glyphmill through the real X clipboard, as a user meets it: on a private
# Xvfb (no window manager, as the end-to-end tests run), another program
# (xclip) owns Russian text with CR LF breaks, garbled as KOI8-R read as
# Windows-1251; keys come from outside (xdotool, or the XTEST extension that
# it uses); the results are pasted by another program and checked byte for
# byte.
#
# The baseline, measured in the same run on the same text, is the xclip
# relay: `xclip -o | xclip -i` and then a paste, the same two transfers as
# F5 makes, with no conversion. Each size is measured relay, F5, relay,
# F5..., so that a busy machine weighs on both alike; every figure is a
# median of --runs runs, and the times of the clipboard and of the field's
# passes are given as ratios to the relay of their text. The measures:
#   - F5 (mode KOI8-R -> Windows, the one the program starts in) from the
#     key until another program has pasted the repaired text, at each size;
#   - the peak resident memory (VmHWM) of a fresh program after five F5 on
#     the same 64 MiB text, as a multiple of the text's size in UTF-8; and
#     of a fresh program after one F6, and after Shift+F6 with the first
#     variant (the repair) chosen, on the largest text;
#   - on a field of the largest size: F8 (the take, with the recode on the
#     way in) to the window's repaint, then encrypt and decrypt (through
#     the field's context menu) and F4 to the repaint, as ratios to F8; F7
#     until another program has pasted the field's text;
#   - a key typed into the middle of that field, and Ctrl+End and then
#     Ctrl+A there; a key typed into the middle of a one-line 4 MiB text:
#     from the key to the window's repaint (see bench/x-stopwatch.c);
#   - start-up: program_bench's start-up measure, beside a minimal Qt
#     window showing one word (bench/MinimalWindow.cpp).
# A star marks a figure that misses its target. The script fails only when
# a step fails or a pasted text differs from the one expected.
#
# Usage: bench/clipboard-bench.sh [--runs N] [--sizes 1,16,64] [BUILD]
#   BUILD is the release build's folder (build/release).
set -euo pipefail

runs=5
sizes=1,16,64
build=build/release
while (($#)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    -*) echo "usage: $0 [--runs N] [--sizes 1,16,64] [BUILD]" >&2; exit 2 ;;
    *) build=$1; shift ;;
    esac
done
[[ $runs =~ ^[1-9][0-9]*$ && $sizes =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || {
    echo "$0: --runs takes a count, --sizes MiB separated by commas" >&2
    exit 2
}
IFS=, read -r -a sizes <<<"$sizes"
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -n 1)

program=$(realpath "$build/app/glyphmill")
stopwatch=$(realpath "$build/bench/x-stopwatch")
recode=$(realpath "$build/cli/glyphmill-recode")
program_bench=$build/bench/program_bench

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do { kill -KILL "$p" && wait "$p"; } 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -s ${work:-}/program.log ]]; then
        echo "the program's output:" >&2
        tail -n 20 "$work/program.log" >&2
    fi
    exit 1
}

# until_ok SECONDS CMD...: runs CMD every 0.1 s until it succeeds or time is up.
until_ok() {
    local limit=$(($1 * 10)); shift
    for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
    return 1
}

# --- The texts -------------------------------------------------------------

# Sentences without Ё and ё, which the code-page modes leave as they are.
cp "$(dirname "$0")/russian-sentences.txt" "$work/base.txt"
sed -i 's/$/\r/' "$work/base.txt"

# first_of FILE BYTES: the first BYTES of FILE over and over.
first_of() {
    cp "$1" "$work/repeated"
    while (($(stat -c %s "$work/repeated") < $2)); do
        cat "$work/repeated" "$work/repeated" >"$work/doubled"
        mv "$work/doubled" "$work/repeated"
    done
    head -c "$2" "$work/repeated"
}
garble() { iconv -f UTF-8 -t KOI8-R "$1" | iconv -f WINDOWS-1251 -t UTF-8 >"$2"; }

# For each size: the text (whole lines, up to SIZE MiB), its garbled form
# that the other program owns, and what F4 (the same mode once more) and
# the cipher make of it.
for size in "${sizes[@]}"; do
    first_of "$work/base.txt" $((size << 20)) | sed '$d' >"$work/russian-$size.txt"
    garble "$work/russian-$size.txt" "$work/garbled-$size.txt"
done
iconv -f UTF-8 -t WINDOWS-1251 "$work/russian-$largest.txt" | iconv -f KOI8-R -t UTF-8 >"$work/f4-$largest.txt"
"$recode" --mode=encrypt "$work/russian-$largest.txt" >"$work/encrypted-$largest.txt"
# One line of 4 MiB: the sentences joined by spaces, cut after a word.
tr -d '\r' <"$work/base.txt" | tr '\n' ' ' >"$work/base-line.txt"
first_of "$work/base-line.txt" $((4 << 20)) | LC_ALL=C sed 's/ [^ ]*$//' >"$work/russian-line.txt"
garble "$work/russian-line.txt" "$work/garbled-line.txt"

# --- The X server, the program, the keys ----------------------------------

# -noreset: without it the server resets when its last client leaves, and
# now and then turns the next connection away.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
until_ok 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb

# Starts a fresh program; $app is its process, $window its main window.
# Now and then, after a big transfer, the X server turns a new connection
# away and the program ends at once, saying it has no display: that start is
# not what is measured, and is tried again, twice at most.
# The program sees DejaVu alone, the fonts the project installs: the clicks
# below stand where its layout puts the field's scroll bar and first line,
# and another font (Noto, which desktops pull in) would move them.
cat >"$work/fonts.conf" <<FONTS
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>$work/fontcache</cachedir>
</fontconfig>
FONTS

start_program() {
    local attempt
    for attempt in 1 2 3; do
        FONTCONFIG_FILE=$work/fonts.conf "$program" >>"$work/program.log" 2>&1 &
        app=$!
        pids+=("$app")
        window=""
        for _ in $(seq 150); do
            window=$(xdotool search --all --onlyvisible --pid "$app" --name 'Clipboard' 2>/dev/null | head -n 1 || true)
            [[ -n $window ]] && break
            kill -0 "$app" 2>/dev/null || break
            sleep 0.1
        done
        [[ -n $window ]] && break
        kill -0 "$app" 2>/dev/null && fail "the main window did not appear"
        echo "the program ended at start (attempt $attempt): $(tail -n 1 "$work/program.log")" >&2
        sleep 1
    done
    [[ -n $window ]] || fail "the program did not start"
    # Without a window manager the window has the keys only once given the focus.
    xdotool windowfocus --sync "$window"
}

# The field holds text that was never returned: the program would ask
# before closing, and nothing is left to keep.
stop_program() {
    { kill -KILL "$app" && wait "$app"; } 2>/dev/null || true
}

# own FILE: another program (xclip) takes the clipboard with the text.
own() {
    "$stopwatch" paste --timeout 60 -- xclip -selection clipboard -i -t UTF8_STRING "$1" >/dev/null ||
        fail "xclip did not take the clipboard"
}

# The seconds of one step, appended to the figures of NAME. Every step is
# timed by the stopwatch, which checks what it pastes.
results=$work/results
record() { # NAME SECONDS
    echo "$1 $2" >>"$results"
}

# paste_after NAME EXPECTED CMD...: CMD, until the clipboard's new text has
# been pasted and found equal to EXPECTED.
paste_after() {
    local name=$1 expected=$2 seconds; shift 2
    seconds=$("$stopwatch" paste --expect "$expected" -- "$@") || fail "$name: see above"
    record "$name" "$seconds"
}

# repaint_after NAME KEY: the key, until the window's repaint.
repaint_after() {
    local seconds
    sleep 0.3 # the repaints of the step before are over
    seconds=$("$stopwatch" repaint "$window" "$2") || fail "$1: see above"
    record "$1" "$seconds"
}

# The field and its scroll bars in the window, as laid out at the window's
# first size: the centre of the text, of the vertical scroll bar's track
# and of the horizontal one's, and the first line.
field_centre=(323 247)
vertical_bar=(650 247)
horizontal_bar=(323 415)
first_line=(323 97)

# settle STEP [PX]: an untimed step (a key or "clickB@X,Y"), waited for until
# the window has drawn what it did, so that none of its work falls into the
# next timed step. A step that only moves the caret draws only the caret:
# PX 1 counts that, as long as the step takes less than the caret's blink.
settle() {
    "$stopwatch" repaint --min-width "${2:-24}" "$window" "$1" >/dev/null || fail "$1: see above"
}

# Scrolls the field to the middle of its text (a middle click on a scroll
# bar puts the slider there) and clicks at POINT, which puts the caret there
# and drops any selection.
caret_to_middle() { # BAR-X BAR-Y X Y
    settle "click2@$1,$2"
    settle "click1@$3,$4" 1
}

windows_shown() { (($(xdotool search --all --onlyvisible --pid "$app" --name '' 2>/dev/null | wc -l) >= $1)); }

# The field's context menu by the keyboard: the menu key, then the cipher
# submenu, then its item ITEM (0 encrypt, 1 decrypt), left selected for the
# timed Return.
cipher_item() { # ITEM
    xdotool key Menu
    until_ok 5 windows_shown 2 || fail "the field's context menu did not open"
    xdotool key Down Down Right
    until_ok 5 windows_shown 3 || fail "the cipher submenu did not open"
    (($1 == 0)) || xdotool key Down
    sleep 0.2
}

# typed_in_middle NAME BEFORE COUNT: the field, returned and pasted, is
# BEFORE with COUNT x typed into its middle half.
typed_in_middle() {
    local name=$1 before=$2 count=$3 after=$work/typed.txt
    "$stopwatch" paste --out "$after" -- xdotool key F7 >/dev/null || fail "$name: see above"
    cmp -s <(tr -d x <"$after") <(tr -d x <"$before") ||
        fail "$name: the field holds more than the keys typed into it"
    (($(tr -cd x <"$after" | wc -c) == $(tr -cd x <"$before" | wc -c) + count)) ||
        fail "$name: the field lacks keys typed into it"
    local at size
    at=$(cmp "$after" "$before" | sed -n 's/.* byte \([0-9]*\),.*/\1/p' || true)
    size=$(stat -c %s "$before")
    ((at > size / 4 && at < size * 3 / 4)) || fail "$name: the keys went in at byte $at of $size, not in the middle"
}

# --- The measures ----------------------------------------------------------

peak_kib=0
for size in "${sizes[@]}"; do
    echo "measuring $size MiB: the relay and F5..." >&2
    start_program
    presses=$runs
    ((size == 64 && presses < 5)) && presses=5
    for run in $(seq "$presses"); do
        if ((run <= runs)); then
            own "$work/garbled-$size.txt"
            paste_after "relay-$size" "$work/garbled-$size.txt" \
                sh -c 'xclip -selection clipboard -o -t UTF8_STRING | xclip -selection clipboard -i -t UTF8_STRING'
        fi
        own "$work/garbled-$size.txt"
        paste_after "f5-$size" "$work/russian-$size.txt" xdotool key F5
        if ((size == 64 && run == 5)); then
            peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app/status")
        fi
    done
    # The figures of runs beyond the measured ones are the memory's only.
    if ((presses > runs)); then
        grep -v "^f5-$size " "$results" >"$work/kept"
        grep "^f5-$size " "$results" | head -n "$runs" >>"$work/kept"
        mv "$work/kept" "$results"
    fi

    if ((size == largest)); then
        echo "measuring $size MiB: the passes over the field and the keys..." >&2
        for run in $(seq "$runs"); do
            # Each run from an empty field and undo history, as the first take
            # meets them; the last run's field is the one the keys are typed into.
            stop_program
            start_program
            own "$work/garbled-$size.txt"
            repaint_after F8 F8
            cipher_item 0
            repaint_after encrypt Return
            paste_after F7 "$work/encrypted-$size.txt" xdotool key F7
            cipher_item 1
            repaint_after decrypt Return
            paste_after F7 "$work/russian-$size.txt" xdotool key F7
            repaint_after F4 F4
            paste_after F7 "$work/f4-$size.txt" xdotool key F7
        done
        for run in $(seq "$runs"); do
            caret_to_middle "${vertical_bar[@]}" "${field_centre[@]}"
            repaint_after key-field x
            repaint_after ctrl-end ctrl+End
            repaint_after ctrl-a ctrl+a
        done
        typed_in_middle "a key in the $size MiB field" "$work/f4-$size.txt" "$runs"
    fi
    stop_program
done

# repair_peak NAME KEYS...: a fresh program's peak memory, in KiB, after KEYS
# on the largest garbled text until the repaired text is pasted.
repair_peak() {
    local name=$1; shift
    start_program
    own "$work/garbled-$largest.txt"
    "$@"
    awk '/^VmHWM:/ { print $2 }' "/proc/$app/status" >"$work/peak-$name"
    stop_program
}
# The variants' dialog, then Enter on its first row once it shows.
first_variant() {
    xdotool key shift+F6
    until_ok 300 windows_shown 2 || fail "the variants' dialog did not show"
    paste_after variants "$work/russian-$largest.txt" xdotool key Return
}
echo "measuring $largest MiB: the memory of F6 and of Shift+F6..." >&2
repair_peak f6 paste_after f6 "$work/russian-$largest.txt" xdotool key F6
repair_peak variants first_variant

echo "measuring one 4 MiB line: a key typed into its middle..." >&2
start_program
own "$work/garbled-line.txt"
settle F8
for run in $(seq "$runs"); do
    # From the line's start, so that the scroll bar's click moves the view.
    ((run == 1)) || settle Home
    caret_to_middle "${horizontal_bar[@]}" "${first_line[@]}"
    repaint_after key-line x
done
typed_in_middle "a key in the 4 MiB line" "$work/russian-line.txt" "$runs"
stop_program

# Start-up, as program_bench measures it, in the same run.
startup=""
if [[ -x $program_bench ]]; then
    echo "measuring start-up with program_bench..." >&2
    startup=$("$program_bench" --benchmark_filter='^Startup/' 2>/dev/null) || fail "program_bench failed"
fi

# --- The table -------------------------------------------------------------

# median NAME: the median of NAME's figures, in seconds.
median() {
    awk -v name="$1" '$1 == name { print $2 }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR) printf "%.6f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf("%.2f", (b > 0 ? a / b : 0)) }'; }
# star VALUE TARGET: a star when VALUE is over its target.
star() { awk -v v="$1" -v t="$2" 'BEGIN { print((v > t ? "*" : " ")) }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

printf '\nGlyphmill through the real X clipboard: medians of %d runs; x relay is a\n' "$runs"
printf 'ratio to the xclip relay of the same text in the same run; * misses its target.\n\n'
printf '%-30s %10s %10s %10s   %s\n' "F5 until pasted" "relay ms" "F5 ms" "x relay" "target"
for size in "${sizes[@]}"; do
    relay=$(median "relay-$size")
    f5=$(median "f5-$size")
    r=$(ratio "$f5" "$relay")
    printf '%-30s %10s %10s %9s%s   <= 1.3\n' "$size MiB" "$(ms "$relay")" "$(ms "$f5")" "$r" "$(star "$r" 1.3)"
done
if ((peak_kib > 0)); then
    text=$(stat -c %s "$work/russian-64.txt")
    r=$(ratio "$((peak_kib * 1024))" "$text")
    printf '\npeak memory after five F5 on 64 MiB: %d MiB, %sx the text%s (target <= 3)\n' \
        $((peak_kib / 1024)) "$r" "$(star "$r" 3)"
fi

text=$(stat -c %s "$work/garbled-$largest.txt")
for row in "f6|F6" "variants|Shift+F6, the first variant"; do
    IFS='|' read -r name label <<<"$row"
    kib=$(cat "$work/peak-$name")
    r=$(ratio "$((kib * 1024))" "$text")
    printf 'peak memory of %s on %d MiB: %d MiB, %sx the text%s (target <= 3)\n' \
        "$label" "$largest" $((kib / 1024)) "$r" "$(star "$r" 3)"
done

relay=$(median "relay-$largest")
take=$(median F8)
printf '\n%-30s %10s %10s %10s   %s\n' "$largest MiB field, to repaint" "ms" "x F8" "x relay" "target"
for step in F8 F4 encrypt decrypt F7; do
    s=$(median "$step")
    r=$(ratio "$s" "$take")
    case $step in
    F8) printf '%-30s %10s %10s %10s   %s\n' "F8 (take and recode)" "$(ms "$s")" "1.00" "$(ratio "$s" "$relay")" "the take" ;;
    F7) printf '%-30s %10s %10s %10s   %s\n' "F7 until pasted" "$(ms "$s")" "$r" "$(ratio "$s" "$relay")" "" ;;
    *) printf '%-30s %10s %9s%s %10s   %s\n' "$step" "$(ms "$s")" "$r" "$(star "$r" 0.2)" \
        "$(ratio "$s" "$relay")" "<= 0.2x the take" ;;
    esac
done

printf '\n%-42s %10s   %s\n' "from the key to the window's repaint" "ms" "target"
keys=("key-line|x in the middle of a 4 MiB line|16"
    "key-field|x in the middle of the $largest MiB field|16"
    "ctrl-end|Ctrl+End in the $largest MiB field|50"
    "ctrl-a|then Ctrl+A|50")
for row in "${keys[@]}"; do
    IFS='|' read -r name label limit <<<"$row"
    s=$(ms "$(median "$name")")
    printf '%-42s %9s%s   < %s\n' "$label" "$s" "$(star "$s" "$limit")" "$limit"
done

if [[ -n $startup ]]; then
    glyphmill=$(sed -n 's/.*Glyphmill \([0-9.]*\) ms, minimal Qt window \([0-9.]*\) ms.*/\1/p' <<<"$startup")
    minimal=$(sed -n 's/.*Glyphmill \([0-9.]*\) ms, minimal Qt window \([0-9.]*\) ms.*/\2/p' <<<"$startup")
    label=$(sed -n 's/.*one label, which loads the fonts: \([0-9.]*\) ms.*/\1/p' <<<"$startup")
    [[ -n $glyphmill && -n $minimal && -n $label ]] || fail "program_bench printed no start-up figures"
    r=$(ratio "$glyphmill" "$label")
    printf '\nstart-up (program_bench): Glyphmill %s ms, a minimal Qt window showing one word %s ms:\n' \
        "$glyphmill" "$label"
    printf '  %sx%s (target <= 1.1); an empty one %s ms\n' "$r" "$(star "$r" 1.1)" "$minimal"
else
    printf '\nstart-up: not measured (%s is not built)\n' "$program_bench"
fi
