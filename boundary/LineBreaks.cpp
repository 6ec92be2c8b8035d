#include "boundary/LineBreaks.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Glyphmill {
namespace {

// The text of each break, in the order of LineBreak. "\r\n" stands before
// "\r", so the first entry that matches is the longest.
constexpr std::array<QStringView, 6> BreakTexts = {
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

constexpr std::array<std::uint64_t, 0x10000 / 64> BreakStarts = BuildBreakStarts();

// Calls onBreak(position, length, kind) for each break of text, in order.
template <typename OnBreak>
void ForEachBreak(QStringView text, OnBreak onBreak)
{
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

} // namespace

QStringView LineBreakText(LineBreak br)
{
    const auto k = static_cast<std::size_t>(br);
    return k < BreakTexts.size() ? BreakTexts[k] : BreakTexts[0];
}

SplitText SplitLines(QStringView text)
{
    std::size_t breakCount = 0;
    ForEachBreak(text, [&](qsizetype, qsizetype, LineBreak) { ++breakCount; });

    SplitText split;
    split.breaks.reserve(breakCount);
    split.lines.reserve(static_cast<qsizetype>(breakCount) + 1);
    qsizetype lineStart = 0;
    ForEachBreak(text, [&](qsizetype position, qsizetype length, LineBreak br) {
        split.lines.append(text.sliced(lineStart, position - lineStart).toString());
        split.breaks.push_back(br);
        lineStart = position + length;
    });
    split.lines.append(text.sliced(lineStart).toString());
    return split;
}

QString JoinLines(const SplitText& split)
{
    const auto lineCount = static_cast<std::size_t>(split.lines.size());
    const std::size_t steps = std::max(lineCount, split.breaks.size() + 1);
    // No break is longer than two units.
    qsizetype length = 2 * static_cast<qsizetype>(steps);
    for (const QString& line : split.lines)
        length += line.size();

    QString text;
    text.reserve(length);
    for (std::size_t i = 0; i < steps; ++i) {
        if (i < lineCount)
            text += split.lines[static_cast<qsizetype>(i)];
        if (i < split.breaks.size())
            text += LineBreakText(split.breaks[i]);
        else if (i + 1 < lineCount)
            text += LineBreakText(LineBreak::LF);
    }
    return text;
}

} // namespace Glyphmill
