#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build tree into a scratch folder, as the Debian package does
# (prefix /usr), and checks what a desktop will find there: exactly the
# expected files, a menu entry and metainfo that name the installed program
# and icon, the icon in every usual hicolor size (the 32 × 32 one with the
# picture's transparency), and manual pages that man renders without a
# warning.
#
# Usage: data/check-install.sh BUILD-DIR
set -uo pipefail

build=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log"; rm -f "$root.log"
    echo "FAIL: cmake --install"; exit 1
fi
rm -f "$root.log"
usr=$root/usr

expected='bin/glyphmill
bin/glyphmill-recode
share/applications/glyphmill.desktop
share/doc/glyphmill/copyright
share/icons/hicolor/128x128/apps/glyphmill.png
share/icons/hicolor/16x16/apps/glyphmill.png
share/icons/hicolor/22x22/apps/glyphmill.png
share/icons/hicolor/24x24/apps/glyphmill.png
share/icons/hicolor/256x256/apps/glyphmill.png
share/icons/hicolor/32x32/apps/glyphmill.png
share/icons/hicolor/48x48/apps/glyphmill.png
share/icons/hicolor/64x64/apps/glyphmill.png
share/icons/hicolor/scalable/apps/glyphmill.svg
share/man/man1/glyphmill-recode.1.gz
share/man/man1/glyphmill.1.gz
share/man/ru/man1/glyphmill-recode.1.gz
share/man/ru/man1/glyphmill.1.gz
share/metainfo/org.example.Glyphmill.metainfo.xml'
installed=$(cd "$usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$expected" ]] ||
    fail "installed files differ from the expected ones: $(diff <(echo "$expected") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"

# The menu entry starts the installed program and shows the installed icon.
desktop=$usr/share/applications/glyphmill.desktop
exec_name=$(sed -n 's/^Exec=//p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[[ -x $usr/bin/$exec_name ]] || fail "Exec=$exec_name is not an installed program"
for size in 16 22 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x$size/apps/$icon_name.png
    if [[ ! -f $png ]]; then
        fail "Icon=$icon_name: no hicolor/${size}x$size"
        continue
    fi
    # Each size is drawn at its size, with transparency.
    header=$(pngtopam -alphapam "$png" | head -c 200 | tr -d '\0')
    for field in "WIDTH $size" "HEIGHT $size" 'TUPLTYPE RGB_ALPHA'; do
        grep -qx "$field" <<<"$header" || fail "icon ${size}x$size: no '$field'"
    done
done
[[ -f $usr/share/icons/hicolor/scalable/apps/$icon_name.svg ]] || fail "Icon=$icon_name: no hicolor/scalable"

# The metainfo names the installed menu entry and program.
metainfo=$usr/share/metainfo/org.example.Glyphmill.metainfo.xml
grep -q '<launchable type="desktop-id">glyphmill.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch glyphmill.desktop"
grep -q "<binary>$exec_name</binary>" "$metainfo" || fail "the metainfo does not provide $exec_name"

# The copyright file is machine-readable and carries the licence of LICENSE,
# word for word.
copyright=$usr/share/doc/glyphmill/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: not in the machine-readable format"
grep -qx 'License: MIT' "$copyright" || fail "copyright: no License: MIT"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo does not name the MIT licence"
licence_text=$(awk 'n == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: MIT$/ { n++ }' "$copyright")
[[ $licence_text == "$(tail -n +5 "$source_dir/LICENSE")" ]] || fail "copyright: the licence text differs from LICENSE"

# The PNG icon is the XPM picture: 32 × 32, transparent exactly where the XPM
# has its colour "None" (the blank).
png=$usr/share/icons/hicolor/32x32/apps/glyphmill.png
header=$(pngtopam -alphapam "$png" | head -c 200 | tr -d '\0')
for field in 'WIDTH 32' 'HEIGHT 32' 'TUPLTYPE RGB_ALPHA'; do
    grep -qx "$field" <<<"$header" || fail "icon: no '$field' in $(tr '\n' ' ' <<<"$header")"
done
xpm_blanks=$(sed -n '/^"[^"]\{32\}",\{0,1\}$/p' "$source_dir/ui/pictures/glyphmill.xpm" | tr -cd ' ' | wc -c)
png_clear=$(pngtopam -alpha "$png" | pamdepth 255 2>/dev/null | pamtopnm -plain | tail -n +4 |
    tr -s ' \n' '\n\n' | grep -cx 0)
[[ $xpm_blanks -gt 0 && $xpm_blanks -eq $png_clear ]] ||
    fail "icon: $png_clear transparent pixels, the XPM has $xpm_blanks"

# Every manual page renders without a warning and gives whatis a NAME line.
for name in glyphmill glyphmill-recode; do
    for page in "$usr/share/man/man1/$name.1.gz" "$usr/share/man/ru/man1/$name.1.gz"; do
        warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "${page#"$usr"/}: $warnings"
        lexgrog "$page" | grep -q "\"$name - " || fail "${page#"$usr"/}: no NAME line for whatis"
    done
done

if ((failed)); then exit 1; fi
echo "install tree: $(wc -l <<<"$installed") files, all as expected"
