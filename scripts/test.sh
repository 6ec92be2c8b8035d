#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and runs every test: the debug build,
# the AddressSanitizer + UndefinedBehaviorSanitizer build, the end-to-end
# test of the built program on a virtual X server with its bad-input cases
# and hostile and slow clipboard owners (those also on the sanitizers' build),
# the same owners on the Wayland clipboard under weston (also on the
# sanitizers' build), its
# system calls under strace and its ending by SIGTERM and SIGHUP,
# glyphmill-recode --clipboard there with xclip and its desktop
# notifications on a private session bus (both also on the sanitizers'
# build), the window and glyphmill-recode --clipboard under GNOME's,
# KDE's and sway's compositors and weston with slow and vanishing clipboard
# owners (KDE's and sway's, with data control, also on the sanitizers' build),
# the desktop-key recipes with GNOME's and Xfce's own tools, one
# run of the clipboard benchmark on 1 MiB (its steps and its
# results checked, not its figures), and every fuzzer for 30 s.
# Then it builds the Debian package, installs it on this machine (it stays
# installed), and runs the end-to-end test and the Wayland smoke test on the
# installed program and glyphmill-recode.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --workflow --preset default
cmake --workflow --preset asan
bash tests/e2e/run.sh build/default/app/glyphmill build/default/tests/e2e/wm-delete
bash tests/e2e/bad-input.sh build/default/app/glyphmill build/default/tests/e2e/wm-delete
bash tests/e2e/bad-input.sh build/asan/app/glyphmill build/asan/tests/e2e/wm-delete
bash tests/e2e/clipboard-read.sh build/default/app/glyphmill build/default/tests/e2e/wm-delete
bash tests/e2e/clipboard-read.sh build/asan/app/glyphmill build/asan/tests/e2e/wm-delete
bash tests/e2e/security.sh build/default/app/glyphmill build/default/tests/e2e/wm-delete
bash tests/e2e/signals.sh build/default/app/glyphmill build/default/tests/e2e/wm-delete
bash tests/e2e/accessibility.sh build/default/app/glyphmill build/default/tests/e2e/wm-delete
bash tests/wayland/clipboard-read.sh build/default/app/glyphmill
bash tests/wayland/clipboard-read.sh build/asan/app/glyphmill
bash tests/cli/clipboard-x11.sh build/default/cli/glyphmill-recode
bash tests/cli/clipboard-x11.sh build/asan/cli/glyphmill-recode
bash tests/cli/notify-x11.sh build/default/cli/glyphmill-recode
bash tests/cli/notify-x11.sh build/asan/cli/glyphmill-recode
bash tests/wayland/compositors.sh build/default/app/glyphmill build/default/cli/glyphmill-recode build/default/tests/wayland/slow-owner
GLYPHMILL_COMPOSITORS="kwin sway" bash tests/wayland/compositors.sh build/asan/app/glyphmill build/asan/cli/glyphmill-recode build/asan/tests/wayland/slow-owner
bash tests/desktop/keys.sh .
bash bench/clipboard-bench.sh --sizes 1 --runs 1 build/default
bash fuzz/run.sh

deb=$(bash scripts/package.sh)
bash tests/package/run.sh "$deb"
bash tests/e2e/run.sh /usr/bin/glyphmill build/default/tests/e2e/wm-delete
bash tests/wayland/run.sh /usr/bin/glyphmill /usr/bin/glyphmill-recode
