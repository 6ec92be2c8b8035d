#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Throughput of glyphmill-recode reading a 100 MiB file saved in
# Windows-1251, beside iconv given the code page (`iconv -f WINDOWS-1251 -t
# UTF-8`) on the same file in the same run: the tool told the page
# (--from=cp1251) and finding it itself (auto), each repairing as usual.
# Each command runs three times, output to a file on the same disk; the
# medians are reported, as MiB/s and as ratios to iconv. The tool's output is
# checked byte for byte against iconv's.
#
# The decoding itself has its target (at least 0.9x iconv) in
# bench/repair/FileDecodeBench.cpp; here the repair that follows it, which
# reads the whole text, sets the pace.
#
# Usage: bench/legacy-throughput.sh TOOL [MiB]
set -euo pipefail

tool=$(realpath "$1")
mib=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

iconv -f UTF-8 -t WINDOWS-1251 "$(dirname "$0")/russian-sentences.txt" >"$work/legacy.txt"
while (($(stat -c %s "$work/legacy.txt") < mib * 1024 * 1024)); do
    cat "$work/legacy.txt" "$work/legacy.txt" >"$work/double.txt"
    mv "$work/double.txt" "$work/legacy.txt"
done
size=$(stat -c %s "$work/legacy.txt")

# median SECONDS of three runs of a command
median() {
    local times=()
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@"
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc -l)")
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n 2p
}

iconv_s=$(median iconv -f WINDOWS-1251 -t UTF-8 "$work/legacy.txt" -o "$work/iconv.out")
from_s=$(median "$tool" --quiet --from=cp1251 -o "$work/from.out" "$work/legacy.txt")
auto_s=$(median "$tool" --quiet -o "$work/auto.out" "$work/legacy.txt")
cmp -s "$work/iconv.out" "$work/from.out" || { echo "--from=cp1251 differs from iconv"; exit 1; }
cmp -s "$work/iconv.out" "$work/auto.out" || { echo "auto differs from iconv"; exit 1; }

rate() { echo "scale=1; $size / 1048576 / $1" | bc -l; }
ratio() { echo "scale=2; $iconv_s / $1" | bc -l; }
echo "$((size / 1048576)) MiB of Windows-1251:"
echo "  iconv -f WINDOWS-1251:   $(rate "$iconv_s") MiB/s"
echo "  glyphmill-recode --from: $(rate "$from_s") MiB/s ($(ratio "$from_s")x iconv)"
echo "  glyphmill-recode (auto): $(rate "$auto_s") MiB/s ($(ratio "$auto_s")x iconv)"
