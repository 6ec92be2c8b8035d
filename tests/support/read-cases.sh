# SPDX-License-Identifier: MIT
# What the end-to-end tests of reading the clipboard share, X11 and Wayland
# alike: the reasons the window gives for a failed read, and the texts the
# other program offers, garbled as KOI8-R read as Windows-1251 (what F5 in
# its first mode repairs). The texts leave out Ё and ё, which the code-page
# maps keep as they are. Sourced by a test script.

reason_silent="Программа, которой принадлежит буфер обмена, не отвечает."
reason_refused="Программа, которой принадлежит буфер обмена, не отдала текст."
reason_gone="Программа, которой принадлежит буфер обмена, закрылась или сменилась во время передачи."

as_koi() { iconv -f UTF-8 -t KOI8-R | iconv -f CP1251 -t UTF-8; }

# Writes russian.txt and russian2.txt, with EOL after each line, and their
# garbled forms koi.txt and koi2.txt into DIR.
sample_texts() { # DIR EOL
    printf 'Съешь же этих мягких французских булок,%sда выпей чаю.%s' "$2" "$2" >"$1/russian.txt"
    as_koi <"$1/russian.txt" >"$1/koi.txt"
    printf 'В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!%s' "$2" >"$1/russian2.txt"
    as_koi <"$1/russian2.txt" >"$1/koi2.txt"
}
