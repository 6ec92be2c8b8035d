#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian package on this machine, as a user does, and checks
# that its dependencies bring in everything the installed program needs.
#
# Usage: tests/package/run.sh DEB
set -uo pipefail

deb=$(realpath "$1")
failed=0
fail() { echo "FAIL: package: $*"; failed=1; }

depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
# dpkg-shlibdeps found the linked libraries; Qt's platform plugins are named
# by hand, since the program loads them at run time.
for p in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 qt6-qpa-plugins; do
    grep -qxF "$p" <<<"$depends_names" || fail "Depends lacks $p: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in qt6-wayland wl-clipboard; do
    [[ $recommends == *"$p"* ]] || fail "Recommends lacks $p: $recommends"
done

if ((failed)); then exit 1; fi

# --reinstall: the same version may be installed already, from an older build.
if ! log=$(DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb" 2>&1); then
    echo "$log"; echo "FAIL: package: apt-get install $deb"; exit 1
fi

version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-query -W -f='${Status} ${Version}' glyphmill) == "install ok installed $version" ]] ||
    fail "dpkg: $(dpkg-query -W -f='${Status} ${Version}' glyphmill)"
for program in glyphmill glyphmill-recode; do
    cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/$program) /usr/bin/$program ||
        fail "/usr/bin/$program is not the program of $deb"
    missing=$(ldd /usr/bin/$program | grep 'not found')
    [[ -z $missing ]] || fail "$program: libraries not found: $missing"
done
[[ $(/usr/bin/glyphmill-recode --version) == "glyphmill-recode (Glyphmill) $version" ]] ||
    fail "glyphmill-recode --version: $(/usr/bin/glyphmill-recode --version)"
# The licence, where Debian keeps it, in the machine-readable format.
grep -qx 'License: MIT' /usr/share/doc/glyphmill/copyright 2>/dev/null ||
    fail "/usr/share/doc/glyphmill/copyright does not give the MIT licence"
for plugin in libqxcb.so libqwayland-generic.so; do
    [[ -n $(find /usr/lib/*/qt6/plugins/platforms -name "$plugin" 2>/dev/null) ]] ||
        fail "Qt platform plugin $plugin is not installed"
done

if ((failed)); then exit 1; fi
echo "ok: package: $(basename "$deb") installed"
