// SPDX-License-Identifier: MIT
// The word-by-word definition of the line transliteration, which the tests
// and the fuzzer hold the fast one to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversions/Words.h"

namespace WordsModel {

// ExtractWord with N = 1, 2, ..., a space before each word, then TrimSpaces.
// It stands only for lines of at most 254 words, where the 8-bit N never
// wraps to 0 ("the whole text").
inline std::string TranslitLineByWords(const std::string& line)
{
    if (line.empty())
        return line;
    const Str::CharSet spaceOnly = Str::CharSet().set(' ');
    std::string latin;
    std::string word;
    for (std::uint8_t n = 1; n != 0 && Str::ExtractWord(spaceOnly, line, n, word); ++n) {
        Str::TranslitWord(word);
        latin += ' ';
        latin += word;
    }
    Str::TrimSpaces(latin);
    return latin;
}

// The runs of bytes other than the space.
inline std::size_t CountWords(const std::string& line)
{
    std::size_t words = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
        words += line[i] != ' ' && (i == 0 || line[i - 1] == ' ') ? 1 : 0;
    return words;
}

} // namespace WordsModel
