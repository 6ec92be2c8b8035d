#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots of the built program under a virtual X
# server: the main window with Russian text in it, after F5 and after F6, the
# repair variants, and the About box.
# Usage: scripts/screenshots.sh [PROGRAM]   (default build/default/app/glyphmill)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/default/app/glyphmill}")
command -v import >/dev/null || apt-get install -y -qq --no-install-recommends imagemagick

display=:$((RANDOM % 100 + 200))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb
trap 'kill $app $owner $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# A KOI8-R letter read as Windows-1251, for F5 to repair.
printf 'Здравствуйте!\r\nПисьмо пришло в KOI8-R, а прочитано как Windows-1251.\r\nGlyphmill возвращает ему русские буквы одной клавишей F5.\r\n' |
    iconv -f UTF-8 -t KOI8-R | iconv -f CP1251 -t UTF-8 |
    xclip -selection clipboard -quiet -i >/dev/null 2>&1 &
owner=$!
sleep 0.5

"$program" &
app=$!
window=$(timeout 15 xdotool search --all --sync --onlyvisible --pid "$app" --name Clipboard | head -n 1)
xdotool windowfocus --sync "$window" && xdotool key F5
sleep 1
mkdir -p docs
import -window "$window" docs/main-window.png

# UTF-8 text read as Windows-1251, for F6 to repair, and then the variants
# for the same text.
own_utf8_as_1251() {
    printf 'Ёжик пошёл в «Магазин» № 3.\nТекст в UTF-8, прочитанный как Windows-1251:\nF6 находит, как он искажён, и исправляет.\n' |
        python3 -c 'import sys; sys.stdout.write(sys.stdin.read().encode().decode("cp1251", "replace"))' |
        xclip -selection clipboard -quiet -i >/dev/null 2>&1 &
    owner=$!
    sleep 0.5
}
own_utf8_as_1251
xdotool windowfocus --sync "$window" && xdotool key F6
sleep 1
import -window "$window" docs/auto-repair.png
own_utf8_as_1251
xdotool windowfocus --sync "$window" && xdotool key shift+F6
variants=$(timeout 10 xdotool search --all --sync --onlyvisible --pid "$app" --name 'Варианты' | head -n 1)
sleep 0.5
import -window "$variants" docs/variants.png
xdotool windowfocus --sync "$variants" && xdotool key Escape
sleep 0.5

# "?" stands right of "Работа" in the menu bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" 75 10 click 1
about=$(timeout 10 xdotool search --all --sync --onlyvisible --pid "$app" --name 'Краткая' | head -n 1)
sleep 0.5
import -window "$about" docs/about-box.png
echo "docs/main-window.png, docs/auto-repair.png, docs/variants.png, docs/about-box.png"
