// SPDX-License-Identifier: MIT
// The line cipher: every byte above 32 of a line is shifted by an offset
// from a fixed table, chosen by the line's row (its index mod 5) and the
// byte's position. It scrambles text for the eye; it is no protection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversions/LineList.h"

namespace Str {

constexpr int KeyTableRows = 5;
constexpr int KeyTableColumns = 256; // column 0 is never used

// The offset, 1..15, at row 1..5 and column 1..255 of the fixed table; 0 for
// any other row or column. The table is the format of every encrypted text.
std::uint8_t KeyTableCell(int row, int column);
// The offset used for the byte at position p (1-based) of a line of the
// given row; past column 255 the columns repeat: ((p - 1) mod 255) + 1.
// 0 for position 0.
std::uint8_t KeyOffset(int row, std::size_t position);

// One byte shifted by its offset: bytes 0..32 never change; others go up to
// at most 255 (encrypting) or down to at least 0 (decrypting).
std::uint8_t EncryptByte(std::uint8_t b, std::uint8_t offset);
std::uint8_t DecryptByte(std::uint8_t b, std::uint8_t offset);

// Encrypts (decrypt false) or decrypts every line of lines in place; with
// viaDos, WinToDos is applied before encrypting and DosToWin after
// decrypting. Returns the number of lines treated.
std::int32_t CryptLines(bool decrypt, bool viaDos, TStrings& lines);

} // namespace Str
