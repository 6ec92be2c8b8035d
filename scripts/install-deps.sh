#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that Glyphmill needs to build, run and test.
# Run as root; packages already installed are left alone.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev
    # the X11 reader's watch on the clipboard's owner (XFixes selection events)
    libxcb-xfixes0-dev
    # the Wayland clipboard of our own: wayland-client, the xdg-shell protocol
    # and its scanner, and Qt's platform interface that gives the connection
    libwayland-dev wayland-protocols qt6-base-private-dev
    libgtest-dev libbenchmark-dev
    # the benchmark's baselines: ICU's transliterator; the encoding detectors
    # that the repair engine's accuracy is compared with
    libicu-dev libuchardet-dev libenca-dev
    # run time: Qt's X11 and Wayland platform plugins, a font with Cyrillic
    qt6-qpa-plugins qt6-wayland fonts-dejavu-core
    # the end-to-end test and the screenshots: an X server, another clipboard owner, keys from outside, the cursor shown
    xvfb xauth xclip xdotool x11-utils libx11-dev
    # the clipboard benchmark's stopwatch: keys sent by XTEST, the window's repaints seen by DAMAGE
    libxtst-dev libxdamage-dev
    # the accessibility test, and the clipboard-read test asking the window while
    # a read goes on: a session bus, the AT-SPI bus and registry, a client reading the tree
    dbus-daemon at-spi2-core python3-pyatspi
    # the security test: the program's system calls, and the process under the
    # tracer; glyphmill-recode's test: its peak memory
    strace procps time
    # glyphmill-recode's progress test: a pseudo-terminal for standard error
    python3
    # glyphmill-recode's notifications test: a private session bus and a
    # notification service of its own in Python
    python3-gi gir1.2-glib-2.0
    # the desktop-key recipes' test: gsettings with GNOME's keybinding
    # schemas, xfconf with Xfce's default shortcuts
    libglib2.0-bin gnome-settings-daemon-common mutter-common gnome-shell-common xfconf libxfce4ui-common
    # the Wayland smoke test: a compositor and another clipboard owner
    weston wl-clipboard
    # the compositors' test: GNOME's, KDE's and sway, sway's keys, a D-Bus
    # client that gives mutter's seat a keyboard
    mutter kwin-wayland sway wtype python3-gi gir1.2-glib-2.0
    # the desktop files: the icon's PNG, their validators, the manual pages; the Debian package
    netpbm desktop-file-utils appstream man-db dpkg-dev
    # the icon's other hicolor sizes, drawn from its SVG
    librsvg2-bin
    # the fuzzers: clang with libFuzzer and the sanitizers' run-time, and
    # llvm-symbolizer for readable stack traces
    clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
