// SPDX-License-Identifier: MIT
// Trimming, word extraction and the Latin transliteration of Windows-1251 text.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace Str {

using CharSet = std::bitset<256>;

// Word status codes of ExtractWordEx.
enum : std::uint16_t {
    WordFound = 0,
    WordMissing = 4,   // the working text has fewer words than asked for
    WordTextEmpty = 6, // a word number of 1 or more on an empty working text
};

// Only the byte 0x20 counts as a space.
void TrimRightSpaces(std::string& s);
void TrimLeftSpaces(std::string& s);
void TrimSpaces(std::string& s); // right end first, then left

void TrimRightSet(const CharSet& set, std::string& s);
void TrimLeftSet(const CharSet& set, std::string& s);
void TrimSet(const CharSet& set, std::string& s); // right end first, then left

// Finds word wordNumber (1-based; 0 asks for the whole working text) of text,
// whose words are maximal runs of bytes outside delimiters. wordPosition is
// the 1-based position of the word's first byte in the working text, or 0.
void ExtractWordEx(const CharSet& delimiters, std::string text, std::uint8_t wordNumber,
                   std::int32_t& wordPosition, std::string& word, std::uint16_t& status);
// True when the word was found; word is empty otherwise.
bool ExtractWord(const CharSet& delimiters, std::string text, std::uint8_t wordNumber,
                 std::string& word);

// Latin text of one Windows-1251 byte: 0, 1 or 2 bytes; bytes outside the
// 66 Russian letters come back as themselves.
std::string TranslitChar(unsigned char c);
void TranslitWord(std::string& word);
// Transliterates every space-separated word once, in order, and joins them
// with single spaces (a word that transliterates to nothing still brings its
// space); leading and trailing spaces go. Linear in the line's length.
void TranslitLine(std::string& line);

} // namespace Str
