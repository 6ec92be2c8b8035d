#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (the fuzz preset) and runs each one for a
# bounded time, starting from a copy of its seed corpus fuzz/corpus/<target>/
# so that the repository is not written. Prints each target's executions and
# time, and exits non-zero when any target crashes or an oracle fails; the
# input that did it is kept in build/fuzz/artifacts/.
#
#   bash fuzz/run.sh                      every target, 30 s each
#   FUZZ_SECONDS=600 bash fuzz/run.sh     every target, 10 minutes each
#   bash fuzz/run.sh fuzz_cipher          only the targets named
#   FUZZ_EXPLORE=1 bash fuzz/run.sh       the property targets explore too
#
# fuzz_repair checks that a text's repair is valid UTF-8, covers it in parts
# and is its own repair; up to 128 bytes, that other ways of repairing agree.
#
# The property targets (PROPERTY_TARGETS) check a claim about the repair
# engine's judgement, which holds for nearly every text but not for every
# text a search can build: fuzz_repair_correct, that a correct text is left
# as it is. By default they replay their corpus, where each input is a case
# that once failed and now holds; with FUZZ_EXPLORE=1 they search for more
# like any target, and what they find is judged by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
if (($#)); then
    targets=("$@")
else
    targets=()
    for dir in fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

cmake --workflow --preset fuzz

bin=build/fuzz/fuzz
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for target in "${targets[@]}"; do
    if [[ ! -x $bin/$target || ! -d fuzz/corpus/$target ]]; then
        echo "No fuzzer $target; the fuzzers are: $(ls fuzz/corpus | tr '\n' ' ')" >&2
        exit 2
    fi
done

PROPERTY_TARGETS=" fuzz_repair_correct "
failed=()
for target in "${targets[@]}"; do
    mkdir "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target"/
    log=$work/$target.log
    status=0
    limit=(-max_total_time="$seconds")
    if [[ $PROPERTY_TARGETS == *" $target "* && -z ${FUZZ_EXPLORE:-} ]]; then
        limit=(-runs=0)
    fi
    "$bin/$target" "${limit[@]}" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" "$work/$target" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    if ((status == 0)); then
        printf '%-20s %12s executions in %s s\n' "$target" "${runs:-?}" "${time:-?}"
    else
        failed+=("$target")
        printf '%-20s FAILED (exit %d); the end of its log:\n' "$target" "$status"
        tail -n 40 "$log"
    fi
done

if ((${#failed[@]})); then
    echo "Failed: ${failed[*]} (inputs in $artifacts/)"
    exit 1
fi
