# SPDX-License-Identifier: MIT
# The Debian package, built by `cpack -G DEB` in a release build tree from
# the install rules of app/ and data/.
set(CPACK_PACKAGE_NAME glyphmill)
set(CPACK_PACKAGE_VENDOR "The Glyphmill developers")
set(CPACK_PACKAGE_CONTACT "The Glyphmill developers <glyphmill@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair garbled Cyrillic text on the clipboard")
# The long description, in lines short enough for the package's control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Glyphmill takes the clipboard's text, recodes every line and puts the"
    "result back on the clipboard, with one key (F5). It repairs Russian text"
    "that arrived in the wrong code page: KOI8-R read as Windows-1251,"
    "Windows-1251 read as KOI8-R, DOS code page 866 read as Windows-1251."
    "It also writes Russian text in Latin letters, and scrambles lines for the"
    "eye with its own line cipher."
    "The command glyphmill-recode does the same for files and pipes, repairs"
    "garbled text without being told how it was garbled, and repairs the"
    "clipboard's text in place from a desktop shortcut.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://glyphmill.example.org/")
# dpkg-shlibdeps finds the libraries the program links (Qt, the C++ run time);
# it cannot see the plugins that Qt loads at run time, so those are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# glyphmill-recode --clipboard reaches the Wayland clipboard through wl-clipboard.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-dejavu-core, wl-clipboard")

include(CPack)
