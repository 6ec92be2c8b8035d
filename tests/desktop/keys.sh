#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop-key recipes of the README and the manual pages, run where the
# desktop's own tools run headless, on a private session bus
# (dbus-run-session) and a settings folder of the test's own:
# - the GNOME commands, read back with gsettings get: the custom key's name,
#   command and binding, a custom key the user had kept, and no second entry
#   when they run twice;
# - the Xfce command, read back with xfconf-query (xfconfd started by the
#   bus);
# - the suggested key bound by none of GNOME's defaults (every keybinding
#   schema installed) nor Xfce's (its default shortcuts file);
# and every recipe the same in both guides and both manual pages.
#
# Usage: tests/desktop/keys.sh SOURCE-DIR
set -uo pipefail
if [[ -z ${GLYPHMILL_PRIVATE_BUS:-} ]]; then
    GLYPHMILL_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The settings go to the test's own folder: gsettings through its keyfile
# backend, xfconfd into XDG_CONFIG_HOME.
export HOME=$work XDG_CONFIG_HOME=$work/config GSETTINGS_BACKEND=keyfile
failed=0
fail() { echo "FAIL: desktop keys: $*"; failed=1; }
ok() { echo "ok: desktop keys: $*"; }

# The recipes of a part of the README: each ```sh block whose first line is
# "# DESKTOP", printed as that line and then the others, blocks apart.
recipes() { # HEADING-REGEX
    awk -v start="$1" '
        $0 ~ start { inside = 1; next }
        inside && !block && /^##?#? / { exit }
        inside && /^```sh$/ { block = 1; first = 1; next }
        block && /^```$/ { block = 0; print ""; next }
        block && first { print; first = 0; next }
        block { print }' "$source_dir/README.md"
}
# One desktop's block: the lines after its name up to the blank line.
recipe() { # DESKTOP
    awk -v name="# $1" '$0 == name { inside = 1; next } inside && /^$/ { exit } inside { print }' <<<"$english"
}
english=$(recipes '^### Repairing with a desktop key$')
russian=$(recipes '^### Исправление клавишей рабочего стола$')
[[ -n $english ]] || fail "no recipes in the English guide"
[[ $english == "$russian" ]] || fail "the guides' recipes differ: $(diff <(echo "$english") <(echo "$russian"))"
for desktop in GNOME Xfce sway; do
    [[ -n $(recipe "$desktop") ]] || fail "no $desktop recipe"
done

# Each command line of the recipes in both manual pages, as man renders it.
for page in glyphmill-recode.1 glyphmill-recode.ru.1; do
    rendered=$(MANWIDTH=200 man -l "$source_dir/data/$page" 2>/dev/null | sed 's/^ *//')
    while IFS= read -r line; do
        [[ -z $line || $line == "#"* ]] && continue
        grep -qxF -- "$line" <<<"$rendered" || fail "$page lacks: $line"
    done <<<"$english"
done

# GNOME: the commands as they stand, on a fresh profile, again, and on one
# that has a custom key of its own.
keys=org.gnome.settings-daemon.plugins.media-keys
path=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/glyphmill/
gnome=$(recipe GNOME)
read_back() { gsettings get "$keys.custom-keybinding:$path" "$1"; }
bash -euc "$gnome" || fail "GNOME: the commands failed"
[[ $(gsettings get $keys custom-keybindings) == "['$path']" ]] ||
    fail "GNOME: custom-keybindings $(gsettings get $keys custom-keybindings)"
[[ $(read_back name) == "'Glyphmill'" && $(read_back command) == "'glyphmill-recode --clipboard'" ]] ||
    fail "GNOME: name $(read_back name), command $(read_back command)"
binding=$(read_back binding)
bash -euc "$gnome" || fail "GNOME: the commands failed the second time"
[[ $(gsettings get $keys custom-keybindings) == "['$path']" ]] ||
    fail "GNOME: run twice, custom-keybindings $(gsettings get $keys custom-keybindings)"
theirs=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/
gsettings set $keys custom-keybindings "['$theirs']"
bash -euc "$gnome" || fail "GNOME: the commands failed beside another key"
[[ $(gsettings get $keys custom-keybindings) == "['$theirs', '$path']" ]] ||
    fail "GNOME: beside another key, custom-keybindings $(gsettings get $keys custom-keybindings)"
((failed)) || ok "GNOME's commands bind $binding, keep the user's keys, and run twice alike"

# Xfce: the command, read back.
xfce=$(recipe Xfce)
xfce_key=$(grep -o "/commands/custom/[^']*" <<<"$xfce")
bash -euc "$xfce" 2>"$work/xfconf.log" || fail "Xfce: the command failed: $(cat "$work/xfconf.log")"
[[ $(xfconf-query -c xfce4-keyboard-shortcuts -p "$xfce_key" 2>&1) == 'glyphmill-recode --clipboard' ]] ||
    fail "Xfce: $xfce_key reads $(xfconf-query -c xfce4-keyboard-shortcuts -p "$xfce_key" 2>&1)"
[[ ${xfce_key#/commands/custom/} == "${binding//\'/}" ]] || fail "Xfce binds ${xfce_key#/commands/custom/}, GNOME $binding"
((failed)) || ok "Xfce's command binds ${xfce_key#/commands/custom/}"

# The suggested key is nobody's default: every GNOME keybinding schema
# installed, and Xfce's default shortcuts. Accelerators are compared as a
# set of modifiers and a key, <Primary> and <Control> alike.
{
    for schema in $(gsettings list-schemas | grep -E 'keybindings|media-keys'); do
        gsettings list-recursively "$schema"
    done | grep -o "'<[^']*'" | tr -d "'"
    grep -o 'name="&lt;[^"]*"' /etc/xdg/xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml |
        sed 's/^name="//; s/"$//; s/&lt;/</g; s/&gt;/>/g'
} >"$work/defaults"
[[ $(wc -l <"$work/defaults") -gt 100 ]] || fail "only $(wc -l <"$work/defaults") default bindings found"
python3 - "${binding//\'/}" "$work/defaults" <<'PY' || fail "the suggested key is a default binding"
import re
import sys

def canonical(accelerator):
    mods = {m.lower().replace("control", "primary").replace("ctrl", "primary")
            for m in re.findall(r"<([^>]+)>", accelerator)}
    return frozenset(mods), re.sub(r"<[^>]+>", "", accelerator).lower()

suggested = canonical(sys.argv[1])
taken = [line.strip() for line in open(sys.argv[2]) if canonical(line.strip()) == suggested]
if taken:
    print("taken by default:", taken)
    sys.exit(1)
PY
((failed)) || ok "${binding//\'/} is bound by none of $(wc -l <"$work/defaults") GNOME and Xfce defaults"

# sway: the same key.
[[ $(recipe sway) == "bindsym Ctrl+Mod4+F6 exec glyphmill-recode --clipboard" ]] ||
    fail "sway: $(recipe sway)"

exit $failed
