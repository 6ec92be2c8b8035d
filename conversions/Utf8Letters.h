// SPDX-License-Identifier: MIT
// A map of the 64 Russian letters А..я (U+0410..U+044F) onto characters of
// two UTF-8 bytes, applied straight to UTF-8 text. A stretch of ASCII and
// such letters keeps its length when mapped, so a processor with AVX2 or
// AVX-512 maps it 32 or 64 bytes at a time. The code-page modes map the letters so, and so does
// the repair of one Cyrillic code page shown as another.
#pragma once

#include <array>
#include <cstddef>

namespace Str::detail {

// The two UTF-8 bytes of the character that each letter becomes, by the
// letter's place from А.
struct LetterMap {
    std::array<unsigned char, 64> lead{};
    std::array<unsigned char, 64> trail{};
};

enum class LetterPath {
    Scalar,     // a letter at a time; available everywhere
    Avx2,       // 32 bytes at a time, the letters found by compares and mapped by 16-entry pshufb lookups
    Avx512Vbmi, // 64 bytes at a time, each table one 64-entry vpermb lookup
};

constexpr std::array<LetterPath, 3> AllLetterPaths = {LetterPath::Scalar, LetterPath::Avx2, LetterPath::Avx512Vbmi};

// Whether this processor (and this build's architecture) can run path.
bool LetterPathAvailable(LetterPath path);

// The length of the longest start of the n bytes at in that is made of ASCII
// and whole letters. Writes that start mapped (ASCII as it is) to out, unless
// out is null, and may write anything to the rest of out's n bytes. Reads
// only the n bytes at in. A path that is not available falls back to
// LetterPath::Scalar.
std::size_t MapLetters(const LetterMap& map, const unsigned char* in, std::size_t n, unsigned char* out,
                       LetterPath path);

// The same through the fastest available path.
std::size_t MapLetters(const LetterMap& map, const unsigned char* in, std::size_t n, unsigned char* out);

} // namespace Str::detail
