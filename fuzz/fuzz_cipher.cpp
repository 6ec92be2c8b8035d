// SPDX-License-Identifier: MIT
// The line cipher on line lists of any shape.
//
// Input (read with FuzzedDataProvider): whether the DOS code-page step is
// taken, then lines of 0..700 bytes each, at most 40 of them.
//
// Oracle: encrypting and decrypting each give every byte by the shift rule
// with the offset of its line's row and its position (columns repeating
// past 255); encrypting then decrypting gives back every byte but the
// documented losses: with the code-page step the Windows-1251 bytes
// 0x80..0xAF come back 0x40 higher, and a byte held at 255 when encrypting
// comes back as 255 minus its offset. Both calls treat every line and add
// or remove none.
#include "conversions/Cipher.h"
#include "conversions/LineList.h"
#include "fuzz/DosBytes.h"
#include "fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxLines = 40;
constexpr std::size_t MaxLineLength = 700;

int Row(std::size_t line)
{
    return static_cast<int>(line % Str::KeyTableRows) + 1;
}

int Offset(std::size_t line, std::size_t index)
{
    return Str::KeyTableCell(Row(line), static_cast<int>(index % 255 + 1));
}

int Encrypted(int b, int offset)
{
    return b > 32 ? std::min(b + offset, 255) : b;
}

int Decrypted(int b, int offset)
{
    return b > 32 ? std::max(b - offset, 0) : b;
}

using Model = unsigned char (*)(unsigned char b, std::size_t line, std::size_t index, bool viaDos);

unsigned char EncryptModel(unsigned char b, std::size_t line, std::size_t index, bool viaDos)
{
    const int dos = viaDos ? Fuzz::WinToDosByte(b) : b;
    return static_cast<unsigned char>(Encrypted(dos, Offset(line, index)));
}

unsigned char DecryptModel(unsigned char b, std::size_t line, std::size_t index, bool viaDos)
{
    const auto shifted = static_cast<unsigned char>(Decrypted(b, Offset(line, index)));
    return viaDos ? Fuzz::DosToWinByte(shifted) : shifted;
}

// What encrypting then decrypting gives back for the original byte b.
unsigned char RoundTripModel(unsigned char b, std::size_t line, std::size_t index, bool viaDos)
{
    const int offset = Offset(line, index);
    const int dos = viaDos ? Fuzz::WinToDosByte(b) : b;
    if (dos > 32 && dos + offset > 255) {
        const auto lost = static_cast<unsigned char>(255 - offset);
        return viaDos ? Fuzz::DosToWinByte(lost) : lost;
    }
    return viaDos && b >= 0x80 && b <= 0xAF ? static_cast<unsigned char>(b + 0x40) : b;
}

void CheckLines(const Str::TStringList& got, const std::vector<std::string>& from, Model model,
                bool viaDos, const char* what)
{
    Fuzz::Check(got.lines().size() == from.size(), what);
    for (std::size_t line = 0; line < from.size(); ++line) {
        const std::string& in = from[line];
        const std::string& out = got.lines()[line];
        Fuzz::Check(out.size() == in.size(), what, line);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const auto b = static_cast<unsigned char>(in[i]);
            Fuzz::Check(static_cast<unsigned char>(out[i]) == model(b, line, i, viaDos), what,
                        line, i);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool viaDos = input.ConsumeBool();
    std::vector<std::string> lines;
    while (input.remaining_bytes() > 0 && lines.size() < MaxLines) {
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, MaxLineLength);
        lines.push_back(input.ConsumeBytesAsString(length));
    }
    const auto count = static_cast<std::int32_t>(lines.size());

    Str::TStringList encrypted(lines);
    Fuzz::Check(Str::CryptLines(false, viaDos, encrypted) == count, "lines encrypted");
    CheckLines(encrypted, lines, EncryptModel, viaDos, "encrypting");

    Str::TStringList roundTrip(encrypted.lines());
    Fuzz::Check(Str::CryptLines(true, viaDos, roundTrip) == count, "lines decrypted");
    CheckLines(roundTrip, lines, RoundTripModel, viaDos, "encrypting then decrypting");

    // Text that was never encrypted is lowered by the same rule.
    Str::TStringList decrypted(lines);
    Fuzz::Check(Str::CryptLines(true, viaDos, decrypted) == count, "lines decrypted");
    CheckLines(decrypted, lines, DecryptModel, viaDos, "decrypting");
    return 0;
}
