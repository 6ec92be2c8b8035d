// SPDX-License-Identifier: MIT
#include "ui/field/WordRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace Glyphmill {
namespace {

// The word functions below split text where the kind changes, so "foo->bar" falls into "foo", "->"
// and "bar".
enum class CharKind { Space, Word, Other };

CharKind KindOf(QChar c)
{
    if (c.isSpace())
        return CharKind::Space;
    // Half of a surrogate pair cannot be classified by itself, so both halves count as Word.
    // Having the same kind, they are not parted by a scan for a change of kind.
    if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c == u'_')
        return CharKind::Word;
    return CharKind::Other;
}

bool IsPair(QStringView text, qsizetype at)
{
    // `at` is the index of the pair's second half. The bounds come first, so callers may pass an
    // index at or past either end.
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

} // namespace

std::optional<Qt::LayoutDirection> FirstStrongDirection(QStringView text)
{
    // How many isolates are open; a strong character counts just at depth 0.
    int isolates = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (IsPair(text, i + 1)) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL:
            if (isolates == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Qt::RightToLeft;
            break;
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            // A closing mark without an opener must not take the depth below 0, or later letters
            // would fail the test for 0 and be passed over.
            isolates = std::max(0, isolates - 1);
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

qsizetype NextCursorPosition(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(std::max<qsizetype>(pos, 0));
    const qsizetype next = finder.toNextBoundary();
    // The finder answers -1 when it has no further boundary, which is taken as the end of the
    // text.
    return next < 0 ? text.size() : next;
}

qsizetype PreviousCursorPosition(QStringView text, qsizetype pos)
{
    pos = std::min(pos, text.size());
    if (pos <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(pos);
    return std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}

bool CanEndPiece(QStringView around, qsizetype pos)
{
    if (pos <= 0 || pos >= around.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around.data(), around.size());
    finder.setPosition(pos);
    if (finder.isAtBoundary())
        return true;
    // Inside a cluster, the distance back to its start decides. In a letter with 40 marks, a piece
    // may end 32 units in but not 20 units in.
    return pos - std::max<qsizetype>(finder.toPreviousBoundary(), 0) >= LongCluster && !IsPair(around, pos);
}

std::optional<qsizetype> QuietPieceEnd(QStringView around, qsizetype from, Qt::LayoutDirection lineDirection)
{
    enum Strong { None, Left, Right };
    const auto strongAt = [&around](qsizetype i) {
        char32_t c = around[i].unicode();
        if (IsPair(around, i + 1))
            c = QChar::surrogateToUcs4(around[i], around[i + 1]);
        const QChar::Direction d = QChar::direction(c);
        return d == QChar::DirL ? Left : d == QChar::DirR || d == QChar::DirAL ? Right : None;
    };
    // A gap with letters of this direction on both sides lies inside a run against the line's
    // direction; ending a piece there would put the run's halves in the wrong order.
    const Strong other = lineDirection == Qt::RightToLeft ? Left : Right;
    // The letters on both sides of a run of spaces, and the place after it.
    Strong before = None;
    // The scan starts at 0, not at `from`, so that the letter before the first usable gap is
    // known. In a left-to-right "ab cd ef" with `from` 4, place 3 is too early and 6 is returned.
    for (qsizetype i = 0; i + 1 < around.size(); ++i) {
        if (!around[i].isSpace()) {
            // A pair is judged at its high half; the low half keeps that answer instead of
            // resetting it to None.
            before = around[i].isLowSurrogate() ? before : strongAt(i);
            continue;
        }
        const qsizetype p = i + 1;
        // In a run of several spaces, the place after the last one is taken.
        if (p < from || around[p].isSpace())
            continue;
        const Strong after = strongAt(p);
        // A digit or punctuation mark next to the spaces gives None, so such a gap is passed over.
        if (before != None && after != None && !(before == other && after == other) && CanEndPiece(around, p))
            return p;
    }
    return std::nullopt;
}

qsizetype PreviousCharacter(QStringView text, qsizetype pos)
{
    pos = std::min(pos, text.size());
    if (pos == 0)
        return 0;
    // With a pair in units 1 and 2, position 3 goes back to 1; after a plain character it goes
    // back by one.
    return IsPair(text, pos - 1) ? pos - 2 : pos - 1;
}

qsizetype NextWordStart(QStringView text, qsizetype pos)
{
    const qsizetype n = text.size();
    if (pos >= n)
        return n;
    const CharKind kind = KindOf(text[pos]);
    // From inside a word its rest is skipped first; from a space there are just spaces to skip. In
    // "foo  bar", 1 and 3 both lead to 5.
    if (kind != CharKind::Space)
        while (pos < n && KindOf(text[pos]) == kind)
            ++pos;
    while (pos < n && KindOf(text[pos]) == CharKind::Space)
        ++pos;
    return pos;
}

qsizetype PreviousWordStart(QStringView text, qsizetype pos)
{
    pos = std::min(pos, text.size());
    while (pos > 0 && KindOf(text[pos - 1]) == CharKind::Space)
        --pos;
    // Nothing but spaces lay before pos, so there is no character left to take a kind from.
    if (pos == 0)
        return 0;
    const CharKind kind = KindOf(text[pos - 1]);
    while (pos > 0 && KindOf(text[pos - 1]) == kind)
        --pos;
    return pos;
}

std::pair<qsizetype, qsizetype> WordAround(QStringView text, qsizetype pos)
{
    const qsizetype n = text.size();
    if (n == 0)
        return {0, 0};
    pos = std::clamp<qsizetype>(pos, 0, n);
    // At the end of a word, as after a click just right of it, take that word.
    qsizetype at = pos;
    // In "foo bar", position 3 is on the space but right after "foo", so {0, 3} is returned. In
    // "foo  bar", position 4 has a space on both sides and gives the run of spaces, {3, 5}.
    if (at == n || (at > 0 && KindOf(text[at]) == CharKind::Space && KindOf(text[at - 1]) != CharKind::Space))
        at = pos - 1;
    const CharKind kind = KindOf(text[at]);
    qsizetype from = at;
    qsizetype to = at + 1;
    while (from > 0 && KindOf(text[from - 1]) == kind)
        --from;
    while (to < n && KindOf(text[to]) == kind)
        ++to;
    return {from, to};
}

} // namespace Glyphmill
