// SPDX-License-Identifier: MIT
#include "repair/ShapeText.h"

#include "conversions/Utf8.h"
#include "repair/Codecs.h"
#include "repair/Model.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Glyphmill::Repair::detail {
namespace {

// The pages that escaped bytes may be in, where they are not UTF-8.
constexpr std::array<Encoding, 5> CyrillicPages = {
    Encoding::Windows1251, Encoding::Koi8R, Encoding::Dos866, Encoding::MacCyrillic, Encoding::Iso8859_5,
};

// Decoded bytes hold at least this many Cyrillic letters, or they are no
// evidence of Russian text.
constexpr std::size_t MinLetters = 2;
// Bytes read in a code page, which any bytes are, must give at least this
// many letters of the Russian alphabet: two of Ђ, џ and the like, or a short
// word, are what a few stray bytes make.
constexpr std::size_t MinPageLetters = 3;
// Bytes that are not UTF-8 read as Russian in a code page where the model
// costs each of their Cyrillic letters at most this much (in nats) on
// average: Russian text costs about 3, in capitals about 4, letters of the
// wrong page 10 and more.
constexpr double MaxLetterCost = 6.0;

bool IsRussianLetter(char32_t c)
{
    return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

struct Decoded {
    char32_t c;
    std::size_t first; // its first byte in the run
    std::size_t count; // its bytes
};

bool DecodeRun(const std::string& bytes, Encoding encoding, std::vector<Decoded>& out)
{
    if (encoding == Encoding::Utf8) {
        if (!Str::Utf8::IsValid(bytes))
            return false;
        std::u32string one;
        for (std::size_t at = 0; at < bytes.size();) {
            const auto lead = static_cast<unsigned char>(bytes[at]);
            const std::size_t count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            one.clear();
            Str::Utf8::Read(std::string_view(bytes).substr(at, count), one);
            out.push_back({one.front(), at, count});
            at += count;
        }
        return true;
    }
    Units units(bytes.begin(), bytes.end());
    for (std::uint16_t& unit : units)
        unit = static_cast<std::uint8_t>(unit);
    std::u32string points;
    Decode(encoding, units, points, bytes.size());
    if (points.size() != bytes.size())
        return false;
    for (std::size_t i = 0; i < points.size(); ++i)
        out.push_back({points[i], i, 1});
    return true;
}

struct Reading {
    std::string text;
    std::u32string decoded; // every character the runs gave
    std::u32string scored;  // the runs' characters, each run a word apart
    std::size_t longestWord = 0; // the most Russian letters in a row that a run gave
};

std::optional<Reading> Read(const Segments& segments, const ShowDecoded& show, Encoding encoding)
{
    Reading reading;
    std::vector<Decoded> chars;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.run.bytes.empty()) {
            reading.text += segment.literal;
            continue;
        }
        chars.clear();
        if (!DecodeRun(segment.run.bytes, encoding, chars))
            return std::nullopt;
        // The runs are scored as words of their own: what stands beside
        // them (a URL, a "b'") says nothing of their encoding.
        const auto apart = [&] {
            if (!reading.scored.empty() && reading.scored.back() != U' ')
                reading.scored += U' ';
        };
        apart();
        std::size_t word = 0;
        for (const Decoded& d : chars) {
            if (!IsTextCharacter(d.c))
                return std::nullopt;
            reading.decoded += d.c;
            reading.scored += d.c;
            word = IsRussianLetter(d.c) ? word + 1 : 0;
            reading.longestWord = std::max(reading.longestWord, word);
            if (show(i, d.c)) {
                Str::Utf8::Append(std::u32string(1, d.c), reading.text);
            } else {
                for (std::size_t b = d.first; b < d.first + d.count; ++b)
                    reading.text += segment.run.written[b];
            }
        }
        apart();
    }
    return reading;
}

std::size_t RussianLetters(const std::u32string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), IsRussianLetter));
}

} // namespace

std::size_t CyrillicLetters(const std::u32string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), IsCyrillicLetter));
}

bool ReadsAsRussian(const std::u32string& text, std::size_t letters)
{
    return letters > 0 && Score(text) >= -MaxLetterCost * static_cast<double>(letters);
}

bool IsCyrillicLetter(char32_t c)
{
    return c >= 0x400 && c <= 0x52F;
}

bool IsNonAsciiLetter(char32_t c)
{
    return IsCyrillicLetter(c) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x386 && c <= 0x3FF);
}

bool IsTextCharacter(char32_t c)
{
    if (c == '\t' || c == '\n' || c == '\r')
        return true;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    if ((c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF))
        return false;
    return c <= 0x10FFFF;
}

std::optional<std::string> DecodeRuns(const Segments& segments, const ShowDecoded& show,
                                      std::optional<Encoding> charset)
{
    std::optional<Reading> best;
    if (charset) {
        best = Read(segments, show, *charset);
    } else if (!(best = Read(segments, show, Encoding::Utf8))) {
        double bestScore = 0;
        for (const Encoding page : CyrillicPages) {
            std::optional<Reading> reading = Read(segments, show, page);
            if (!reading || RussianLetters(reading->decoded) < MinPageLetters || reading->longestWord < MinLetters
                || !ReadsAsRussian(reading->scored, CyrillicLetters(reading->decoded)))
                continue;
            const double score = Score(reading->scored);
            if (!best || score > bestScore) {
                best = std::move(reading);
                bestScore = score;
            }
        }
    }
    if (!best || (!charset && CyrillicLetters(best->decoded) < MinLetters))
        return std::nullopt;
    return std::move(best->text);
}

std::optional<Encoding> CharsetNamed(std::string_view name)
{
    struct Named {
        const char* name;
        Encoding encoding;
    };
    // Names from the IANA character sets registry and the aliases mail
    // programs write.
    static constexpr std::array<Named, 16> Charsets = {{
        {"utf-8", Encoding::Utf8},
        {"utf8", Encoding::Utf8},
        {"us-ascii", Encoding::Utf8},
        {"windows-1251", Encoding::Windows1251},
        {"cp1251", Encoding::Windows1251},
        {"x-cp1251", Encoding::Windows1251},
        {"koi8-r", Encoding::Koi8R},
        {"ibm866", Encoding::Dos866},
        {"cp866", Encoding::Dos866},
        {"866", Encoding::Dos866},
        {"x-mac-cyrillic", Encoding::MacCyrillic},
        {"maccyrillic", Encoding::MacCyrillic},
        {"iso-8859-5", Encoding::Iso8859_5},
        {"windows-1252", Encoding::Windows1252},
        {"cp1252", Encoding::Windows1252},
        {"iso-8859-1", Encoding::Windows1252},
    }};
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& named : Charsets)
        if (lower == named.name)
            return named.encoding;
    return std::nullopt;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace Glyphmill::Repair::detail
