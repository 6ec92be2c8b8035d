#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the debug build,
# the AddressSanitizer + UndefinedBehaviorSanitizer build, the end-to-end
# test of the built program on a virtual X server, and every fuzzer for 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --workflow --preset default
cmake --workflow --preset asan
bash tests/e2e/run.sh build/default/app/glyphmill build/default/tests/e2e/wm-delete
bash fuzz/run.sh
