// SPDX-License-Identifier: MIT
// Byte-for-byte recoding of the 64 Russian letters А..я (without Ё and ё)
// between Windows-1251, KOI8-R (RFC 1489) and DOS code page 866.
// Every other byte value passes unchanged.
#pragma once

#include <string>

namespace Str {

unsigned char WinToKoiChar(unsigned char c);
unsigned char KoiToWinChar(unsigned char c);
void WinToDosChar(unsigned char& c);
void DosToWinChar(unsigned char& c);

// Each pass replaces every byte of s by its map's value, in place; the length
// never changes and an empty string is not touched.
void WinToKoi(std::string& s);
void KoiToWin(std::string& s);
void WinToDos(std::string& s);
void DosToWin(std::string& s);

} // namespace Str
