// SPDX-License-Identifier: MIT
#include "conversions/Cipher.h"

#include "conversions/CodePages.h"

#include <algorithm>
#include <array>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Str {
namespace {

constexpr int MaxOffset = 15;
constexpr std::size_t FilledColumns = KeyTableColumns - 1;

// A fixed 32-bit integer hash (the "lowbias32" mixer: xor-shifts and two odd
// multipliers). Every value it gives is part of the format of encrypted text.
constexpr std::uint32_t Mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

using KeyTable = std::array<std::uint8_t, KeyTableRows * KeyTableColumns>;

// The 1280-byte block: row r, column c is byte (r - 1) * 256 + c; column 0
// of each row stays 0.
KeyTable BuildKeyTable()
{
    KeyTable table{};
    for (int row = 1; row <= KeyTableRows; ++row) {
        for (int column = 1; column < KeyTableColumns; ++column) {
            table[static_cast<std::size_t>((row - 1) * KeyTableColumns + column)] =
                KeyTableCell(row, column);
        }
    }
    return table;
}

// Shifts the n bytes at p by offsets[0..n): 16 at a time with saturating
// byte arithmetic where SSE2 is there (on x86-64 it always is), which is the
// shift rule exactly: bytes above 32 move, and stop at 255 or 0.
template <bool Decrypt>
void ShiftBytes(char* p, const std::uint8_t* offsets, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i firstShifted = _mm_set1_epi8(33);
    for (; k + 16 <= n; k += 16) {
        auto* at = reinterpret_cast<__m128i*>(p + k);
        const __m128i b = _mm_loadu_si128(at);
        const __m128i shifted = _mm_cmpeq_epi8(_mm_max_epu8(b, firstShifted), b);
        const __m128i o =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k)), shifted);
        _mm_storeu_si128(at, Decrypt ? _mm_subs_epu8(b, o) : _mm_adds_epu8(b, o));
    }
#endif
    for (; k < n; ++k) {
        const auto b = static_cast<std::uint8_t>(p[k]);
        p[k] = static_cast<char>(Decrypt ? DecryptByte(b, offsets[k]) : EncryptByte(b, offsets[k]));
    }
}

// Shifts every byte of s by the offsets of one row (cells[1..255]), starting
// again at column 1 after column 255.
template <bool Decrypt>
void ShiftLine(std::string& s, const std::uint8_t* cells)
{
    char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        const std::size_t chunk = std::min(left, FilledColumns);
        ShiftBytes<Decrypt>(p, cells + 1, chunk);
        p += chunk;
        left -= chunk;
    }
}

} // namespace

std::uint8_t KeyTableCell(int row, int column)
{
    if (row < 1 || row > KeyTableRows || column < 1 || column >= KeyTableColumns) {
        return 0;
    }
    const auto cell = static_cast<std::uint32_t>((row - 1) * KeyTableColumns + column);
    return static_cast<std::uint8_t>(1 + Mix(cell) % MaxOffset);
}

std::uint8_t KeyOffset(int row, std::size_t position)
{
    if (position == 0) {
        return 0;
    }
    return KeyTableCell(row, static_cast<int>((position - 1) % FilledColumns + 1));
}

// Bytes 0..32 are shifted by 0, which leaves them as they are. Choosing the
// shift instead of branching on the byte keeps the line loops free of
// mispredictions on text with spaces.
std::uint8_t EncryptByte(std::uint8_t b, std::uint8_t offset)
{
    const int sum = int{b} + (b > 32 ? int{offset} : 0);
    return static_cast<std::uint8_t>(sum <= 255 ? sum : 255);
}

std::uint8_t DecryptByte(std::uint8_t b, std::uint8_t offset)
{
    const int difference = int{b} - (b > 32 ? int{offset} : 0);
    return static_cast<std::uint8_t>(difference > 0 ? difference : 0);
}

std::int32_t CryptLines(bool decrypt, bool viaDos, TStrings& lines)
{
    std::int32_t treated = 0;
    if (lines.count() <= 0) {
        return treated;
    }
    const KeyTable table = BuildKeyTable();
    int row = 0;
    // The count is read afresh before each line, as the list may change under us.
    for (int index = -1; lines.count() - 1 > index;) {
        ++index;
        std::string line = lines.get(index);
        if (!decrypt && viaDos) {
            WinToDos(line);
        }
        ++treated;
        row = row % KeyTableRows + 1;
        const std::uint8_t* cells = table.data() + (row - 1) * KeyTableColumns;
        if (decrypt) {
            ShiftLine<true>(line, cells);
        } else {
            ShiftLine<false>(line, cells);
        }
        if (decrypt && viaDos) {
            DosToWin(line);
        }
        lines.replace(index, line);
    }
    return treated;
}

} // namespace Str
