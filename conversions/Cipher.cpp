#include "conversions/Cipher.h"

#include "conversions/CodePages.h"

#include <algorithm>
#include <array>
#include <string>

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

// Shifts every byte of s by the offsets of one row (cells[1..255]), starting
// again at column 1 after column 255.
template <std::uint8_t (*shift)(std::uint8_t, std::uint8_t)>
void ShiftLine(std::string& s, const std::uint8_t* cells)
{
    char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        const std::size_t chunk = std::min(left, FilledColumns);
        for (std::size_t k = 0; k < chunk; ++k) {
            p[k] = static_cast<char>(shift(static_cast<std::uint8_t>(p[k]), cells[k + 1]));
        }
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
            ShiftLine<DecryptByte>(line, cells);
        } else {
            ShiftLine<EncryptByte>(line, cells);
        }
        if (decrypt && viaDos) {
            DosToWin(line);
        }
        lines.replace(index, line);
    }
    return treated;
}

} // namespace Str
