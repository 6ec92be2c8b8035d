// SPDX-License-Identifier: MIT
// The parts of the text view that need no painting: which key does what,
// where words and characters begin, which lines are in sight, and the x
// positions of the pieces of a long line.
#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;

namespace Glyphmill {

// What a key asks of the view.
enum class EditAction {
    None, // not an editing key: typed text, if it has any
    MoveNextChar, MovePreviousChar, MoveNextWord, MovePreviousWord,
    MoveNextLine, MovePreviousLine, MoveNextPage, MovePreviousPage,
    MoveStartOfLine, MoveEndOfLine, MoveStartOfText, MoveEndOfText,
    SelectNextChar, SelectPreviousChar, SelectNextWord, SelectPreviousWord,
    SelectNextLine, SelectPreviousLine, SelectNextPage, SelectPreviousPage,
    SelectStartOfLine, SelectEndOfLine, SelectStartOfText, SelectEndOfText,
    SelectAll,
    DeleteNextChar, DeletePreviousChar, DeleteEndOfWord, DeleteStartOfWord,
    NewLine,
    Undo, Redo, Cut, Copy, Paste,
};

// The action of a key, read from the platform's standard key sequences
// (Ctrl+Y redoes too, and Shift+Backspace deletes like Backspace).
EditAction ActionForKey(const QKeyEvent& event);
// Whether a key types its text: printable characters, a tab, format
// characters; not while Ctrl is held without Alt.
bool IsTypedText(const QKeyEvent& event);
// The keys name the moves of a left-to-right line: in a right-to-left line
// Left and Right, with or without Ctrl and Shift, go the other way through
// the text, as a QPlainTextEdit moves its caret.
EditAction InDirection(EditAction action, Qt::LayoutDirection lineDirection);
// The direction of the first strong character (the text in an isolate
// left out), which is a line's direction; none when it has none.
std::optional<Qt::LayoutDirection> FirstStrongDirection(QStringView text);
// Whether an action only moves the caret (and the anchor, or not).
bool IsMove(EditAction action);
bool IsSelect(EditAction action);
// The move that a select action makes with the anchor kept.
EditAction MoveOf(EditAction selectAction);

// Places in one line of text. The arrows and Delete go by grapheme
// clusters, as a text layout places its caret: a letter with its combining
// marks, an emoji with its modifier or its joined sequence, a flag's pair of
// regional indicators are each one step. A word is a run of letters,
// digits, marks and '_', and a run of other visible characters counts as a
// word too, as Ctrl+Left and Ctrl+Right in a text field treat it.
qsizetype NextCursorPosition(QStringView text, qsizetype pos);
qsizetype PreviousCursorPosition(QStringView text, qsizetype pos);
// Whether a piece of a line laid out on its own may end at pos, in a
// stretch of the line around it that holds LongCluster units before pos or
// starts the line: at a cluster's edge, or inside a cluster of LongCluster
// units or more (a run of marks) anywhere but inside a surrogate pair.
constexpr qsizetype LongCluster = 32;
bool CanEndPiece(QStringView around, qsizetype pos);
// Where a piece of a long line laid out on its own had best end, at or
// after `from` in a stretch of the line: after spaces between two letters
// that are not both of the other direction than the line's, so that no
// word and no run of the other direction is cut, and the pieces, each laid
// out in the line's direction, read in the line's order. None where the
// stretch has no such place.
std::optional<qsizetype> QuietPieceEnd(QStringView around, qsizetype from, Qt::LayoutDirection lineDirection);
// Backspace removes one code point (a whole surrogate pair), as a text
// field does: a mark off its letter, the last emoji off a joined sequence.
qsizetype PreviousCharacter(QStringView text, qsizetype pos);
// The start of the next word after pos (past the spaces), or the end.
qsizetype NextWordStart(QStringView text, qsizetype pos);
// The start of the word before pos (past the spaces), or 0.
qsizetype PreviousWordStart(QStringView text, qsizetype pos);
// The word (or run of spaces) around pos, as a double click selects it.
std::pair<qsizetype, qsizetype> WordAround(QStringView text, qsizetype pos);

// Characters that belong to a line but that a text layout would break the
// line at (U+2028) or that a font may draw as nothing (U+2029, a form feed,
// the other control characters but the tab, next line, delete) are laid
// out as a visible marker in their place, one for one, so that every column
// stays where it is. The text itself keeps them.
// The marker c is laid out as, or c itself where it needs none.
QChar MarkerFor(QChar c);
// Puts the markers in place in text; returns their columns, in order.
std::vector<qsizetype> ShowMarkers(QString& text);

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

// The x positions along one long line, kept in chunks of about ChunkLength
// characters so that only the chunks in sight are ever laid out. A chunk not
// measured yet counts its characters times an estimated width; measuring it
// moves the chunks after it. An edit keeps the measured chunks it does not
// touch, so typing into a line of millions of characters measures one chunk.
// A chunk whose width depends on where it begins (it holds a tab, which
// goes on to the line's next tab stop) is measured again once it has moved.
// The x of a chunk counts from the line's start in reading order: from the
// left in a left-to-right line, from the right in a right-to-left one.
class LineXIndex {
public:
    static constexpr qsizetype ChunkLength = 1024;

    // The width of the text between two columns of the line when it begins
    // x from the line's start, and whether another x would change it.
    struct Width {
        qreal width;
        bool dependsOnX;
    };
    using Measure = std::function<Width(qsizetype from, qsizetype to, qreal x)>;
    // Where a chunk that would end at column `at` ends: at or after it, and
    // not after `limit`.
    using FindCut = std::function<qsizetype(qsizetype at, qsizetype limit)>;

    LineXIndex(qsizetype length, qreal charWidth, const FindCut& findCut);

    qsizetype length() const { return length_; }
    qsizetype chunkCount() const { return qsizetype(chunks_.size()); }
    qsizetype chunkStart(qsizetype k) const;
    qsizetype chunkEnd(qsizetype k) const { return chunkStart(k) + chunks_[std::size_t(k)].length; }
    qreal chunkX(qsizetype k) const;
    bool isMeasured(qsizetype k) const;
    qreal width() const;
    // The chunk holding a column; the end of the line is in the last chunk.
    qsizetype chunkAt(qsizetype column) const;
    // The chunk under x; left of the line the first, right of it the last.
    qsizetype chunkAtX(qreal x) const;

    // Measures the chunks first..last not measured yet; true when any width changed.
    bool measure(qsizetype first, qsizetype last, const Measure& measure);
    // Follows an edit of the line: removed characters at column replaced by
    // inserted ones. The chunks the edit touches are measured again later.
    // Returns the first chunk whose place in the line changed.
    qsizetype edit(qsizetype column, qsizetype removed, qsizetype inserted, const FindCut& findCut);

private:
    struct Chunk {
        qsizetype length;
        qreal width;
        bool measured;
        bool dependsOnX = false;
        qreal measuredAt = 0; // the x it was measured at
    };
    void split(std::size_t k, qsizetype from, const FindCut& findCut);
    void update() const;

    qsizetype length_;
    qreal charWidth_;
    std::vector<Chunk> chunks_;
    // Sums up to each chunk, rebuilt after a change.
    mutable std::vector<qsizetype> starts_;
    mutable std::vector<qreal> xs_;
    mutable bool dirty_ = true;
};

} // namespace Glyphmill
