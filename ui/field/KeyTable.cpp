// SPDX-License-Identifier: MIT
#include "ui/field/KeyTable.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace Glyphmill {
namespace {

// Turns key events into edit actions and sorts those actions into kinds. ActionForKey tries the
// platform's standard sequences first, then a short table of fixed keys, and gives None when
// neither matches; IsTypedText tells whether such a key carries text to insert. InDirection then
// swaps the horizontal moves for a right-to-left line. IsMove, IsSelect and MoveOf work on the
// numeric order of EditAction, so its move and select blocks must stay contiguous and list their
// entries in the same order. Nothing here keeps state between calls.
struct KeyBinding {
    QKeySequence::StandardKey key;
    EditAction action;
};

// The platform's keys for each action; the first match wins.
const KeyBinding StandardBindings[] = {
    {QKeySequence::Undo, EditAction::Undo},
    {QKeySequence::Redo, EditAction::Redo},
    {QKeySequence::Cut, EditAction::Cut},
    {QKeySequence::Copy, EditAction::Copy},
    {QKeySequence::Paste, EditAction::Paste},
    {QKeySequence::SelectAll, EditAction::SelectAll},
    {QKeySequence::MoveToNextChar, EditAction::MoveNextChar},
    {QKeySequence::MoveToPreviousChar, EditAction::MovePreviousChar},
    {QKeySequence::MoveToNextWord, EditAction::MoveNextWord},
    {QKeySequence::MoveToPreviousWord, EditAction::MovePreviousWord},
    {QKeySequence::MoveToNextLine, EditAction::MoveNextLine},
    {QKeySequence::MoveToPreviousLine, EditAction::MovePreviousLine},
    {QKeySequence::MoveToNextPage, EditAction::MoveNextPage},
    {QKeySequence::MoveToPreviousPage, EditAction::MovePreviousPage},
    {QKeySequence::MoveToStartOfLine, EditAction::MoveStartOfLine},
    {QKeySequence::MoveToEndOfLine, EditAction::MoveEndOfLine},
    {QKeySequence::MoveToStartOfDocument, EditAction::MoveStartOfText},
    {QKeySequence::MoveToEndOfDocument, EditAction::MoveEndOfText},
    {QKeySequence::SelectNextChar, EditAction::SelectNextChar},
    {QKeySequence::SelectPreviousChar, EditAction::SelectPreviousChar},
    {QKeySequence::SelectNextWord, EditAction::SelectNextWord},
    {QKeySequence::SelectPreviousWord, EditAction::SelectPreviousWord},
    {QKeySequence::SelectNextLine, EditAction::SelectNextLine},
    {QKeySequence::SelectPreviousLine, EditAction::SelectPreviousLine},
    {QKeySequence::SelectNextPage, EditAction::SelectNextPage},
    {QKeySequence::SelectPreviousPage, EditAction::SelectPreviousPage},
    {QKeySequence::SelectStartOfLine, EditAction::SelectStartOfLine},
    {QKeySequence::SelectEndOfLine, EditAction::SelectEndOfLine},
    {QKeySequence::SelectStartOfDocument, EditAction::SelectStartOfText},
    {QKeySequence::SelectEndOfDocument, EditAction::SelectEndOfText},
    {QKeySequence::Delete, EditAction::DeleteNextChar},
    {QKeySequence::Backspace, EditAction::DeletePreviousChar},
    {QKeySequence::DeleteEndOfWord, EditAction::DeleteEndOfWord},
    {QKeySequence::DeleteStartOfWord, EditAction::DeleteStartOfWord},
    {QKeySequence::InsertParagraphSeparator, EditAction::NewLine},
    {QKeySequence::InsertLineSeparator, EditAction::NewLine},
};

// Keys that every platform's text field takes, whatever its standard keys
// say (some platforms bind no key to QKeySequence::Backspace).
struct ExtraBinding {
    int key;
    // Compared for equality, not as a subset: Ctrl+Shift+Y does not match the Ctrl+Y entry.
    Qt::KeyboardModifiers modifiers;
    EditAction action;
};
// Reached only when no standard binding matches, so a platform's own meaning for one of these keys
// takes precedence.
const ExtraBinding ExtraBindings[] = {
    {Qt::Key_Y, Qt::ControlModifier, EditAction::Redo},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, EditAction::Redo},
    {Qt::Key_Backspace, Qt::NoModifier, EditAction::DeletePreviousChar},
    {Qt::Key_Backspace, Qt::ShiftModifier, EditAction::DeletePreviousChar},
};

} // namespace

EditAction ActionForKey(const QKeyEvent& event)
{
    for (const KeyBinding& b : StandardBindings)
        if (event.matches(b.key))
            return b.action;
    // Qt sets KeypadModifier on keys of the number pad; left in, it would make the exact
    // comparison below fail.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    for (const ExtraBinding& b : ExtraBindings)
        if (event.key() == b.key && modifiers == b.modifiers)
            return b.action;
    return EditAction::None;
}

bool IsTypedText(const QKeyEvent& event)
{
    const QString text = event.text();
    // Keys such as Shift alone carry no text, and front() needs a string that is not empty.
    if (text.isEmpty())
        return false;
    // The first character decides for the whole text.
    const QChar c = text.front();
    // Zero-width joiners and direction marks, which some layouts type with Ctrl.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // An exact comparison, so Ctrl with Alt passes: Windows reports AltGr that way, and layouts
    // type characters such as '@' with it.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    // isPrint() is false for control characters, private use and surrogate halves, so the tab,
    // private-use characters and a pair such as D83D DE00 (U+1F600) are let in by name. Enter,
    // Escape and a lone surrogate stay out.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t'
        || (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

EditAction InDirection(EditAction action, Qt::LayoutDirection lineDirection)
{
    if (lineDirection != Qt::RightToLeft)
        return action;
    // The cases come in pairs that map to each other, so applying the swap twice gives the first
    // action back.
    switch (action) {
    case EditAction::MoveNextChar: return EditAction::MovePreviousChar;
    case EditAction::MovePreviousChar: return EditAction::MoveNextChar;
    case EditAction::MoveNextWord: return EditAction::MovePreviousWord;
    case EditAction::MovePreviousWord: return EditAction::MoveNextWord;
    case EditAction::SelectNextChar: return EditAction::SelectPreviousChar;
    case EditAction::SelectPreviousChar: return EditAction::SelectNextChar;
    case EditAction::SelectNextWord: return EditAction::SelectPreviousWord;
    case EditAction::SelectPreviousWord: return EditAction::SelectNextWord;
    // Moves by line or page, to a line's or the text's ends, and the deletions mean the same in
    // both directions.
    default: return action;
    }
}

bool IsMove(EditAction action)
{
    // Holds as long as the enum keeps all moves between these two; an action inserted there counts
    // as a move.
    return action >= EditAction::MoveNextChar && action <= EditAction::MoveEndOfText;
}

bool IsSelect(EditAction action)
{
    // SelectAll comes right after this range and is left out, since no single caret move matches
    // it.
    return action >= EditAction::SelectNextChar && action <= EditAction::SelectEndOfText;
}

EditAction MoveOf(EditAction selectAction)
{
    // Any other action comes back unchanged; the subtraction below would turn it into an unrelated
    // one.
    if (!IsSelect(selectAction))
        return selectAction;
    // Both blocks have the same order, so the offset carries over: SelectNextWord is 15, less 13
    // for SelectNextChar plus 1 for MoveNextChar gives 3, MoveNextWord. A new select action needs
    // its move at the same offset.
    return EditAction(int(selectAction) - int(EditAction::SelectNextChar) + int(EditAction::MoveNextChar));
}

} // namespace Glyphmill
