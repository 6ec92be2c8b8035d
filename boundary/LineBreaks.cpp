// SPDX-License-Identifier: MIT
#include "boundary/LineBreaks.h"

#include <algorithm>

namespace Glyphmill {

QStringView LineBreakText(LineBreak br)
{
    // A negative value turns into a huge index in this unsigned cast, so the single comparison
    // below catches both ends of the range.
    const auto k = static_cast<std::size_t>(br);
    return k < LineBreaksDetail::BreakTexts.size() ? LineBreaksDetail::BreakTexts[k] : LineBreaksDetail::BreakTexts[0];
}

std::string_view LineBreakUtf8(LineBreak br)
{
    const auto k = static_cast<std::size_t>(br);
    // Both arms name table entries, not copies, so the returned view points into static storage
    // and stays valid.
    return (k < LineBreaksDetail::Utf8Breaks.size() ? LineBreaksDetail::Utf8Breaks[k] : LineBreaksDetail::Utf8Breaks[0])
        .view();
}

SplitText SplitLines(QStringView text)
{
    // A first scan only counts, so that both containers are allocated once.
    std::size_t breakCount = 0;
    ForEachBreak(text, [&](qsizetype, qsizetype, LineBreak) { ++breakCount; });

    SplitText split;
    split.breaks.reserve(breakCount);
    split.lines.reserve(static_cast<qsizetype>(breakCount) + 1);
    qsizetype lineStart = 0;
    // For "a\r\nb" this gets (1, 2, CRLF): "a" is stored and lineStart becomes 3, leaving "b" for
    // the append after the scan.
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
        // Lines a, b, c with the one break CRLF take three steps and give "a\r\nb\nc"; the last
        // line gets no LF.
        if (i < split.breaks.size())
            text += LineBreakText(split.breaks[i]);
        else if (i + 1 < lineCount)
            text += LineBreakText(LineBreak::LF);
    }
    return text;
}

} // namespace Glyphmill
