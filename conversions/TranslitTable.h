// SPDX-License-Identifier: MIT
// The Latin transliteration of the 66 Russian letters of Windows-1251.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Str::detail {

constexpr const char* Same = nullptr; // the byte stands for itself

// Source: Glyphmill's own transliteration of the Windows-1251 letters А..я,
// Ё (0xA8) and ё (0xB8); a capital gives its small letter's text with the
// first letter in upper case. Indexed by byte - 0x80.
constexpr std::array<const char*, 128> TranslitHighBytes = {
    /* 0x80 */ Same, Same, Same, Same, Same, Same, Same, Same,
    /* 0x88 */ Same, Same, Same, Same, Same, Same, Same, Same,
    /* 0x90 */ Same, Same, Same, Same, Same, Same, Same, Same,
    /* 0x98 */ Same, Same, Same, Same, Same, Same, Same, Same,
    /* 0xA0 */ Same, Same, Same, Same, Same, Same, Same, Same,
    /* 0xA8 */ "E",  Same, Same, Same, Same, Same, Same, Same,
    /* 0xB0 */ Same, Same, Same, Same, Same, Same, Same, Same,
    /* 0xB8 */ "e",  Same, Same, Same, Same, Same, Same, Same,
    /* 0xC0 */ "A",  "B",  "V",  "G",  "D",  "E",  "G",  "Z",
    /* 0xC8 */ "I",  "Ij", "K",  "L",  "M",  "N",  "O",  "P",
    /* 0xD0 */ "R",  "S",  "T",  "U",  "F",  "H",  "C",  "Ch",
    /* 0xD8 */ "Sh", "Sh", "`",  "I",  "",   "E",  "U",  "Ja",
    /* 0xE0 */ "a",  "b",  "v",  "g",  "d",  "e",  "g",  "z",
    /* 0xE8 */ "i",  "ij", "k",  "l",  "m",  "n",  "o",  "p",
    /* 0xF0 */ "r",  "s",  "t",  "u",  "f",  "h",  "c",  "ch",
    /* 0xF8 */ "sh", "sh", "`",  "i",  "",   "e",  "u",  "ja",
};

// Latin text of one byte, padded to two bytes so that it can be stored whole.
struct alignas(4) LatinText {
    char bytes[2];
    std::uint8_t length; // 0, 1 or 2
};

constexpr std::size_t TextLength(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

constexpr std::array<LatinText, 256> MakeTranslitMap()
{
    std::array<LatinText, 256> map{};
    for (std::size_t b = 0; b < map.size(); ++b) {
        const char* text = b < 0x80 ? Same : TranslitHighBytes[b - 0x80];
        if (text == Same) {
            map[b] = LatinText{{static_cast<char>(b), '\0'}, 1};
        } else {
            const std::size_t n = TextLength(text);
            map[b] = LatinText{{n > 0 ? text[0] : '\0', n > 1 ? text[1] : '\0'},
                               static_cast<std::uint8_t>(n)};
        }
    }
    return map;
}

// The Latin text of every byte value 0x00..0xFF.
constexpr std::array<LatinText, 256> TranslitMap = MakeTranslitMap();

// Stores the Latin text of c at out whole (two bytes) and returns the end of
// the part that counts.
inline char* PutLatin(unsigned char c, char* out)
{
    const LatinText& text = TranslitMap[c];
    std::memcpy(out, text.bytes, sizeof text.bytes);
    return out + text.length;
}

constexpr int CountLetters()
{
    int letters = 0;
    for (const char* text : TranslitHighBytes) {
        letters += text != Same ? 1 : 0;
    }
    return letters;
}

// A text of at most two ASCII bytes without a space: the spaces of a
// transliterated line are then exactly the ones that separate its words.
constexpr bool IsPlainText(const char* text)
{
    const std::size_t n = TextLength(text);
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] <= ' ' || text[i] > '~') {
            return false;
        }
    }
    return n <= 2;
}

constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool IsCapitalOf(const char* capital, const char* small)
{
    const std::size_t n = TextLength(small);
    if (TextLength(capital) != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (capital[i] != (i == 0 ? ToUpper(small[i]) : small[i])) {
            return false;
        }
    }
    return true;
}

constexpr bool CheckLetters()
{
    for (const char* text : TranslitHighBytes) {
        if (text != Same && !IsPlainText(text)) {
            return false;
        }
    }
    // А..Я (0xC0..0xDF) and Ё (0xA8) against а..я (0xE0..0xFF) and ё (0xB8).
    for (std::size_t i = 0x40; i < 0x60; ++i) {
        if (!IsCapitalOf(TranslitHighBytes[i], TranslitHighBytes[i + 0x20])) {
            return false;
        }
    }
    return IsCapitalOf(TranslitHighBytes[0x28], TranslitHighBytes[0x38]);
}

static_assert(CountLetters() == 66, "the 64 letters А..я with Ё and ё");
static_assert(CheckLetters(), "ASCII texts of 0..2 bytes; capitals match their small letters");
static_assert(TranslitMap[' '].length == 1 && TranslitMap[' '].bytes[0] == ' ');

} // namespace Str::detail
