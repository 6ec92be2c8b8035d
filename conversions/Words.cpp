// SPDX-License-Identifier: MIT
#include "conversions/Words.h"

#include "conversions/TranslitSimd.h"
#include "conversions/TranslitTable.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace Str {
namespace {

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool IsSpace(unsigned char c) { return c == 0x20; }

template <typename InSet>
void TrimRightWhile(std::string& s, InSet inSet)
{
    std::size_t end = s.size();
    while (end > 0 && inSet(Byte(s[end - 1]))) {
        --end;
    }
    s.erase(end);
}

template <typename InSet>
void TrimLeftWhile(std::string& s, InSet inSet)
{
    std::size_t begin = 0;
    while (begin < s.size() && inSet(Byte(s[begin]))) {
        ++begin;
    }
    s.erase(0, begin);
}

} // namespace

void TrimRightSpaces(std::string& s) { TrimRightWhile(s, IsSpace); }
void TrimLeftSpaces(std::string& s) { TrimLeftWhile(s, IsSpace); }

void TrimSpaces(std::string& s)
{
    TrimRightSpaces(s);
    TrimLeftSpaces(s);
}

void TrimRightSet(const CharSet& set, std::string& s)
{
    TrimRightWhile(s, [&set](unsigned char c) { return set[c]; });
}

void TrimLeftSet(const CharSet& set, std::string& s)
{
    TrimLeftWhile(s, [&set](unsigned char c) { return set[c]; });
}

void TrimSet(const CharSet& set, std::string& s)
{
    TrimRightSet(set, s);
    TrimLeftSet(set, s);
}

void ExtractWordEx(const CharSet& delimiters, std::string text, std::uint8_t wordNumber,
                   std::int32_t& wordPosition, std::string& word, std::uint16_t& status)
{
    wordPosition = 0;
    word.clear();

    // Three single passes, deliberately not repeated until nothing changes:
    // the working text may still begin or end with delimiters.
    TrimSpaces(text);
    TrimSet(delimiters, text);
    TrimSpaces(text);

    if (wordNumber == 0) {
        word = std::move(text);
        status = WordFound;
    } else if (text.empty()) {
        status = WordTextEmpty;
    } else {
        status = WordMissing;
        const std::size_t n = text.size();
        const auto isDelimiter = [&](std::size_t i) { return delimiters[Byte(text[i])]; };
        std::size_t i = 0;
        unsigned words = 0;
        while (i < n) {
            while (i < n && isDelimiter(i)) {
                ++i;
            }
            if (i == n) {
                break;
            }
            const std::size_t start = i;
            while (i < n && !isDelimiter(i)) {
                ++i;
            }
            if (++words == wordNumber) {
                word.assign(text, start, i - start);
                wordPosition = static_cast<std::int32_t>(start + 1);
                status = WordFound;
                break;
            }
        }
    }

    // Matters only when the space is no delimiter; the position still names
    // the first byte of the untrimmed run.
    TrimSpaces(word);
}

bool ExtractWord(const CharSet& delimiters, std::string text, std::uint8_t wordNumber,
                 std::string& word)
{
    word.clear();
    TrimSpaces(text);
    if (text.empty()) {
        return false;
    }
    std::int32_t position = 0;
    std::uint16_t status = WordMissing;
    ExtractWordEx(delimiters, std::move(text), wordNumber, position, word, status);
    return status == WordFound;
}

std::string TranslitChar(unsigned char c)
{
    const detail::LatinText& text = detail::TranslitMap[c];
    return std::string(text.bytes, text.length);
}

void TranslitWord(std::string& word)
{
    TrimSpaces(word);
    if (word.empty()) {
        return;
    }
    std::string latin(detail::LatinRoom(detail::TranslitPath::Scalar, word.data(), word.size()),
                      '\0');
    char* out = latin.data();
    for (const char c : word) {
        out = detail::PutLatin(Byte(c), out);
    }
    latin.resize(static_cast<std::size_t>(out - latin.data()));
    word.swap(latin);
}

// The words are taken in one pass instead of one ExtractWord call per word:
// that is linear, and it needs no 8-bit word number, which would wrap to 0
// ("the whole text") on a line of 255 words or more.
//
// Each run of spaces that follows a byte other than a space leaves one space.
// Between two words that is one space per gap, as a space before every word
// gives; once both ends are trimmed the two are the same text.
void TranslitLine(std::string& line) { detail::TranslitLineWith(detail::FastestTranslitPath(), line); }

} // namespace Str
