#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a release build in build/package and prints
# the package's path. Install it with: apt-get install ./build/package/glyphmill_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLYPHMILL_WITH_TESTS=OFF >&2
cmake --build build/package >&2
log=$(cpack --config build/package/CPackConfig.cmake -B build/package -G DEB)
echo "$log" >&2
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
[[ -f $deb ]] || { echo "cpack made no package" >&2; exit 1; }
realpath --relative-to=. "$deb"
