#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Throughput of glyphmill-recode as a whole process on a 100 MiB file, beside
# iconv on the same file in the same run, each given the file by name (both
# map a regular file rather than read it). The file is Russian text with
# CR LF breaks, garbled as KOI8-R read as Windows-1251; the baseline is
# `iconv -f UTF-8 -t WINDOWS-1251`, one pass over the same file. Each
# command runs three times, output to a file on the same disk; the medians
# are reported, as MiB/s and as ratios to iconv and to the fixed mode. The
# tool's output is checked byte for byte against the text before garbling.
#
# Targets: a fixed mode at least 2x iconv's throughput; auto at least 0.9x
# the fixed mode.
#
# Usage: bench/recode-throughput.sh TOOL [MiB]
set -euo pipefail

tool=$(realpath "$1")
mib=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sentences without Ё and ё, which the code-page modes leave as they are.
cp "$(dirname "$0")/russian-sentences.txt" "$work/base.txt"
sed -i 's/$/\r/' "$work/base.txt"
cp "$work/base.txt" "$work/russian.txt"
while (($(stat -c %s "$work/russian.txt") < mib * 1024 * 1024)); do
    cat "$work/russian.txt" "$work/russian.txt" >"$work/double.txt"
    mv "$work/double.txt" "$work/russian.txt"
done
iconv -f UTF-8 -t KOI8-R "$work/russian.txt" | iconv -f WINDOWS-1251 -t UTF-8 >"$work/garbled.txt"
size=$(stat -c %s "$work/garbled.txt")

# median SECONDS...: the middle one of three.
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
# timed OUTPUT CMD...: the command's wall-clock seconds, output to OUTPUT.
timed() {
    local out=$1; shift
    local start end
    start=$(date +%s%N)
    "$@" "$work/garbled.txt" >"$out"
    end=$(date +%s%N)
    echo "scale=3; ($end - $start) / 1000000000" | bc
}
run3() { # NAME OUTPUT CMD...
    local name=$1 out=$2; shift 2
    local t1 t2 t3
    t1=$(timed "$out" "$@"); t2=$(timed "$out" "$@"); t3=$(timed "$out" "$@")
    median "$t1" "$t2" "$t3"
}

iconv_s=$(run3 iconv "$work/iconv.out" iconv -f UTF-8 -t WINDOWS-1251)
fixed_s=$(run3 fixed "$work/fixed.out" "$tool" --mode=koi8r-to-1251)
auto_s=$(run3 auto "$work/auto.out" "$tool")

cmp -s "$work/fixed.out" "$work/russian.txt" || { echo "FAIL: --mode=koi8r-to-1251 gave a different text"; exit 1; }
cmp -s "$work/auto.out" "$work/russian.txt" || { echo "FAIL: --mode=auto gave a different text"; exit 1; }

rate() { echo "scale=1; $size / 1048576 / $1" | bc; }
ratio() { echo "scale=2; $1 / $2" | bc; }
star() { (($(echo "$1 < $2" | bc))) && echo ' *' || true; }
printf 'glyphmill-recode throughput on %d MiB (medians of 3; * misses its target)\n' $((size / 1048576))
printf '%-34s %7s s %8s MiB/s\n' "iconv -f UTF-8 -t WINDOWS-1251" "$iconv_s" "$(rate "$iconv_s")"
fixed_ratio=$(ratio "$iconv_s" "$fixed_s")
auto_ratio=$(ratio "$fixed_s" "$auto_s")
printf '%-34s %7s s %8s MiB/s  %sx iconv (target >= 2)%s\n' "--mode=koi8r-to-1251" "$fixed_s" \
    "$(rate "$fixed_s")" "$fixed_ratio" "$(star "$fixed_ratio" 2)"
printf '%-34s %7s s %8s MiB/s  %sx the fixed mode (target >= 0.9)%s\n' "--mode=auto" "$auto_s" \
    "$(rate "$auto_s")" "$auto_ratio" "$(star "$auto_ratio" 0.9)"
