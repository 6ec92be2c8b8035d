// SPDX-License-Identifier: MIT
// Splitting text into lines and joining it back.
//
// Input: text as in fuzz/FuzzText.h (CR, LF, U+2029, U+FDD0 and U+FDD1 among
// the special units), whose first byte also says how many lines or breaks
// to drop for the join of a split whose sizes do not match.
//
// Oracle: SplitLines gives the lines and breaks of a plain scan (CR LF is one
// break, a lone CR another); JoinLines gives back the same text; a split that
// lost lines or breaks at its end is joined as its contract says, losing
// nothing that is left in it.
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzText.h"
#include "boundary/LineBreaks.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>

namespace {

using Glyphmill::JoinLines;
using Glyphmill::LineBreak;
using Glyphmill::LineBreakText;
using Glyphmill::SplitLines;
using Glyphmill::SplitText;

// The break that starts at text[i], and its length; length 0 for none.
LineBreak BreakAt(QStringView text, qsizetype i, qsizetype& length)
{
    length = 1;
    switch (text[i].unicode()) {
    case u'\n':
        return LineBreak::LF;
    case u'\r':
        if (i + 1 < text.size() && text[i + 1] == u'\n') {
            length = 2;
            return LineBreak::CRLF;
        }
        return LineBreak::CR;
    case 0x2029:
        return LineBreak::ParagraphSeparator;
    case 0xFDD0:
        return LineBreak::FrameStart;
    case 0xFDD1:
        return LineBreak::FrameEnd;
    default:
        length = 0;
        return LineBreak::LF;
    }
}

SplitText ModelSplit(QStringView text)
{
    SplitText split;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 0;
        const LineBreak br = BreakAt(text, i, length);
        if (length == 0) {
            line += text[i];
            continue;
        }
        split.lines.append(line);
        split.breaks.push_back(br);
        line.clear();
        i += length - 1;
    }
    split.lines.append(line);
    return split;
}

// lines[0], breaks[0], lines[1], ...; a line with no break of its own left
// before the next one gets LF, and breaks with no line left follow the last.
QString ModelJoin(const SplitText& split)
{
    QString text;
    const auto lines = static_cast<std::size_t>(split.lines.size());
    for (std::size_t i = 0; i < lines || i < split.breaks.size(); ++i) {
        if (i < lines)
            text += split.lines[static_cast<qsizetype>(i)];
        if (i < split.breaks.size())
            text += LineBreakText(split.breaks[i]);
        else if (i + 1 < lines)
            text += u'\n';
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = Fuzz::TextFrom(data, size);
    const SplitText split = SplitLines(text);
    const SplitText model = ModelSplit(text);

    Fuzz::Check(split.lines.size() == static_cast<qsizetype>(split.breaks.size()) + 1,
                "one line more than breaks");
    Fuzz::Check(split.breaks == model.breaks, "the breaks of the scan");
    Fuzz::Check(split.lines == model.lines, "the lines of the scan");
    Fuzz::Check(JoinLines(split) == text, "split then joined");

    if (size == 0)
        return 0;
    const int drop = data[0] >> 1 & 7;
    SplitText fewerBreaks = split;
    for (int k = 0; k < drop && !fewerBreaks.breaks.empty(); ++k)
        fewerBreaks.breaks.pop_back();
    Fuzz::Check(JoinLines(fewerBreaks) == ModelJoin(fewerBreaks), "joined with breaks missing");
    SplitText fewerLines = split;
    for (int k = 0; k < drop && !fewerLines.lines.isEmpty(); ++k)
        fewerLines.lines.removeLast();
    Fuzz::Check(JoinLines(fewerLines) == ModelJoin(fewerLines), "joined with lines missing");
    return 0;
}
