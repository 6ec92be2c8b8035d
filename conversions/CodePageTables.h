// SPDX-License-Identifier: MIT
// The 64 Russian letters А..Я, а..я (without Ё and ё) in Windows-1251,
// KOI8-R and DOS code page 866, and the four one-byte maps built from them.
// Every byte that is not one of the 64 letters maps to itself.
#pragma once

#include <array>
#include <cstddef>

#include "conversions/ByteMap.h"

namespace Str::detail {

// Windows-1251 holds А..Я, а..я in alphabetical order at 0xC0..0xFF, so the
// letter tables below are indexed by the Windows-1251 value minus 0xC0.
constexpr unsigned WinLetterFirst = 0xC0;
constexpr std::size_t LetterCount = 64;

using LetterTable = std::array<unsigned char, LetterCount>;

// Source: RFC 1489 (KOI8-R).
constexpr LetterTable KoiLetters = {
    /* 0xC0 */ 0xE1, 0xE2, 0xF7, 0xE7, 0xE4, 0xE5, 0xF6, 0xFA,
    /* 0xC8 */ 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
    /* 0xD0 */ 0xF2, 0xF3, 0xF4, 0xF5, 0xE6, 0xE8, 0xE3, 0xFE,
    /* 0xD8 */ 0xFB, 0xFD, 0xFF, 0xF9, 0xF8, 0xFC, 0xE0, 0xF1,
    /* 0xE0 */ 0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA,
    /* 0xE8 */ 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    /* 0xF0 */ 0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE,
    /* 0xF8 */ 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1,
};

// Source: IBM code page 866 (DOS Cyrillic).
constexpr LetterTable DosLetters = {
    /* 0xC0 */ 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    /* 0xC8 */ 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    /* 0xD0 */ 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    /* 0xD8 */ 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    /* 0xE0 */ 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    /* 0xE8 */ 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    /* 0xF0 */ 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    /* 0xF8 */ 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
};

constexpr ByteTable IdentityMap()
{
    ByteTable map{};
    for (std::size_t b = 0; b < map.size(); ++b)
        map[b] = static_cast<unsigned char>(b);
    return map;
}

// Windows-1251 to the code page of letters.
constexpr ByteTable MapFromWin(const LetterTable& letters)
{
    ByteTable map = IdentityMap();
    for (std::size_t i = 0; i < LetterCount; ++i)
        map[WinLetterFirst + i] = letters[i];
    return map;
}

// The code page of letters to Windows-1251: the inverse of MapFromWin(letters)
// on the 64 letters, the identity elsewhere.
constexpr ByteTable MapToWin(const LetterTable& letters)
{
    ByteTable map = IdentityMap();
    for (std::size_t i = 0; i < LetterCount; ++i)
        map[letters[i]] = static_cast<unsigned char>(WinLetterFirst + i);
    return map;
}

constexpr ByteTable WinToKoiMap = MapFromWin(KoiLetters);
constexpr ByteTable KoiToWinMap = MapToWin(KoiLetters);
constexpr ByteTable WinToDosMap = MapFromWin(DosLetters);
constexpr ByteTable DosToWinMap = MapToWin(DosLetters);

constexpr bool IsOneToOne(const LetterTable& letters)
{
    for (std::size_t i = 0; i < LetterCount; ++i)
        for (std::size_t j = i + 1; j < LetterCount; ++j)
            if (letters[i] == letters[j])
                return false;
    return true;
}

constexpr std::size_t ChangedCount(const ByteTable& map)
{
    std::size_t changed = 0;
    for (std::size_t b = 0; b < map.size(); ++b)
        changed += map[b] != b;
    return changed;
}

// b <= 0x7F stays b: the string passes rely on it.
constexpr bool KeepsAscii(const ByteTable& map)
{
    for (std::size_t b = 0; b < 0x80; ++b)
        if (map[b] != b)
            return false;
    return true;
}

// second[first[b]] == b for every byte b.
constexpr bool Undoes(const ByteTable& second, const ByteTable& first)
{
    for (std::size_t b = 0; b < first.size(); ++b)
        if (second[first[b]] != b)
            return false;
    return true;
}

constexpr bool UndoesOnLetters(const ByteTable& second, const ByteTable& first)
{
    for (std::size_t b = WinLetterFirst; b < first.size(); ++b)
        if (second[first[b]] != b)
            return false;
    return true;
}

// KOI8-R puts each small letter 0x20 below its capital (а 0xC1, А 0xE1).
constexpr bool KoiSmallBelowCapitals()
{
    for (std::size_t i = 0; i < LetterCount / 2; ++i)
        if (KoiLetters[i] < 0xE0 || KoiLetters[i + LetterCount / 2] != KoiLetters[i] - 0x20)
            return false;
    return true;
}

// А..п 0x40 below Windows-1251, р..я 0x10 below.
constexpr bool DosLettersShifted()
{
    for (std::size_t i = 0; i < LetterCount; ++i) {
        const std::size_t win = WinLetterFirst + i;
        if (DosLetters[i] != (win < 0xF0 ? win - 0x40 : win - 0x10))
            return false;
    }
    return true;
}

static_assert(IsOneToOne(KoiLetters) && IsOneToOne(DosLetters));
static_assert(KoiSmallBelowCapitals());
static_assert(DosLettersShifted());
static_assert(ChangedCount(WinToKoiMap) == LetterCount && ChangedCount(KoiToWinMap) == LetterCount);
static_assert(ChangedCount(WinToDosMap) == LetterCount && ChangedCount(DosToWinMap) == LetterCount);
static_assert(KeepsAscii(WinToKoiMap) && KeepsAscii(KoiToWinMap));
static_assert(KeepsAscii(WinToDosMap) && KeepsAscii(DosToWinMap));
// The KOI maps are one-to-one over all 256 values and undo each other.
static_assert(Undoes(KoiToWinMap, WinToKoiMap) && Undoes(WinToKoiMap, KoiToWinMap));
// The DOS maps undo each other only on the letters: WinToDos is not
// one-to-one (0xAB « and 0xEB л both give 0xAB).
static_assert(UndoesOnLetters(DosToWinMap, WinToDosMap));
static_assert(WinToDosMap[0xAB] == 0xAB && WinToDosMap[0xEB] == 0xAB);
// DOS а (0xA0) is Windows-1251 а (0xE0), looked up once; 0xE0 is DOS р.
static_assert(DosToWinMap[0xA0] == 0xE0 && DosToWinMap[0xE0] == 0xF0);

} // namespace Str::detail
