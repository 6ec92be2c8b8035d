#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's first screen and the start of both user's guides: the two
# commands exactly as they were, then F6 (copy, F6, paste) before the
# conversions and F5, and on the first screen, right after F6, the other way
# to repair: the desktop key (copy, the key, paste); and every message of the window's bottom bar that the
# README quotes is one that the window says (ui/Texts.h); and the Layout
# section names the folders as they are.
#
# Usage: tests/docs/readme.sh SOURCE-DIR
set -uo pipefail

readme=$1/README.md
texts=$1/ui/Texts.h
failed=0
fail() { echo "FAIL: $*"; failed=1; }

commands='```sh
bash scripts/run.sh    # installs what is missing, builds Glyphmill and starts it
bash scripts/test.sh   # installs what is missing, builds and runs every test (sanitizers included)
```'
[[ $(sed -n 5,8p "$readme") == "$commands" ]] || fail "the two commands at the top: $(sed -n 5,8p "$readme")"

# The keys in bold of a part of the README, in order, one a line.
keys() { grep -o '\*\*F[0-9]\+\*\*' | tr -d '*'; }
# The paragraphs from a heading (or the top) to the next heading, joined.
section() { # FIRST-LINE-REGEX
    awk -v start="$1" 'found && /^#/ { exit } found { print } $0 ~ start { found = 1 }' "$readme"
}
first_screen=$(sed -n '9,/^## /p' "$readme")
for part in "first screen" "Руководство пользователя" "User's guide"; do
    case $part in
    "first screen") text=$first_screen ;;
    *) text=$(section "^## $part\$") ;;
    esac
    order=$(keys <<<"$text" | uniq | tr '\n' ' ')
    [[ $order == "F6 F5 "* ]] || fail "$part: the keys in bold come as '$order', not F6 and then F5"
    # Copy, F6, paste, in that order, in the paragraph that names F6 first.
    lead=$(awk -v RS= '/\*\*F6\*\*/ { gsub(/\n/, " "); print; exit }' <<<"$text")
    [[ $lead =~ ([Cc]opy|[Сс]копируйте).*F6.*(paste|вставьте) ]] || fail "$part: copy, F6, paste: $lead"
done

# The paragraph after F6's on the first screen: the desktop key.
after_f6=$(awk -v RS= 'found { gsub(/\n/, " "); print; exit } /\*\*F6\*\*/ { found = 1 }' <<<"$first_screen")
[[ $after_f6 =~ glyphmill-recode\ --clipboard.*[Cc]opy.*key.*paste ]] ||
    fail "first screen: the desktop key (copy, the key, paste) does not follow F6: $after_f6"

# The bar's messages that the README quotes, lines joined: each as the
# window says it, or, after a chain in words, the end of such a message.
# At least the three the guides quote in Russian.
joined=$(tr '\n' ' ' <"$readme")
messages=0
while IFS= read -r quoted; do
    said=${quoted#*→ }
    [[ $said == "$quoted" ]] && pattern="\"$said\"" || pattern="→ $said\""
    grep -qF -- "$pattern" "$texts" || fail "the README quotes a message the window does not say: $quoted"
    ((++messages))
done < <(grep -oE '[«"](Текст [^»"]*|[^»" ]+, прочитанный как [^»"]* → [^»"]*)[»"]' <<<"$joined" \
    | sed 's/^[«"]//; s/[»"]$//' | sort -u)

((messages >= 3)) || fail "the README quotes $messages of the bar's messages"

# The Layout section is a map of the folders: every folder that the build
# descends into (one with a CMakeLists.txt of its own, at the top or one
# level down in a source folder) is named there, and every folder it names
# is there.
layout=$(section '^## Layout$')
named=$(grep -oE '^ *- `[a-z0-9_/]+/`' <<<"$layout" | grep -oE '[a-z0-9_/]+/' | sed 's:/$::' | sort -u)
built=$(cd "$1" && ls -d */CMakeLists.txt */*/CMakeLists.txt 2>/dev/null | grep -v '^tests/' \
    | sed 's:/CMakeLists.txt$::' | sort -u)
for folder in $built; do
    grep -qx -- "$folder" <<<"$named" || fail "Layout does not name $folder/"
done
for folder in $named; do
    [[ -d $1/$folder ]] || fail "Layout names $folder/, which is not there"
done
[[ -n $named ]] || fail "no Layout section with a list of folders"

((failed == 0)) && echo "README: ok"
exit $failed
