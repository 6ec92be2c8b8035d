#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Trains the repair engine's model of Russian text and writes it as
repair/ModelTables.h: a table that gives every character its class, and the
cost (-ln P, in eighths of a nat) of each class after the two before it,
with the cost of letter case after the case before it.

The training text is what Debian packages ship in Russian: the fortunes of
fortunes-ru, the manual pages of manpages-ru and the Russian message
catalogs (msgstr only) of the installed programs, read with msgunfmt. It is
kept apart from the evaluation corpus in bench/repair/corpus/. To re-train:

    apt-get install fortunes-ru manpages-ru gettext
    python3 repair/gen/train_model.py > repair/ModelTables.h
"""
import glob
import gzip
import math
import re
import subprocess
import sys
import unicodedata

# Classes: 0 is a space or a line break, 1..32 are а..я (ё is е, which
# texts often write for it; a capital is its small letter with the capital
# flag), then the classes below.
SPACE = 0
LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюя"
LATIN = 33
DIGIT = 34
END = 35         # . ! ? …
PAUSE = 36       # , ; :
OPEN = 37        # ( [ { « „ “
CLOSE = 38       # ) ] } » ”
QUOTE = 39       # " ' ‘ ’ ‚
HYPHEN = 40      # - ·  (a middle dot joins units as a hyphen joins words: Н·м)
DASH = 41        # — –
SYMBOL = 42      # other ASCII signs, № ° § € ₽
OTHER = 43
CLASS_COUNT = 44

CAPITAL = 0x40   # flag: a capital letter
RARE = 0x80      # flag: read as its class at an extra cost (a letter of
                 # another Cyrillic alphabet as the Russian one nearest to
                 # it, a Latin letter with a mark as a Latin letter, a
                 # no-break or thin space as a space)

# The letters of the other Cyrillic alphabets, each read as the Russian
# letter nearest to it, so that a correct text in one of those languages
# reads as text and not as the signs that garbled text is made of:
# Ukrainian and Belarusian, and those of Kazakh and its neighbours, which no
# code page of a garbling holds. Letters with a mark over a Russian letter
# (ӑ, ӧ, ѐ) are found by their decomposition and need no entry. The Serbian
# and Macedonian letters (FAR_NEIGHBOURS) cost more: Russian in Windows-1251
# shown as Mac Cyrillic or ISO-8859-5 is made of them.
FAR_NEIGHBOURS = {"ђ": "д", "ј": "й", "љ": "л", "њ": "н", "ћ": "ч", "џ": "ц", "ѓ": "г", "ќ": "к", "ѕ": "з"}
NEIGHBOURS = {
    **FAR_NEIGHBOURS,
    "і": "и", "ї": "и", "є": "е", "ґ": "г", "ў": "у",
    "ә": "а", "ғ": "г", "қ": "к", "ң": "н", "ө": "о", "ұ": "у", "ү": "у", "һ": "х",
    "ҷ": "ч", "ҳ": "х", "ӣ": "и", "ӯ": "у", "җ": "ж", "ҙ": "з", "ҫ": "с", "ӊ": "н", "ӏ": "и",
}
SAME = {"ё": "е"}
SPACES = " \t\n\r"
RARE_SPACES = "\u00a0\u2009\u202f"
PUNCTUATION = {END: ".!?…", PAUSE: ",;:", OPEN: "([{«„“", CLOSE: ")]}»”",
               QUOTE: "\"'‘’‚", HYPHEN: "-·", DASH: "—–"}
# Mathematical signs read as signs: a correct formula (0 ≤ p ≤ 1) is no
# garbled text; a garbled letter that became one (√ for Г in Mac Cyrillic)
# stands glued to the letters of its word, which costs apart.
SYMBOLS = "@#$%^&*+=/\\<>|~`_№°§€₽±×÷≤≥≠≈∞√∆∑∫∂′″¹²³"

TABLE_END = 0x0500           # classes of U+0000..U+04FF are one table
TYPOGRAPHIC = [c for c in "".join(PUNCTUATION.values()) + SYMBOLS + RARE_SPACES if ord(c) >= TABLE_END]


def info(cp):
    ch = chr(cp)
    low = ch.lower()
    if ch in SPACES:
        return SPACE
    if ch in RARE_SPACES:
        return SPACE | RARE
    capital = CAPITAL if low != ch else 0
    if low in SAME:
        low = SAME[low]
    if low in LETTERS and len(low) == 1:
        return (LETTERS.index(low) + 1) | capital
    if low in NEIGHBOURS:
        return (LETTERS.index(NEIGHBOURS[low]) + 1) | capital | RARE
    base = unicodedata.normalize("NFD", low)[0]
    if 0x0400 <= cp < 0x0500 and base != low and base in LETTERS:
        return (LETTERS.index(base) + 1) | capital | RARE
    if "a" <= low <= "z" and len(low) == 1:
        return LATIN | capital
    if 0x00C0 <= cp < 0x0250 and unicodedata.category(ch) in ("Ll", "Lu"):
        return LATIN | capital | RARE
    if "0" <= ch <= "9":
        return DIGIT
    for punctuation, signs in PUNCTUATION.items():
        if ch in signs:
            return punctuation
    if ch in SYMBOLS:
        return SYMBOL
    return OTHER


# Letter case is costed after a state: 0 no letter, 1 a small letter, 2 a
# capital, 3 the start of a sentence (the text's start or an END, then maybe
# spaces, quotes, opening brackets or dashes).
NO_LETTER, SMALL, CAPITAL_LETTER, SENTENCE = range(4)
KEEPS_SENTENCE = (SPACE, OPEN, QUOTE, DASH)


def next_case(state, i):
    c = i & 0x3F
    if 1 <= c <= len(LETTERS) or c == LATIN:
        return CAPITAL_LETTER if i & CAPITAL else SMALL
    if c == END or (state == SENTENCE and c in KEEPS_SENTENCE):
        return SENTENCE
    return NO_LETTER


def fortunes():
    for path in sorted(glob.glob("/usr/share/games/fortunes/ru/*")):
        if path.endswith(".dat") or path.endswith(".u8"):
            continue
        try:
            text = open(path, "rb").read().decode("utf-8")
        except (UnicodeDecodeError, IsADirectoryError):
            continue
        yield from text.split("\n%\n")


ROFF_ESCAPES = [
    (re.compile(r"\\f(\[[^\]]*\]|\(..|.)"), ""),
    (re.compile(r"\\\((em|en)"), "—"),
    (re.compile(r"\\\(lq|\\\(rq"), "\""),
    (re.compile(r"\\\*?\(..|\\\[[^\]]*\]"), ""),
    (re.compile(r"\\[-]"), "-"),
    (re.compile(r"\\[|&^%:]"), ""),
    (re.compile(r"\\e"), "\\\\"),
    (re.compile(r"\\s[-+]?\d"), ""),
]


def manpages():
    for path in sorted(glob.glob("/usr/share/man/ru/man*/*.gz")):
        try:
            source = gzip.open(path).read().decode("utf-8")
        except UnicodeDecodeError:
            continue
        lines = []
        for line in source.splitlines():
            if line.startswith(".\\\"") or line.startswith("'\\\""):
                continue
            if line.startswith(".") or line.startswith("'"):
                parts = line.split(None, 1)
                line = parts[1].replace("\"", "") if len(parts) > 1 else ""
            for pattern, replacement in ROFF_ESCAPES:
                line = pattern.sub(replacement, line)
            lines.append(line)
        yield "\n".join(lines)


def catalogs():
    for path in sorted(glob.glob("/usr/share/locale/ru/LC_MESSAGES/*.mo")):
        run = subprocess.run(["msgunfmt", path], capture_output=True)
        if run.returncode != 0:
            continue
        po = run.stdout.decode("utf-8", "replace")
        for block in re.findall(r'msgstr(?:\[\d\])? ((?:"(?:[^"\\]|\\.)*"\s*)+)', po):
            text = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', block))
            text = text.replace("\\n", "\n").replace("\\t", " ").replace('\\"', '"')
            yield text.replace("&", "").replace("_", "")


def main():
    tri = [0] * CLASS_COUNT ** 3
    bi = [0] * CLASS_COUNT ** 2
    uni = [0] * CLASS_COUNT
    case = [[0, 0] for _ in range(4)]      # [state before][small, capital]
    chars = 0
    for source in (fortunes, manpages, catalogs):
        for text in source():
            text = unicodedata.normalize("NFC", text)
            a = b = SPACE
            state = SENTENCE
            for ch in text:
                i = info(ord(ch))
                c = i & 0x3F
                tri[(a * CLASS_COUNT + b) * CLASS_COUNT + c] += 1
                bi[b * CLASS_COUNT + c] += 1
                uni[c] += 1
                if 1 <= c <= len(LETTERS) or c == LATIN:
                    case[state][1 if i & CAPITAL else 0] += 1
                state = next_case(state, i)
                a, b = b, c
                chars += 1
    if chars < 1_000_000:
        sys.exit(f"only {chars} characters of training text: install fortunes-ru and manpages-ru")

    # Interpolated estimates: each order falls back to the one below it.
    k1, k2, k3 = 0.5, 2.0, 2.0
    total = sum(uni)
    p1 = [(uni[c] + k1) / (total + k1 * CLASS_COUNT) for c in range(CLASS_COUNT)]
    p2 = [0.0] * CLASS_COUNT ** 2
    for b in range(CLASS_COUNT):
        row = sum(bi[b * CLASS_COUNT:(b + 1) * CLASS_COUNT])
        for c in range(CLASS_COUNT):
            p2[b * CLASS_COUNT + c] = (bi[b * CLASS_COUNT + c] + k2 * p1[c]) / (row + k2)
    costs = []
    for a in range(CLASS_COUNT):
        for b in range(CLASS_COUNT):
            base = (a * CLASS_COUNT + b) * CLASS_COUNT
            row = sum(tri[base:base + CLASS_COUNT])
            for c in range(CLASS_COUNT):
                p = (tri[base + c] + k3 * p2[b * CLASS_COUNT + c]) / (row + k3)
                costs.append(min(255, round(-math.log(p) * 8)))
    case_costs = []
    for prev in range(4):
        row = sum(case[prev]) + 2
        case_costs.append([min(255, round(-math.log((n + 1) / row) * 8)) for n in case[prev]])

    out = sys.stdout
    out.write("// SPDX-License-Identifier: MIT\n")
    out.write("// Generated by repair/gen/train_model.py; do not edit.\n")
    out.write(f"// Trained on {chars} characters of fortunes-ru, manpages-ru and the Russian\n")
    out.write("// message catalogs of Debian 12.\n")
    out.write("#pragma once\n\n#include <array>\n#include <cstdint>\n\n")
    out.write("namespace Glyphmill::Repair::detail {\n\n")
    out.write(f"constexpr unsigned ClassCount = {CLASS_COUNT};\n")
    out.write(f"constexpr unsigned SpaceClass = {SPACE};\n")
    out.write(f"constexpr unsigned LastLetterClass = {len(LETTERS)};\n")
    out.write(f"constexpr unsigned LatinClass = {LATIN};\n")
    out.write(f"constexpr unsigned EndClass = {END};\n")
    out.write(f"constexpr unsigned SignClass = {SYMBOL};\n")
    out.write(f"constexpr unsigned OtherClass = {OTHER};\n")
    keeps = " | ".join(f"1ull << {c}" for c in KEEPS_SENTENCE)
    out.write(f"// The classes that keep the start of a sentence before its first letter.\n")
    out.write(f"constexpr unsigned long long KeepsSentence = {keeps};\n")
    out.write(f"constexpr std::uint8_t CapitalFlag = 0x{CAPITAL:02X};\n")
    out.write(f"constexpr std::uint8_t RareFlag = 0x{RARE:02X};\n")
    out.write(f"constexpr std::uint8_t ClassMask = 0x3F;\n")
    out.write(f"constexpr char32_t ClassTableEnd = 0x{TABLE_END:04X};\n\n")
    out.write("// The class of each code point below ClassTableEnd with its flags: 0 space,\n")
    out.write("// 1..32 а..я (ё as е), 33 Latin, 34 digit, 35 . ! ? …, 36 , ; :, 37 opening\n")
    out.write("// and 38 closing brackets and quotes, 39 other quotes, 40 hyphen and middle dot, 41 dashes,\n")
    out.write("// 42 other signs, 43 anything else.\n")
    out.write(f"constexpr std::array<std::uint8_t, 0x{TABLE_END:X}> ClassTable = {{\n")
    for row in range(0, TABLE_END, 16):
        cells = ", ".join(f"0x{info(cp):02X}" for cp in range(row, row + 16))
        out.write(f"    /* U+{row:04X} */ {cells},\n")
    out.write("};\n\n")
    far = sorted(cp for c in FAR_NEIGHBOURS for cp in (ord(c), ord(c.upper())))
    out.write("// The letters of RareFlag that cost more: Serbian and Macedonian ones.\n")
    out.write(f"constexpr std::array<char32_t, {len(far)}> FarNeighbours = {{\n")
    out.write("    " + ", ".join(f"0x{cp:04X}" for cp in far) + ",\n};\n\n")
    out.write("struct PointClass {\n    char32_t point;\n    std::uint8_t info;\n};\n\n")
    out.write("// The classes of the typographic signs above ClassTableEnd, by code point.\n")
    out.write(f"constexpr std::array<PointClass, {len(TYPOGRAPHIC)}> TypographicClasses = {{{{\n")
    for ch in sorted(TYPOGRAPHIC):
        out.write(f"    {{0x{ord(ch):04X}, 0x{info(ord(ch)):02X}}}, // {unicodedata.name(ch)}\n")
    out.write("}};\n\n")
    out.write("// Cost of letter case: [no letter, small, capital, start of a sentence\n")
    out.write("// before][small, capital now].\n")
    out.write("constexpr std::uint8_t CaseCost[4][2] = {\n")
    for row in case_costs:
        out.write(f"    {{{row[0]}, {row[1]}}},\n")
    out.write("};\n\n")
    out.write("// Cost of class c after classes a, b, at [(a * ClassCount + b) * ClassCount + c].\n")
    out.write(f"constexpr std::array<std::uint8_t, {CLASS_COUNT ** 3}> TrigramCost = {{\n")
    for row in range(0, len(costs), 20):
        cells = ", ".join(f"{v:3d}" for v in costs[row:row + 20])
        out.write(f"    /* {row // CLASS_COUNT // CLASS_COUNT:2d} {row // CLASS_COUNT % CLASS_COUNT:2d} {row % CLASS_COUNT:2d} */ {cells},\n")
    out.write("};\n\n} // namespace Glyphmill::Repair::detail\n")


if __name__ == "__main__":
    main()
