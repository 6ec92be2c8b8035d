// SPDX-License-Identifier: MIT
// Escapes and character references (see Shapes.h).
#include "conversions/Utf8.h"
#include "repair/Codecs.h"
#include "repair/ShapeText.h"
#include "repair/Shapes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Glyphmill::Repair::detail {
namespace {

// The value of the count hex digits at text[at], or -1.
long HexAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = HexValue(text[at + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

constexpr char32_t HighSurrogateMin = 0xD800;
constexpr char32_t LowSurrogateMin = 0xDC00;
constexpr char32_t SurrogateEnd = 0xE000;
// A pair's code point: 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00).
constexpr char32_t PairOf(char32_t high, char32_t low)
{
    return 0x10000 + ((high - HighSurrogateMin) << 10) + (low - LowSurrogateMin);
}

// A backslash that starts an escape: not itself escaped by the one before.
bool EscapingAt(std::string_view text, std::size_t at, std::size_t from)
{
    std::size_t before = 0;
    while (at - before > from && text[at - before - 1] == '\\')
        ++before;
    return before % 2 == 0;
}

// A character escape at text[at] ('\\'): its code point and length.
struct Escape {
    char32_t c;
    std::size_t size;
};

std::optional<Escape> UnicodeEscapeAt(std::string_view text, std::size_t at)
{
    if (at + 1 >= text.size())
        return std::nullopt;
    if (text[at + 1] == 'U') {
        const long value = HexAt(text, at + 2, 8);
        if (value < 0)
            return std::nullopt;
        return Escape{static_cast<char32_t>(value), 10};
    }
    if (text[at + 1] != 'u')
        return std::nullopt;
    const long value = HexAt(text, at + 2, 4);
    if (value < 0)
        return std::nullopt;
    const auto c = static_cast<char32_t>(value);
    if (c >= HighSurrogateMin && c < LowSurrogateMin && text.substr(at + 6, 2) == "\\u") {
        const long low = HexAt(text, at + 8, 4);
        if (low >= LowSurrogateMin && low < SurrogateEnd)
            return Escape{PairOf(c, static_cast<char32_t>(low)), 12};
    }
    return Escape{c, 6};
}

// A byte escape at text[at] ('\\'), \xNN or \NNN, of a byte outside ASCII.
std::optional<Escape> ByteEscapeAt(std::string_view text, std::size_t at)
{
    if (at + 1 >= text.size())
        return std::nullopt;
    if (text[at + 1] == 'x') {
        const long value = HexAt(text, at + 2, 2);
        if (value < 0x80)
            return std::nullopt;
        return Escape{static_cast<char32_t>(value), 4};
    }
    if (at + 3 >= text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 1; i <= 3; ++i) {
        const char digit = text[at + i];
        if (digit < '0' || digit > '7')
            return std::nullopt;
        value = value * 8 + static_cast<unsigned>(digit - '0');
    }
    if (value < 0x80 || value > 0xFF)
        return std::nullopt;
    return Escape{value, 4};
}

// The named references that Russian text is written with in HTML; those that
// prose about HTML names (Typographic false) are decoded only beside others.
// Source: the HTML Living Standard's table of named character references.
struct NamedReference {
    std::string_view name;
    char32_t c;
    bool typographic;
};
constexpr std::array<NamedReference, 27> NamedReferences = {{
    {"amp", U'&', false},      {"lt", U'<', false},       {"gt", U'>', false},
    {"quot", U'"', false},     {"apos", U'\'', false},    {"nbsp", U'\u00A0', true},
    {"laquo", U'«', true},     {"raquo", U'»', true},     {"bdquo", U'„', true},
    {"ldquo", U'“', true},     {"rdquo", U'”', true},     {"lsquo", U'‘', true},
    {"rsquo", U'’', true},     {"sbquo", U'‚', true},     {"mdash", U'—', true},
    {"ndash", U'–', true},     {"hellip", U'…', true},    {"minus", U'−', true},
    {"numero", U'№', true},    {"copy", U'©', true},      {"reg", U'®', true},
    {"trade", U'™', true},     {"deg", U'°', true},       {"sect", U'§', true},
    {"middot", U'·', true},    {"bull", U'•', true},      {"euro", U'€', true},
}};

struct Reference {
    char32_t c;
    std::size_t size;
    bool numeric;
    bool typographic;
};

// A reference at text[at] ('&') ended by ';'.
std::optional<Reference> ReferenceAt(std::string_view text, std::size_t at)
{
    constexpr std::size_t LongestReference = 10; // &#x10FFFF;
    const std::size_t end = text.find(';', at);
    if (end == std::string_view::npos || end - at > LongestReference || end - at < 3)
        return std::nullopt;
    const std::string_view body = text.substr(at + 1, end - at - 1);
    if (body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return std::nullopt;
        unsigned long value = 0;
        for (const char digit : digits) {
            const int v = hex ? HexValue(digit) : digit >= '0' && digit <= '9' ? digit - '0' : -1;
            if (v < 0)
                return std::nullopt;
            value = value * (hex ? 16 : 10) + static_cast<unsigned long>(v);
        }
        if (!IsTextCharacter(static_cast<char32_t>(value)) || value > 0x10FFFF)
            return std::nullopt;
        return Reference{static_cast<char32_t>(value), end - at + 1, true, false};
    }
    for (const NamedReference& named : NamedReferences)
        if (body == named.name)
            return Reference{named.c, end - at + 1, false, named.typographic};
    return std::nullopt;
}

// The Russian letters that escapes give, counted in runs of escapes that
// follow each other: two letters of one run are a word written so, where two
// escapes apart are what a program's source or a pattern names
// ([\u0400-\u04FF]).
class Letters {
public:
    // c escaped, right after the escape before (adjacent) or not.
    void Add(char32_t c, bool adjacent)
    {
        if (!adjacent)
            run_ = 0;
        if (IsCyrillicLetter(c))
            longest_ = std::max(longest_, ++run_);
        else
            run_ = 0;
    }
    bool Enough() const { return longest_ >= 2; }

private:
    std::size_t run_ = 0;
    std::size_t longest_ = 0;
};

bool IsWordByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || std::isalnum(b) != 0;
}

// Whether a reference of typography at text[at] stands where Russian text
// has its character (an &mdash; between words, a &laquo; before one): then
// it is the text's own, not a name that prose about HTML mentions.
bool InPlace(std::string_view text, std::size_t at, std::size_t size, char32_t c)
{
    const char before = at > 0 ? text[at - 1] : '\0';
    const char after = at + size < text.size() ? text[at + size] : '\0';
    switch (c) {
    case U'—':
    case U'–':
        return before == ' ' && after == ' ';
    case U'«':
    case U'„':
    case U'“':
        return IsWordByte(after) && !IsWordByte(before);
    case U'»':
    case U'”':
        return (IsWordByte(before) || before == '.' || before == '!' || before == '?') && !IsWordByte(after);
    case U'…':
        return IsWordByte(before);
    case U'\u00A0':
        return IsWordByte(before) && IsWordByte(after);
    default:
        return false;
    }
}

} // namespace

std::optional<std::string> DecodeUnicodeEscapes(std::string_view utf8)
{
    // Only escapes of characters outside ASCII are decoded: an escape of an
    // ASCII character is what a path (C:\temp\u0041.txt) or a program's
    // source may mean literally, and no program writes Russian text so.
    std::string out;
    Letters letters;
    std::size_t copied = 0;
    for (std::size_t at = utf8.find('\\'); at != std::string_view::npos; at = utf8.find('\\', at)) {
        if (!EscapingAt(utf8, at, copied)) {
            ++at;
            continue;
        }
        const std::optional<Escape> escape = UnicodeEscapeAt(utf8, at);
        if (!escape || escape->c < 0x80 || !IsTextCharacter(escape->c)) {
            at += escape ? escape->size : 1;
            continue;
        }
        out += utf8.substr(copied, at - copied);
        Str::Utf8::Append(std::u32string(1, escape->c), out);
        letters.Add(escape->c, at == copied);
        at += escape->size;
        copied = at;
    }
    if (!letters.Enough())
        return std::nullopt;
    out += utf8.substr(copied);
    return out;
}

std::optional<std::string> DecodeByteEscapes(std::string_view utf8)
{
    Segments segments;
    std::size_t copied = 0;
    for (std::size_t at = utf8.find('\\'); at != std::string_view::npos; at = utf8.find('\\', at)) {
        const bool escaping = EscapingAt(utf8, at, copied);
        const std::optional<Escape> first = escaping ? ByteEscapeAt(utf8, at) : std::nullopt;
        if (!first) {
            ++at;
            continue;
        }
        segments.push_back({utf8.substr(copied, at - copied), {}});
        Segment run;
        for (std::optional<Escape> escape = first; escape; escape = ByteEscapeAt(utf8, at)) {
            run.run.bytes += static_cast<char>(escape->c);
            run.run.written.push_back(utf8.substr(at, escape->size));
            at += escape->size;
        }
        segments.push_back(std::move(run));
        copied = at;
    }
    if (segments.empty())
        return std::nullopt;
    segments.push_back({utf8.substr(copied), {}});
    return DecodeRuns(segments, [](std::size_t, char32_t) { return true; });
}

std::optional<std::string> DecodeCharReferences(std::string_view utf8)
{
    // Decoded where numeric references stand for Russian letters, or where
    // a reference of typography stands in its place or beside others
    // (&laquo;…&raquo;): one &amp;, or an &nbsp; named, is what prose about
    // HTML writes.
    std::size_t references = 0;
    Letters letters;
    bool typographic = false;
    bool inPlace = false;
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = utf8.find('&'); at != std::string_view::npos; at = utf8.find('&', at)) {
        const std::optional<Reference> reference = ReferenceAt(utf8, at);
        if (!reference) {
            ++at;
            continue;
        }
        out += utf8.substr(copied, at - copied);
        Str::Utf8::Append(std::u32string(1, reference->c), out);
        ++references;
        if (reference->numeric)
            letters.Add(reference->c, at == copied);
        typographic = typographic || reference->typographic;
        inPlace = inPlace || (reference->typographic && InPlace(utf8, at, reference->size, reference->c));
        at += reference->size;
        copied = at;
    }
    if (!letters.Enough() && !inPlace && !(typographic && references >= 2))
        return std::nullopt;
    out += utf8.substr(copied);
    return out;
}

} // namespace Glyphmill::Repair::detail
