// SPDX-License-Identifier: MIT
// Applies a 256-entry byte map to a buffer in place, by table lookup or, on
// x86 processors that have them, with AVX2 or AVX-512 VBMI instructions.
// Every path gives the same bytes; they differ only in speed.
#pragma once

#include <array>
#include <cstddef>

namespace Str::detail {

// table[b] is the value that replaces byte b.
using ByteTable = std::array<unsigned char, 256>;

enum class Path {
    Scalar,     // table lookups; available everywhere
    Avx2,       // 16-entry pshufb lookups, one per changed row of 16 values
    Avx512Vbmi, // one 128-entry vpermi2b lookup per 64 bytes
};

constexpr std::array<Path, 3> AllPaths = {Path::Scalar, Path::Avx2, Path::Avx512Vbmi};

// Whether this processor (and this build's architecture) can run path.
bool PathAvailable(Path path);

// The fastest available path, chosen on the first call.
Path FastestPath();

// Replaces each of the n bytes at data by table[byte], in place, and touches
// no byte outside them. table must give every byte below 0x80 back
// unchanged: the paths look only at bytes 0x80..0xFF. A path that is not
// available falls back to Path::Scalar.
void ApplyMap(const ByteTable& table, unsigned char* data, std::size_t n, Path path);

// The same with FastestPath().
void ApplyMap(const ByteTable& table, unsigned char* data, std::size_t n);

} // namespace Str::detail
