// SPDX-License-Identifier: MIT
// Places in one line of text for the caret, the keys and a double click:
// characters, grapheme clusters, words, the ends of the pieces a long line
// is laid out in, and the line's direction. No painting.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace Glyphmill {

// The direction of the first strong character (the text in an isolate
// left out), which is a line's direction; none when it has none.
std::optional<Qt::LayoutDirection> FirstStrongDirection(QStringView text);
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

} // namespace Glyphmill
