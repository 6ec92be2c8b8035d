// SPDX-License-Identifier: MIT
// The four code-page passes and the byte-map paths under them.
//
// Input: one byte that places the data 0..63 bytes into a guarded buffer (so
// that vector blocks start anywhere) and chooses whether a map of the input's
// own is tried, then (for that map) 128 bytes giving table[0x80..0xFF], then
// the data.
//
// Oracle: each pass keeps the length and gives its one-byte map applied byte
// by byte; every byte-map path this processor can run gives the plain
// lookup's bytes and writes no byte outside the data, for the four maps and
// for any map that keeps the bytes below 0x80.
#include "conversions/ByteMap.h"
#include "conversions/CodePages.h"
#include "fuzz/DosBytes.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Str::detail::ByteTable;
using Str::detail::Path;

struct Pass {
    const char* name;
    void (*pass)(std::string&);
    unsigned char (*map)(unsigned char);
};

const Pass Passes[] = {
    {"WinToKoi", Str::WinToKoi, Str::WinToKoiChar},
    {"KoiToWin", Str::KoiToWin, Str::KoiToWinChar},
    {"WinToDos", Str::WinToDos, Fuzz::WinToDosByte},
    {"DosToWin", Str::DosToWin, Fuzz::DosToWinByte},
};

constexpr std::size_t Guard = 64;
constexpr unsigned char GuardByte = 0xA5;

std::string Lookup(const ByteTable& table, const unsigned char* data, std::size_t n)
{
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(table[data[i]]);
    return out;
}

// Runs every available path over the data, once in a buffer of exactly its
// size (so that AddressSanitizer sees a read past either end) and once at
// the given offset inside guard bytes (so that a vector store past either
// end, which the sanitizer does not see, shows in the guards).
void CheckPaths(const ByteTable& table, const unsigned char* data, std::size_t n,
                std::size_t offset)
{
    const std::string expected = Lookup(table, data, n);
    for (const Path path : Str::detail::AllPaths) {
        if (!Str::detail::PathAvailable(path))
            continue;

        const std::unique_ptr<unsigned char[]> exact(new unsigned char[n]);
        if (n > 0)
            std::memcpy(exact.get(), data, n);
        Str::detail::ApplyMap(table, exact.get(), n, path);
        Fuzz::Check(std::memcmp(exact.get(), expected.data(), n) == 0,
                    "a byte-map path differs from the lookup", static_cast<std::size_t>(path));

        const std::size_t size = Guard + offset + n + Guard;
        const std::unique_ptr<unsigned char[]> padded(new unsigned char[size]);
        std::memset(padded.get(), GuardByte, size);
        unsigned char* at = padded.get() + Guard + offset;
        if (n > 0)
            std::memcpy(at, data, n);
        Str::detail::ApplyMap(table, at, n, path);
        Fuzz::Check(std::memcmp(at, expected.data(), n) == 0,
                    "a byte-map path differs from the lookup at an offset",
                    static_cast<std::size_t>(path));
        const auto untouched = [](const unsigned char* first, const unsigned char* last) {
            return std::all_of(first, last, [](unsigned char b) { return b == GuardByte; });
        };
        Fuzz::Check(untouched(padded.get(), at) && untouched(at + n, padded.get() + size),
                    "a byte-map path wrote outside the data", static_cast<std::size_t>(path));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t offset = data[0] % 64;
    const bool ownMap = (data[0] & 0x40) != 0;
    ++data;
    --size;

    for (const Pass& pass : Passes) {
        std::string s(reinterpret_cast<const char*>(data), size);
        pass.pass(s);
        Fuzz::Check(s.size() == size, pass.name);
        for (std::size_t i = 0; i < size; ++i)
            Fuzz::Check(static_cast<unsigned char>(s[i]) == pass.map(data[i]), pass.name, i);

        ByteTable table{};
        for (std::size_t b = 0; b < table.size(); ++b)
            table[b] = pass.map(static_cast<unsigned char>(b));
        CheckPaths(table, data, size, offset);
    }

    constexpr std::size_t UpperHalf = 128;
    if (ownMap && size >= UpperHalf) {
        ByteTable table{};
        for (std::size_t b = 0; b < UpperHalf; ++b)
            table[b] = static_cast<unsigned char>(b);
        std::copy(data, data + UpperHalf, table.begin() + UpperHalf);
        CheckPaths(table, data + UpperHalf, size - UpperHalf, offset);
    }
    return 0;
}
