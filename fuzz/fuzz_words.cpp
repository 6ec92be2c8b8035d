// SPDX-License-Identifier: MIT
// Trimming, word extraction and the line transliteration.
//
// Input: the word number; a byte whose bit 3 puts the space into the
// delimiter set and whose bits 0..2 count the delimiter bytes that follow;
// those bytes; a byte whose low four bits, when they are 0001, repeat the
// text past 32 KiB (the long-line path of TranslitLine, rarely taken as it
// is slow); then the text.
//
// Oracle: the trims, ExtractWordEx and ExtractWord equal the plain models
// below; TranslitLine, and its inner loop by every path this processor can
// run, equal a plain split at spaces and, on lines of at most 254 words, its
// word-by-word definition (ExtractWord with word numbers 1, 2, ..., a space
// before each word, then TrimSpaces). The strings and buffers are made to
// their exact length, so that AddressSanitizer sees a read past the end, and
// the inner loop's output is followed by guard bytes that must stay.
#include "conversions/TranslitSimd.h"
#include "conversions/Words.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/WordsModel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Str::CharSet;
using WordsModel::CountWords;
using WordsModel::TranslitLineByWords;

const CharSet SpaceOnly = CharSet().set(' ');

FUZZ_MODEL bool In(const CharSet& set, char c)
{
    return set[static_cast<unsigned char>(c)];
}

// One pass from each end; the two ends do not affect each other.
FUZZ_MODEL std::string ModelTrim(const CharSet& set, const std::string& s)
{
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && In(set, s[first]))
        ++first;
    while (last > first && In(set, s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

struct Extracted {
    std::int32_t position = 0;
    std::string word;
    std::uint16_t status = Str::WordMissing;
};

Extracted ModelExtractWordEx(const CharSet& delimiters, const std::string& text,
                             std::uint8_t number)
{
    const std::string working =
        ModelTrim(SpaceOnly, ModelTrim(delimiters, ModelTrim(SpaceOnly, text)));
    Extracted result;
    if (number == 0) {
        result.word = working;
        result.status = Str::WordFound;
    } else if (working.empty()) {
        result.status = Str::WordTextEmpty;
    } else {
        // Every word as (start, length), found by looking at each byte and
        // the one before it.
        std::vector<std::pair<std::size_t, std::size_t>> words;
        for (std::size_t i = 0; i < working.size(); ++i) {
            if (In(delimiters, working[i]))
                continue;
            if (i == 0 || In(delimiters, working[i - 1]))
                words.emplace_back(i, 0);
            ++words.back().second;
        }
        if (number <= words.size()) {
            const auto [start, length] = words[number - 1u];
            result.position = static_cast<std::int32_t>(start + 1);
            result.word = working.substr(start, length);
            result.status = Str::WordFound;
        }
    }
    result.word = ModelTrim(SpaceOnly, result.word);
    return result;
}

FUZZ_MODEL const std::string& LatinOf(char c)
{
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> latin;
        for (std::size_t b = 0; b < latin.size(); ++b)
            latin[b] = Str::TranslitChar(static_cast<unsigned char>(b));
        return latin;
    }();
    return texts[static_cast<unsigned char>(c)];
}

// Each run of bytes other than the space is a word; the line is a space
// and the Latin text of each word in turn, trimmed of spaces.
FUZZ_MODEL std::string ModelTranslitLine(const std::string& line)
{
    std::string latin;
    latin.reserve(2 * line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ')
            continue;
        if (i == 0 || line[i - 1] == ' ')
            latin += ' ';
        latin += LatinOf(line[i]);
    }
    return ModelTrim(SpaceOnly, latin);
}

// The inner loop's text: every byte's Latin text, but nothing for a space
// that stands first or follows a space.
FUZZ_MODEL std::string ModelPutLatinLine(const std::string& line)
{
    std::string latin;
    latin.reserve(2 * line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ' ' || (i > 0 && line[i - 1] != ' '))
            latin += LatinOf(line[i]);
    }
    return latin;
}

FUZZ_MODEL std::size_t ModelLatinRoom(const std::string& line)
{
    std::size_t room = 2;
    for (const char c : line)
        room += LatinOf(c).size();
    return room;
}

void CheckTrims(const CharSet& delimiters, const std::string& text)
{
    std::string spaces = text;
    Str::TrimSpaces(spaces);
    Fuzz::Check(spaces == ModelTrim(SpaceOnly, text), "TrimSpaces");
    std::string set = text;
    Str::TrimSet(delimiters, set);
    Fuzz::Check(set == ModelTrim(delimiters, text), "TrimSet");
}

void CheckExtract(const CharSet& delimiters, const std::string& text, std::uint8_t number)
{
    const Extracted expected = ModelExtractWordEx(delimiters, text, number);
    Extracted got;
    got.position = -1;
    got.word = "stale";
    got.status = 99;
    Str::ExtractWordEx(delimiters, text, number, got.position, got.word, got.status);
    Fuzz::Check(got.status == expected.status, "ExtractWordEx status", number);
    Fuzz::Check(got.position == expected.position, "ExtractWordEx position", number);
    Fuzz::Check(got.word == expected.word, "ExtractWordEx word", number);

    const std::string trimmed = ModelTrim(SpaceOnly, text);
    const Extracted inTrimmed = ModelExtractWordEx(delimiters, trimmed, number);
    const bool found = !trimmed.empty() && inTrimmed.status == Str::WordFound;
    std::string word = "stale";
    Fuzz::Check(Str::ExtractWord(delimiters, text, number, word) == found, "ExtractWord result",
                number);
    Fuzz::Check(word == (found ? inTrimmed.word : std::string()), "ExtractWord word", number);
}

// LatinRoom and PutLatinLine of one path, on a copy of the line in a buffer
// of its exact size, writing into one of exactly LatinRoom bytes and then
// guard bytes.
void CheckInnerLoop(Str::detail::TranslitPath path, const std::string& line)
{
    constexpr std::size_t Guard = 64;
    constexpr char GuardByte = '\xA5';
    const std::size_t n = line.size();
    const std::unique_ptr<char[]> in(new char[n]);
    std::copy(line.begin(), line.end(), in.get());
    const std::size_t room = Str::detail::LatinRoom(path, in.get(), n);
    Fuzz::Check(room == ModelLatinRoom(line), "LatinRoom", static_cast<std::size_t>(path));

    const std::unique_ptr<char[]> out(new char[room + Guard]);
    std::memset(out.get(), GuardByte, room + Guard);
    const char* const end = Str::detail::PutLatinLine(path, in.get(), n, out.get());
    Fuzz::Check(out.get() <= end && end <= out.get() + room, "PutLatinLine's end",
                static_cast<std::size_t>(path));
    const std::string written(out.get(), static_cast<std::size_t>(end - out.get()));
    Fuzz::Check(written == ModelPutLatinLine(line), "PutLatinLine", static_cast<std::size_t>(path));
    Fuzz::Check(std::all_of(out.get() + room, out.get() + room + Guard,
                            [](char c) { return c == GuardByte; }),
                "PutLatinLine wrote past its room", static_cast<std::size_t>(path));
}

// The definition costs a copy of the line per word, so a long line is
// checked against the split at spaces only.
void CheckTranslitLine(const std::string& line, bool byWords)
{
    const std::string expected = ModelTranslitLine(line);
    std::string latin = line;
    Str::TranslitLine(latin);
    Fuzz::Check(latin == expected, "TranslitLine against the split at spaces", line.size());
    if (byWords && CountWords(line) <= 254)
        Fuzz::Check(latin == TranslitLineByWords(line),
                    "TranslitLine against its word-by-word definition", line.size());

    for (const Str::detail::TranslitPath path : Str::detail::AllTranslitPaths) {
        if (!Str::detail::TranslitPathAvailable(path))
            continue;
        std::string viaPath = line;
        Str::detail::TranslitLineWith(path, viaPath);
        Fuzz::Check(viaPath == expected, "TranslitLine by a path against the split at spaces",
                    static_cast<std::size_t>(path));
        CheckInnerLoop(path, line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const char* const end = bytes + size;
    if (size < 2)
        return 0;
    const auto number = static_cast<std::uint8_t>(*bytes++);
    const auto setByte = static_cast<unsigned char>(*bytes++);
    CharSet delimiters;
    delimiters.set(' ', (setByte & 0x08) != 0);
    for (int k = setByte & 0x07; k > 0 && bytes != end; --k)
        delimiters.set(static_cast<unsigned char>(*bytes++));
    const bool lengthen = bytes != end && (*bytes++ & 0x0F) == 0x01;
    const std::string text(bytes, end);

    CheckTrims(delimiters, text);
    CheckExtract(delimiters, text, number);
    CheckExtract(SpaceOnly, text, number);
    CheckTranslitLine(text, true);

    constexpr std::size_t LongLine = 32 * 1024 + 1;
    if (lengthen && !text.empty()) {
        std::string line;
        line.reserve(LongLine + text.size());
        while (line.size() < LongLine)
            line += text;
        CheckTranslitLine(std::string(line), false);
    }
    return 0;
}
