// SPDX-License-Identifier: MIT
// The text field's key table: which key asks for which edit, and what the
// edits are. No painting.
#pragma once

#include <Qt>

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
// Whether an action only moves the caret (and the anchor, or not).
bool IsMove(EditAction action);
bool IsSelect(EditAction action);
// The move that a select action makes with the anchor kept.
EditAction MoveOf(EditAction selectAction);

} // namespace Glyphmill
