// SPDX-License-Identifier: MIT
// The two DOS one-byte maps as functions that return the byte, like the
// KOI8-R ones, for the fuzzers' models.
#pragma once

#include "conversions/CodePages.h"

namespace Fuzz {

inline unsigned char WinToDosByte(unsigned char c)
{
    Str::WinToDosChar(c);
    return c;
}

inline unsigned char DosToWinByte(unsigned char c)
{
    Str::DosToWinChar(c);
    return c;
}

} // namespace Fuzz
