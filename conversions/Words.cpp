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

namespace detail {

// The Latin text is written into a buffer kept between calls and then copied
// into the line, which keeps its own buffer whenever that is big enough.
// Fresh memory costs a page fault per page on first touch, more than the
// transliteration itself, so a text of many lines, or one long line
// transliterated again, allocates nothing. So that a desktop program does
// not hoard memory, the kept buffer never grows beyond KeptAtMost: it grows
// to the exact room of a long line, and a longer one gets a buffer of its own
// that becomes the line's.
void TranslitLineWith(TranslitPath path, std::string& line)
{
    constexpr std::size_t KeptAtMost = std::size_t{32} << 20;
    constexpr std::size_t CountFrom = std::size_t{1} << 15;
    constexpr std::size_t ShortRoom = 2 * CountFrom + 2; // enough for any shorter line
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    thread_local Buffer kept;

    if (line.empty()) {
        return;
    }
    const std::size_t n = line.size();
    const std::size_t bound = 2 * n + 2; // room for the Latin text of any n bytes
    if (kept.size < bound) {
        const std::size_t room = n < CountFrom ? ShortRoom : LatinRoom(path, line.data(), n);
        if (room > KeptAtMost) {
            std::string own(room, '\0');
            char* const end = PutLatinLine(path, line.data(), n, own.data());
            own.erase(static_cast<std::size_t>(end - own.data()));
            TrimSpaces(own);
            line.swap(own);
            return;
        }
        if (kept.size < room) {
            // The old buffer goes before the new one comes; should the new
            // one fail, none is kept.
            kept.bytes.reset();
            kept.size = 0;
            kept.bytes.reset(new char[room]);
            kept.size = room;
        }
    }

    // Words of soft signs alone may leave spaces at either end.
    const char* first = kept.bytes.get();
    const char* last = PutLatinLine(path, line.data(), n, kept.bytes.get());
    while (first != last && IsSpace(Byte(*first))) {
        ++first;
    }
    while (last != first && IsSpace(Byte(last[-1]))) {
        --last;
    }
    line.assign(first, static_cast<std::size_t>(last - first));
}

} // namespace detail
} // namespace Str
