// SPDX-License-Identifier: MIT
// The inner loop of the line transliteration, by table lookups or, on x86
// processors that have them, with AVX-512 VBMI2 instructions. Every path
// gives the same bytes; they differ only in speed.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace Str::detail {

enum class TranslitPath {
    Scalar,      // one two-byte store per input byte; available everywhere
    Avx512Vbmi2, // 64 bytes at a time: vpermi2b lookups, then vpcompressb
};

constexpr std::array<TranslitPath, 2> AllTranslitPaths = {TranslitPath::Scalar,
                                                          TranslitPath::Avx512Vbmi2};

// Whether this processor (and this build's architecture) can run path.
bool TranslitPathAvailable(TranslitPath path);

// The fastest available path, chosen on the first call.
TranslitPath FastestTranslitPath();

// The length of the Latin text of the n bytes at in, plus 2: the room that
// PutLatinLine needs for them.
std::size_t LatinRoom(TranslitPath path, const char* in, std::size_t n);

// Writes the Latin text of the n bytes at in to out, except that a space
// that follows a space, or stands first, leaves nothing; returns the end of
// what it wrote. Reads only the n bytes at in and writes only within the
// LatinRoom(path, in, n) bytes at out. Spaces may remain at either end (after
// words that transliterate to nothing). A path that is not available falls
// back to TranslitPath::Scalar.
char* PutLatinLine(TranslitPath path, const char* in, std::size_t n, char* out);

// Str::TranslitLine through the given path.
void TranslitLineWith(TranslitPath path, std::string& line);

} // namespace Str::detail
