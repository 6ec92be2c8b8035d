// SPDX-License-Identifier: MIT
// The text field's text: its lines, each with its own line break, and the
// undo history of the edits and commands made on them. No widget: the view
// draws it, the commands run their passes over its line list, and the
// clipboard gets its UTF-8 straight from it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/LineBreaks.h"
#include "boundary/LineCodec.h"
#include "conversions/LineList.h"

namespace Glyphmill {

namespace TextPages {
struct Page;
}

// A place in the text: a line, and a column in it counted in UTF-16 code
// units. The column may equal the line's length (the end of the line).
struct TextPoint {
    qsizetype line = 0;
    qsizetype column = 0;

    friend bool operator==(TextPoint a, TextPoint b) { return a.line == b.line && a.column == b.column; }
    friend bool operator!=(TextPoint a, TextPoint b) { return !(a == b); }
    friend bool operator<(TextPoint a, TextPoint b)
    {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }
    friend bool operator<=(TextPoint a, TextPoint b) { return !(b < a); }
};

// How an edit joins the undo history.
enum class EditKind {
    Step,   // an undo step of its own (or part of the open command)
    Typing, // typed text: joins the previous typing step while the user types on
};

// A stretch of the text as it was when taken, for as long as it is kept. It
// holds the pages the stretch lies in, which the model never changes once
// the history may share them: an edit, a pass, undo and redo replace them.
// So taking one costs a pointer per page however long the stretch, and
// whatever is done to the text later leaves the stretch as it was.
class TextSnapshot {
public:
    // The stretch with the breaks it spans; empty for a default one.
    QString text() const;

private:
    friend class TextModel;
    std::vector<std::shared_ptr<const TextPages::Page>> pages_;
    qsizetype firstLine_ = 0; // in the first page
    qsizetype lines_ = 0;
    qsizetype from_ = 0;      // the column in the first line
    qsizetype to_ = 0;        // the column in the last line
};

class TextModel final : public QObject {
    Q_OBJECT

public:
    explicit TextModel(QObject* parent = nullptr);
    ~TextModel() override;

    // --- Reading --------------------------------------------------------
    // Always at least one line; a text that ends with a break has an empty
    // last line after it, and the last line has no break.
    qsizetype lineCount() const;
    QString line(qsizetype i) const;
    qsizetype lineLength(qsizetype i) const;
    // The break after line i; LF for the last line, which has none.
    LineBreak lineBreak(qsizetype i) const;

    // Offsets count every break as one character, as a cursor in a text
    // document does: the offset of (line, column) is the length of the
    // lines before it, plus one per line before it, plus column.
    qsizetype length() const;
    qsizetype offsetOf(TextPoint p) const;
    TextPoint pointAt(qsizetype offset) const; // offset is clamped to 0..length()
    TextPoint end() const;
    // The nearest valid point: line and column clamped.
    TextPoint clamp(TextPoint p) const;

    // The whole text, each line followed by its own break.
    QString text() const;
    // The text between two points, with the breaks it spans.
    QString text(TextPoint from, TextPoint to) const;
    // The same stretch kept for later, without its text being built.
    TextSnapshot snapshot(TextPoint from, TextPoint to) const;
    // The whole text as UTF-8, built in one pass over the lines; lone
    // surrogates become U+FFFD (EncodeUtf8), as UTF-8 cannot hold them.
    QByteArray utf8() const;
    bool isEmpty() const;

    // --- Editing --------------------------------------------------------
    // Replaces the text between from and to (in either order) with text,
    // splitting it at its breaks and keeping each one; returns the point
    // after the inserted text. Each call is an undo step, or part of the
    // open command.
    TextPoint replace(TextPoint from, TextPoint to, QStringView text, EditKind kind = EditKind::Step);
    // Replaces the whole text, as one undo step; the replaced lines move
    // into the history, nothing is copied.
    void setText(QStringView text);
    void setText(SplitText split);
    // setText(DecodeUtf8(utf8)) without a Unicode text of the whole,
    // for text taken from the clipboard as UTF-8: each line that Windows-1251
    // holds goes from UTF-8 straight into bytes.
    void setUtf8(std::string_view utf8);

    // The lines as a line list for a pass: the empty piece after a final
    // break is no line, and replace() keeps each line's break. Every line
    // the pass replaces is recorded in the open undo step, the old text
    // moved into it. places tells the codec what the pass does with bytes.
    Str::TStrings& lines(Str::BytePlaces places = Str::BytePlaces::Moved);
    // How many lines that line list has: lineCount(), less the empty piece
    // after a final break (and so 0 for the empty text).
    qsizetype listedLineCount() const;
    // Runs pass over the lines as one undo step (in the open command).
    void runPass(const LinePass& pass, Str::BytePlaces places = Str::BytePlaces::Moved);

    // --- Commands and undo ---------------------------------------------
    // Every edit made between beginCommand() and endCommand() belongs to
    // one command; setText() and runPass() inside it stay undo steps of
    // their own, so that taking text and passing it are undone one by one.
    // Commands nest; the outermost one counts.
    void beginCommand();
    void endCommand();

    // Ends the typing step, so that the next typed text starts a step of
    // its own: the view calls it when the caret moves other than by typing.
    void closeTyping();

    bool canUndo() const;
    bool canRedo() const;
    // Undoes or redoes one step; returns where the step's text now ends, for
    // the caret, and sets *changedFrom to where it begins when given. With
    // no step to undo or redo, changes nothing and returns (0, 0).
    TextPoint undo(TextPoint* changedFrom = nullptr);
    TextPoint redo(TextPoint* changedFrom = nullptr);
    // Empties the undo and redo history.
    void clearHistory();
    // How many characters of replaced text the history may hold: whenever a
    // step or command that adds to it ends (a paste and typing too), the
    // oldest steps are forgotten while it holds more, a command's steps
    // together. The last two commands, where a step outside any command
    // counts as one, can always be undone whatever they hold.
    static constexpr qsizetype DefaultHistoryBudget = qsizetype{64} << 20;
    void setHistoryBudget(qsizetype characters);
    qsizetype historyBudget() const;
    // Characters of replaced text the history holds now, counted by the
    // pages of some hundred lines that hold it.
    qsizetype historySize() const;

    // Counts every change of the text; equal revisions mean equal text.
    quint64 revision() const;

signals:
    // After every change (an edit, a pass, undo, redo): lines first ..
    // first + removed - 1 were replaced by lines first .. first + added - 1.
    // A line's text may change with removed == added.
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    void undoAvailable(bool available);
    void redoAvailable(bool available);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace Glyphmill
