// SPDX-License-Identifier: MIT
// A plain model of the text model for its tests and its fuzzer: the lines
// and breaks of one SplitText, edited the obvious way.
#pragma once

#include "boundary/LineBreaks.h"
#include "text/TextModel.h"

#include <QString>
#include <QStringView>

#include <algorithm>

namespace Glyphmill::Testing {

struct PlainText {
    SplitText split{{QString()}, {}};

    QString text() const { return JoinLines(split); }

    TextPoint clamp(TextPoint p) const
    {
        p.line = std::clamp<qsizetype>(p.line, 0, split.lines.size() - 1);
        p.column = std::clamp<qsizetype>(p.column, 0, split.lines[p.line].size());
        return p;
    }

    qsizetype offsetOf(TextPoint p) const
    {
        p = clamp(p);
        qsizetype offset = p.column;
        for (qsizetype i = 0; i < p.line; ++i)
            offset += split.lines[i].size() + 1;
        return offset;
    }

    // Everything between the two points gives way to inserted: the head of
    // the first line, the inserted lines, the tail of the last line with
    // that line's break.
    TextPoint replace(TextPoint from, TextPoint to, QStringView inserted)
    {
        const TextPoint a = std::min(clamp(from), clamp(to));
        const TextPoint b = std::max(clamp(from), clamp(to));
        SplitText made = SplitLines(inserted);
        made.lines.first().prepend(split.lines[a.line].left(a.column));
        const TextPoint after{a.line + made.lines.size() - 1, made.lines.last().size()};
        made.lines.last().append(split.lines[b.line].mid(b.column));
        split.lines.remove(a.line, b.line - a.line + 1);
        for (qsizetype i = 0; i < made.lines.size(); ++i)
            split.lines.insert(a.line + i, made.lines[i]);
        split.breaks.erase(split.breaks.begin() + a.line, split.breaks.begin() + b.line);
        split.breaks.insert(split.breaks.begin() + a.line, made.breaks.begin(), made.breaks.end());
        return after;
    }
};

} // namespace Glyphmill::Testing
