#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Glyphmill and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target glyphmill

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    cat >&2 <<'MSG'
Glyphmill is built (build/default/app/glyphmill), but there is no display to show
its window: neither DISPLAY nor WAYLAND_DISPLAY is set. Run it from a desktop
session, or under a virtual X server:
    xvfb-run -a build/default/app/glyphmill
MSG
    exit 1
fi
exec build/default/app/glyphmill "$@"
