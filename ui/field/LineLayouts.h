// SPDX-License-Identifier: MIT
// The layouts of a text view's lines: the part of a plain-text field that
// lays out the lines in sight, and of a long line only the chunks in sight
// (through its LineXIndex), keeps them while they stay near, follows the
// model's changes, and knows the widest line laid out so far. It reads the
// view's model, font, palette, caret and input-method text; the view
// paints the pieces and takes the events. x counts from the left of the
// text.
#pragma once

#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <unordered_map>

#include "text/TextModel.h"
#include "ui/field/LineXIndex.h"
#include "ui/field/LinesInSight.h"

namespace Glyphmill {

class TextView;

// Columns from..to of a line, clamped to it; empty where to < from.
QString LineText(const TextModel& model, qsizetype line, qsizetype from, qsizetype to);

class LineLayouts {
public:
    explicit LineLayouts(const TextView& view) : view_(view) {}

    // A piece of a line laid out on its own: the whole of a short line, or
    // one chunk of a long one.
    struct Piece {
        qsizetype start = 0;
        qsizetype end = 0;
        qreal x = 0; // where it begins, from the left of the text
        QTextLayout* layout = nullptr;
    };
    // An edit the view is making within one line, so that the long line's
    // index follows it rather than being measured anew.
    struct LineEdit {
        qsizetype line;
        qsizetype column;
        qsizetype removed;
        qsizetype inserted;
    };
    // Past this many characters a line is laid out in chunks.
    static constexpr qsizetype LongLine = 4096;

    // Forgets every layout and width, for a new model or font.
    void reset();
    // Lays the lines out anew, their widths kept (the palette changed).
    void forgetLayouts();
    // Forgets what line holds, as the input method's text comes and goes.
    void forget(qsizetype line) { cache_.erase(line); }
    // Follows the model's change of lines first .. first + removed - 1 into
    // first .. first + added - 1; oldCount is the line count before it, and
    // edit the view's own edit within one line, if it made one.
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added, qsizetype oldCount,
                      const std::optional<LineEdit>& edit);
    // Keeps only the lines around those shown, and the caret's.
    void trim(LineRange shown, qsizetype caretLine);

    // The average width of a character, which stands for a line not laid out.
    qreal charWidth() const { return charWidth_; }
    // The width of the text: the widest line seen so far, or the longest line
    // in characters at the average width until it is laid out.
    qreal contentWidth() const;
    Qt::LayoutDirection lineDirection(qsizetype line) const;
    // A long line's index of chunks, or nullptr for a short line.
    const LineXIndex* indexOf(qsizetype line) const;
    // Keeps the layouts of a long line's chunks near chunk k only.
    void keepNear(qsizetype line, qsizetype k) const;

    Piece pieceAt(qsizetype line, qsizetype k) const;
    Piece pieceAtColumn(qsizetype line, qsizetype column) const;
    qsizetype chunkAtX(qsizetype line, qreal x) const;
    qreal xOf(TextPoint p) const;
    qsizetype columnAtX(qsizetype line, qreal x) const;

private:
    struct CachedLine {
        std::unique_ptr<LineXIndex> index; // long lines only
        std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> layouts; // by chunk; 0 for a short line
        std::optional<Qt::LayoutDirection> direction;                         // once looked for
    };

    void findLongestLine(qsizetype first, qsizetype last);
    QString slice(qsizetype line, qsizetype from, qsizetype to) const;
    CachedLine& cachedLine(qsizetype line) const;
    LineXIndex::FindCut findCut(qsizetype line) const;
    std::unique_ptr<QTextLayout> layOut(qsizetype line, qsizetype from, qsizetype to, bool withPreedit, qreal x) const;
    bool hasPreeditIn(qsizetype line, qsizetype k) const;
    Piece pieceAtX(qsizetype line, qreal x) const;
    void measureChunks(qsizetype line, qsizetype first, qsizetype last) const;

    const TextView& view_;
    qreal charWidth_ = 1;
    mutable qreal widestSeen_ = 0;     // the widest line laid out since the text was set
    qsizetype longestLine_ = -1;       // the line with the most characters ...
    qsizetype longestChars_ = 0;       // ... and how many
    mutable bool longestMeasured_ = false; // ... and whether it is laid out
    mutable std::unordered_map<qsizetype, CachedLine> cache_;
};

} // namespace Glyphmill
