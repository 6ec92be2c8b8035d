#include "conversions/Words.h"

#include "conversions/TranslitTable.h"

#include <array>
#include <cstddef>
#include <cstring>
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

// Room for the Latin text of [first, last): the bytes it needs plus the two
// that the last two-byte store may run past it. That is also room enough for
// a line's words joined by single spaces, as a line has at most one word
// more than spaces. A long text is counted through a histogram: a sum of
// lengths looked up byte by byte gets vectorised into a slow emulated gather.
std::size_t LatinRoom(const char* first, const char* last)
{
    constexpr std::ptrdiff_t HistogramFrom = 4096;
    std::size_t room = 2;
    if (last - first < HistogramFrom) {
        for (; first != last; ++first) {
            room += detail::TranslitMap[Byte(*first)].length;
        }
        return room;
    }
    std::array<std::size_t, 256> histogram{};
    for (; first != last; ++first) {
        ++histogram[Byte(*first)];
    }
    for (std::size_t c = 0; c < histogram.size(); ++c) {
        room += histogram[c] * detail::TranslitMap[c].length;
    }
    return room;
}

// Stores the Latin text of c at out whole (two bytes) and returns the end of
// the part that counts.
char* PutLatin(unsigned char c, char* out)
{
    const detail::LatinText& text = detail::TranslitMap[c];
    std::memcpy(out, text.bytes, sizeof text.bytes);
    return out + text.length;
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
    const char* const last = word.data() + word.size();
    std::string latin(LatinRoom(word.data(), last), '\0');
    char* out = latin.data();
    for (const char* in = word.data(); in != last; ++in) {
        out = PutLatin(Byte(*in), out);
    }
    latin.resize(static_cast<std::size_t>(out - latin.data()));
    word.swap(latin);
}

// The words are taken in one pass instead of one ExtractWord call per word:
// that is linear, and it needs no 8-bit word number, which would wrap to 0
// ("the whole text") on a line of 255 words or more.
//
// Each run of spaces that follows a byte other than a space leaves one space
// (a space's Latin text, minus one when the byte before was a space too).
// Between two words that is one space per gap, as a space before every word
// gives; once both ends are trimmed the two are the same text. Computing the
// advance instead of branching keeps word boundaries free of mispredictions.
void TranslitLine(std::string& line)
{
    if (line.empty()) {
        return;
    }
    // Short lines are written into a buffer kept between calls, so that a
    // text of many lines costs no allocation per line; a long line is
    // counted first and gets a buffer of its own, which it then keeps.
    constexpr std::size_t ReusedUpTo = std::size_t{1} << 16;
    thread_local std::string reused;
    const char* const last = line.data() + line.size();
    const bool isShort = line.size() < ReusedUpTo / 2;
    std::string own;
    std::string& latin = isShort ? reused : own;
    const std::size_t room = isShort ? 2 * line.size() + 2 : LatinRoom(line.data(), last);
    if (latin.size() < room) {
        latin.resize(room);
    }

    char* const begin = latin.data();
    char* out = begin;
    std::size_t afterSpace = 1; // a space at the start leaves nothing
    for (const char* in = line.data(); in != last; ++in) {
        const unsigned char c = Byte(*in);
        const std::size_t space = IsSpace(c) ? 1 : 0;
        const detail::LatinText& text = detail::TranslitMap[c];
        std::memcpy(out, text.bytes, sizeof text.bytes);
        out += text.length - (space & afterSpace);
        afterSpace = space;
    }

    // Words of soft signs alone may leave spaces at either end.
    const char* first = begin;
    while (first != out && IsSpace(Byte(*first))) {
        ++first;
    }
    while (out != first && IsSpace(Byte(out[-1]))) {
        --out;
    }
    if (isShort) {
        line.assign(first, static_cast<std::size_t>(out - first));
    } else {
        own.erase(static_cast<std::size_t>(out - begin));
        own.erase(0, static_cast<std::size_t>(first - begin));
        line.swap(own);
    }
}

} // namespace Str
