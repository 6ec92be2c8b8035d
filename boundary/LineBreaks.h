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

namespace LineBreaksDetail {

// The text of each break, in the order of LineBreak. "\r\n" stands before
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

} // namespace LineBreaksDetail

// Calls onBreak(position, length, kind) for each break of text, in order:
// the scan that SplitLines makes, for callers that keep the lines otherwise.
template <typename OnBreak>
void ForEachBreak(QStringView text, OnBreak onBreak)
{
    using LineBreaksDetail::BreakStarts;
    using LineBreaksDetail::BreakTexts;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (!(BreakStarts[unit / 64] >> (unit % 64) & 1))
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
    // The first byte of every break: LF, CR, and the lead bytes of U+2029
    // (E2 80 A9) and U+FDD0, U+FDD1 (EF B7 90, EF B7 91).
    constexpr auto Starts = [] {
        std::array<bool, 256> starts{};
        starts['\n'] = starts['\r'] = starts[0xE2] = starts[0xEF] = true;
        return starts;
    }();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!Starts[s[i]])
            continue;
        if (s[i] == '\n') {
            onBreak(i, 1, LineBreak::LF);
        } else if (s[i] == '\r') {
            const bool crlf = i + 1 < n && s[i + 1] == '\n';
            onBreak(i, crlf ? 2 : 1, crlf ? LineBreak::CRLF : LineBreak::CR);
            i += crlf ? 1 : 0;
        } else if (i + 2 < n && s[i] == 0xE2 && s[i + 1] == 0x80 && s[i + 2] == 0xA9) {
            onBreak(i, 3, LineBreak::ParagraphSeparator);
            i += 2;
        } else if (i + 2 < n && s[i] == 0xEF && s[i + 1] == 0xB7 && (s[i + 2] == 0x90 || s[i + 2] == 0x91)) {
            onBreak(i, 3, s[i + 2] == 0x90 ? LineBreak::FrameStart : LineBreak::FrameEnd);
            i += 2;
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
