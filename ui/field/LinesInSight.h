// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace Glyphmill {

// The lines a viewport of the given height shows when firstLine is at its
// top: first..last, last included, never past the text.
struct LineRange {
    qsizetype first = 0;
    qsizetype last = -1;
    bool contains(qsizetype line) const { return line >= first && line <= last; }
    friend bool operator==(LineRange a, LineRange b) { return a.first == b.first && a.last == b.last; }
};
LineRange VisibleLines(qsizetype firstLine, qreal viewportHeight, qreal lineHeight, qsizetype lineCount);
// How many whole lines fit: the page that PageUp and PageDown move by.
qsizetype WholeLines(qreal viewportHeight, qreal lineHeight);

} // namespace Glyphmill
