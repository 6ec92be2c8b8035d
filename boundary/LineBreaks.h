// SPDX-License-Identifier: MIT
// Splitting a text into lines while remembering each line's own break, so
// that the text can be put back together byte for byte.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <string_view>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversions/Utf8.h"

namespace Glyphmill {

// Every sequence that the text field would turn into a new line.
enum class LineBreak : int {
    LF = 0,                 // "\n", also the break of a line the user types
    CRLF = 1,               // "\r\n"
    CR = 2,                 // a lone "\r"
    ParagraphSeparator = 3, // U+2029
    FrameStart = 4,         // U+FDD0, which the text field also breaks at
    FrameEnd = 5,           // U+FDD1, likewise
};

// The characters of a break; a value outside the enum reads as LF.
QStringView LineBreakText(LineBreak br);
// The same as UTF-8.
std::string_view LineBreakUtf8(LineBreak br);

namespace LineBreaksDetail {

// The text of each break, in the order of LineBreak: the one table of the
// breaks, from which every other form below is made. "\r\n" stands before
// "\r", so the first entry that matches is the longest.
inline constexpr std::array<QStringView, 6> BreakTexts = {
    u"\n", u"\r\n", u"\r", u"\u2029", u"\uFDD0", u"\uFDD1",
};

// One bit per UTF-16 unit, set for the first unit of each break, so that
// the scan of a long text costs one look-up per unit.
constexpr std::array<std::uint64_t, 0x10000 / 64> BuildBreakStarts()
{
    std::array<std::uint64_t, 0x10000 / 64> bits{};
    for (const QStringView breakText : BreakTexts) {
        const char16_t unit = breakText.front().unicode();
        bits[unit / 64] |= std::uint64_t{1} << (unit % 64);
    }
    return bits;
}

inline constexpr std::array<std::uint64_t, 0x10000 / 64> BreakStarts = BuildBreakStarts();

// A break's UTF-8 bytes; no break is longer than three.
struct Utf8Break {
    std::array<char, 3> bytes{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return std::string_view(bytes.data(), size); }
};

constexpr std::array<Utf8Break, BreakTexts.size()> BuildUtf8Breaks()
{
    std::array<Utf8Break, BreakTexts.size()> breaks{};
    for (std::size_t k = 0; k < BreakTexts.size(); ++k) {
        char bytes[8] = {};
        std::size_t size = 0;
        for (qsizetype u = 0; u < BreakTexts[k].size(); ++u)
            size += Str::Utf8::Encode(BreakTexts[k][u].unicode(), bytes + size);
        for (std::size_t b = 0; b < size; ++b)
            breaks[k].bytes[b] = bytes[b];
        breaks[k].size = size;
    }
    return breaks;
}

inline constexpr std::array<Utf8Break, BreakTexts.size()> Utf8Breaks = BuildUtf8Breaks();

// The first byte of each break's UTF-8.
constexpr std::array<bool, 256> BuildUtf8BreakStarts()
{
    std::array<bool, 256> starts{};
    for (const Utf8Break& br : Utf8Breaks)
        starts[static_cast<unsigned char>(br.bytes[0])] = true;
    return starts;
}

inline constexpr std::array<bool, 256> Utf8BreakStarts = BuildUtf8BreakStarts();

} // namespace LineBreaksDetail

// Whether unit begins a break: a text without one is a single line.
constexpr bool StartsLineBreak(char16_t unit)
{
    return LineBreaksDetail::BreakStarts[unit / 64] >> (unit % 64) & 1;
}

// Calls onBreak(position, length, kind) for each break of text, in order:
// the scan that SplitLines makes, for callers that keep the lines otherwise.
template <typename OnBreak>
void ForEachBreak(QStringView text, OnBreak onBreak)
{
    using LineBreaksDetail::BreakTexts;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (!StartsLineBreak(units[i]))
            continue;
        for (std::size_t k = 0; k < BreakTexts.size(); ++k) {
            const QStringView breakText = BreakTexts[k];
            if (text.sliced(i).startsWith(breakText)) {
                onBreak(i, breakText.size(), static_cast<LineBreak>(k));
                i += breakText.size() - 1;
                break;
            }
        }
    }
}

// The same scan over UTF-8: onBreak(position, length, kind) for each break,
// position and length in bytes.
template <typename OnBreak>
void ForEachUtf8Break(std::string_view utf8, OnBreak onBreak)
{
    using LineBreaksDetail::Utf8Breaks;
    using LineBreaksDetail::Utf8BreakStarts;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!Utf8BreakStarts[s[i]])
            continue;
        // LF, the common break, is the first entry, and CR LF comes before CR.
        for (std::size_t k = 0; k < Utf8Breaks.size(); ++k) {
            const std::string_view br = Utf8Breaks[k].view();
            if (utf8.compare(i, br.size(), br) == 0) {
                onBreak(i, br.size(), static_cast<LineBreak>(k));
                i += br.size() - 1;
                break;
            }
        }
    }
}

struct SplitText {
    QStringList lines;               // always breaks.size() + 1 entries
    std::vector<LineBreak> breaks;   // breaks[i] follows lines[i]
};

// Splits text at every break; the piece after the last break (empty when
// the text ends with a break) is the last entry of lines.
SplitText SplitLines(QStringView text);
// The exact inverse of SplitLines: lines[0], breaks[0], lines[1], ... .
// A split whose sizes do not match loses nothing either: lines beyond
// breaks.size() + 1 are joined with LF, and breaks beyond the last line
// follow it one after another.
QString JoinLines(const SplitText& split);

} // namespace Glyphmill
