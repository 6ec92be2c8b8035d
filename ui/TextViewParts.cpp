// SPDX-License-Identifier: MIT
#include "ui/TextViewParts.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace Glyphmill {
namespace {

// Pairs a standard key with the action it triggers. ActionForKey() walks these in table order, so
// where a platform gives two standard keys the same sequence, the earlier row decides.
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
    // Compared with the event's key and its exact modifiers, the keypad flag aside: the two
    // Backspace rows match plain and Shift+Backspace, but not Ctrl+Backspace.
    int key;
    Qt::KeyboardModifiers modifiers;
    EditAction action;
};
const ExtraBinding ExtraBindings[] = {
    {Qt::Key_Y, Qt::ControlModifier, EditAction::Redo},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, EditAction::Redo},
    {Qt::Key_Backspace, Qt::NoModifier, EditAction::DeletePreviousChar},
    {Qt::Key_Backspace, Qt::ShiftModifier, EditAction::DeletePreviousChar},
};

// One UTF-16 unit stands in for one unit, so replacing a character by its marker moves no column
// of the line.
struct Marker {
    char16_t character;
    char16_t shownAs;
};
const Marker Markers[] = {
    {u'\u000C', u'\u21A1'}, // form feed: ↡
    {u'\u2028', u'\u21B5'}, // line separator: ↵
    {u'\u2029', u'\u00B6'}, // paragraph separator: ¶
    {u'\u0085', u'\u2424'}, // next line: ␤
    {u'\u007F', u'\u2421'}, // delete: ␡
};
// The other control characters of ASCII but the tab are shown as their
// pictures (U+2400 on): many fonts draw them as nothing at all.
constexpr char16_t ControlPictures = u'\u2400';

// Word movement and word selection work on runs of one kind: "a-b" is three runs, while "foo_1" is
// one.
enum class CharKind { Space, Word, Other };

CharKind KindOf(QChar c)
{
    if (c.isSpace())
        return CharKind::Space;
    // Marks stay with the letter they sit on. Both halves of a surrogate pair count as Word, so a
    // run's edge cannot fall inside a pair.
    if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c == u'_')
        return CharKind::Word;
    return CharKind::Other;
}

bool IsPair(QStringView text, qsizetype at)
{
    // True when at lies between the two halves of a surrogate pair. The range test comes first, so
    // callers may pass 0 or one past the last index.
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

} // namespace

// The platform's own bindings are tried first; the extra ones only fill in what those leave
// unmatched. None means the key is no editing command.
EditAction ActionForKey(const QKeyEvent& event)
{
    for (const KeyBinding& b : StandardBindings)
        if (event.matches(b.key))
            return b.action;
    // Keys on the numeric pad carry an additional modifier, which would spoil the exact comparison
    // below.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    for (const ExtraBinding& b : ExtraBindings)
        if (event.key() == b.key && modifiers == b.modifiers)
            return b.action;
    return EditAction::None;
}

// Decides from the first character of the event's text and the modifiers whether the key types
// something. The order matters: format characters are accepted before the Ctrl test that would
// turn them away.
bool IsTypedText(const QKeyEvent& event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    // Zero-width joiners and direction marks, which some layouts type with Ctrl.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // Just these two combinations are refused. Ctrl+Alt passes, because on Windows AltGr is
    // reported that way and types ordinary characters.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    // isPrint() is false for private-use characters, the tab and a lone surrogate, so each needs a
    // test of its own; a high surrogate counts only when its low half follows.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t'
        || (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// A character that needs no marker comes back unchanged, and ShowMarkers() relies on that to tell
// the two apart. No marker has a marker itself, so a second pass changes nothing.
QChar MarkerFor(QChar c)
{
    // The control pictures lie in the same order as the control characters: U+0001 becomes U+2401.
    // Form feed is left for the table, which gives it an arrow instead.
    if (c.unicode() < 0x20 && c != u'\t' && c != u'\u000C')
        return QChar(char16_t(ControlPictures + c.unicode()));
    for (const Marker& m : Markers)
        if (c == m.character)
            return m.shownAs;
    return c;
}

// Replaces characters in place and gives their columns in ascending order. The text keeps its
// length, so the columns hold for the original line too.
std::vector<qsizetype> ShowMarkers(QString& text)
{
    std::vector<qsizetype> columns;
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    // Most lines have none: look before detaching the text.
    const QChar* at = std::find_if(begin, end, [](QChar c) { return MarkerFor(c) != c; });
    if (at == end)
        return columns;
    // The offset is taken before the first text[i]: that access may detach the string, after which
    // begin, end and at no longer point into it.
    for (qsizetype i = at - begin; i < text.size(); ++i) {
        const QChar shown = MarkerFor(text[i]);
        if (shown != text[i]) {
            text[i] = shown;
            columns.push_back(i);
        }
    }
    return columns;
}

// The left and right keys are meant visually, while positions run in logical order. In a
// right-to-left line the next character lies to the left, so character and word steps swap; line,
// page, document and deleting actions stay as they are.
EditAction InDirection(EditAction action, Qt::LayoutDirection lineDirection)
{
    if (lineDirection != Qt::RightToLeft)
        return action;
    switch (action) {
    case EditAction::MoveNextChar: return EditAction::MovePreviousChar;
    case EditAction::MovePreviousChar: return EditAction::MoveNextChar;
    case EditAction::MoveNextWord: return EditAction::MovePreviousWord;
    case EditAction::MovePreviousWord: return EditAction::MoveNextWord;
    case EditAction::SelectNextChar: return EditAction::SelectPreviousChar;
    case EditAction::SelectPreviousChar: return EditAction::SelectNextChar;
    case EditAction::SelectNextWord: return EditAction::SelectPreviousWord;
    case EditAction::SelectPreviousWord: return EditAction::SelectNextWord;
    default: return action;
    }
}

// Finds the first strongly directed character outside any isolate. For RLI, a Hebrew letter, PDI,
// "a" the count goes 0, 1, 0, the Hebrew letter is passed over and "a" gives LeftToRight. Without
// such a character the result is empty and the caller chooses.
std::optional<Qt::LayoutDirection> FirstStrongDirection(QStringView text)
{
    int isolates = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Direction is a property of the whole code point, so a pair is joined first and its low
        // half skipped.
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
            // A PDI without an opening isolate is ignored; a negative count would hide the strong
            // characters after it.
            isolates = std::max(0, isolates - 1);
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

bool IsMove(EditAction action)
{
    // Depends on the order of EditAction: the Move values must stay together, from MoveNextChar to
    // MoveEndOfText. IsSelect() needs the same of the Select values.
    return action >= EditAction::MoveNextChar && action <= EditAction::MoveEndOfText;
}

bool IsSelect(EditAction action)
{
    return action >= EditAction::SelectNextChar && action <= EditAction::SelectEndOfText;
}

EditAction MoveOf(EditAction selectAction)
{
    if (!IsSelect(selectAction))
        return selectAction;
    // Keeps the distance from the start of the run, so the Select values must be declared in the
    // same order as the Move values. The third Select action yields the third Move action.
    return EditAction(int(selectAction) - int(EditAction::SelectNextChar) + int(EditAction::MoveNextChar));
}

// Steps over a whole grapheme: from 0 in "e" plus a combining accent the result is 2, not 1. A
// position past the end gives the end.
qsizetype NextCursorPosition(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(std::max<qsizetype>(pos, 0));
    const qsizetype next = finder.toNextBoundary();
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

// A piece may end at a grapheme boundary or at either end of the text. Inside a cluster it may end
// only LongCluster units or more after the cluster's start, so that an endless stack of marks can
// still be cut, and even then not between surrogates.
bool CanEndPiece(QStringView around, qsizetype pos)
{
    if (pos <= 0 || pos >= around.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around.data(), around.size());
    finder.setPosition(pos);
    if (finder.isAtBoundary())
        return true;
    return pos - std::max<qsizetype>(finder.toPreviousBoundary(), 0) >= LongCluster && !IsPair(around, pos);
}

// Looks for the first place at or after from that follows a run of spaces and where cutting leaves
// the order of the words alone. In "abc def", left to right with from 0, that is 4. Empty when
// there is none.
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
    // Spaces between two words that both run against the line belong to one reversed run, and a
    // cut there would reorder the words. Otherwise the spaces take the line's direction.
    const Strong other = lineDirection == Qt::RightToLeft ? Left : Right;
    // The letters on both sides of a run of spaces, and the place after it.
    Strong before = None;
    // The scan starts at 0 even when from is larger, because before must already be known when the
    // first allowed place is reached.
    for (qsizetype i = 0; i + 1 < around.size(); ++i) {
        if (!around[i].isSpace()) {
            // A pair's direction was found at its high half; the low half alone has none and must
            // not overwrite it. Digits and punctuation reset before to None, which rules out a cut
            // after the next spaces.
            before = around[i].isLowSurrogate() ? before : strongAt(i);
            continue;
        }
        const qsizetype p = i + 1;
        if (p < from || around[p].isSpace())
            continue;
        const Strong after = strongAt(p);
        if (before != None && after != None && !(before == other && after == other) && CanEndPiece(around, p))
            return p;
    }
    return std::nullopt;
}

// Steps back one code point, not one grapheme: after "e" plus a combining accent it goes from 2 to
// 1, between the letter and its accent.
qsizetype PreviousCharacter(QStringView text, qsizetype pos)
{
    pos = std::min(pos, text.size());
    if (pos == 0)
        return 0;
    return IsPair(text, pos - 1) ? pos - 2 : pos - 1;
}

// Passes the rest of the run at pos, then the spaces after it. In "foo, bar" 0 leads to 3, the
// comma, and 3 leads to 5.
qsizetype NextWordStart(QStringView text, qsizetype pos)
{
    const qsizetype n = text.size();
    if (pos >= n)
        return n;
    const CharKind kind = KindOf(text[pos]);
    if (kind != CharKind::Space)
        while (pos < n && KindOf(text[pos]) == kind)
            ++pos;
    while (pos < n && KindOf(text[pos]) == CharKind::Space)
        ++pos;
    return pos;
}

// The mirror of NextWordStart(): spaces before pos go first, then one run. In "foo bar" with two
// trailing spaces, 9 goes to 7 and then to 4.
qsizetype PreviousWordStart(QStringView text, qsizetype pos)
{
    pos = std::min(pos, text.size());
    while (pos > 0 && KindOf(text[pos - 1]) == CharKind::Space)
        --pos;
    if (pos == 0)
        return 0;
    const CharKind kind = KindOf(text[pos - 1]);
    while (pos > 0 && KindOf(text[pos - 1]) == kind)
        --pos;
    return pos;
}

// Gives the run of one kind as a half-open range; a run of spaces counts as well. In "foo bar"
// position 3 is the space, but the word before it wins, so the result is {0, 3}.
std::pair<qsizetype, qsizetype> WordAround(QStringView text, qsizetype pos)
{
    const qsizetype n = text.size();
    if (n == 0)
        return {0, 0};
    pos = std::clamp<qsizetype>(pos, 0, n);
    // At the end of a word, as after a click just right of it, take that word.
    qsizetype at = pos;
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

LineRange VisibleLines(qsizetype firstLine, qreal viewportHeight, qreal lineHeight, qsizetype lineCount)
{
    if (lineCount <= 0 || lineHeight <= 0)
        return {};
    const qsizetype first = std::clamp<qsizetype>(firstLine, 0, lineCount - 1);
    const auto shown = std::max<qsizetype>(1, qsizetype(std::ceil(viewportHeight / lineHeight)));
    return {first, std::min(lineCount - 1, first + shown - 1)};
}

qsizetype WholeLines(qreal viewportHeight, qreal lineHeight)
{
    if (lineHeight <= 0)
        return 1;
    // Rounded down, unlike VisibleLines(): 100 over 30 gives 3. At least 1, even where the
    // viewport is lower than a line.
    return std::max<qsizetype>(1, qsizetype(std::floor(viewportHeight / lineHeight)));
}

LineXIndex::LineXIndex(qsizetype length, qreal charWidth, const FindCut& findCut)
    : length_(length), charWidth_(charWidth)
{
    // Starts as one chunk with a width estimated from charWidth. An empty line has width 0 for
    // certain and counts as measured. chunks_ holds at least one chunk from here on.
    chunks_.push_back({length, length * charWidth, length == 0});
    if (length > 2 * ChunkLength)
        split(0, 0, findCut);
}

// Cuts chunk k, which starts at column from, into pieces of ChunkLength
// characters, or a few more where findCut says.
void LineXIndex::split(std::size_t k, qsizetype from, const FindCut& findCut)
{
    const qsizetype end = from + chunks_[k].length;
    std::vector<Chunk> pieces;
    for (qsizetype at = from; at < end;) {
        // A remainder of up to 2 * ChunkLength stays whole, which avoids a tiny last piece. The
        // clamp makes each piece at least one character long, so the loop ends whatever findCut
        // answers.
        const qsizetype cut = end - at > 2 * ChunkLength ? std::clamp(findCut(at + ChunkLength, end), at + 1, end) : end;
        pieces.push_back({cut - at, (cut - at) * charWidth_, false});
        at = cut;
    }
    chunks_.erase(chunks_.begin() + std::ptrdiff_t(k));
    chunks_.insert(chunks_.begin() + std::ptrdiff_t(k), pieces.begin(), pieces.end());
    dirty_ = true;
}

// Rebuilds the running sums only when something changed. Both arrays have one entry more than
// there are chunks; the last holds the line's length and width.
void LineXIndex::update() const
{
    if (!dirty_)
        return;
    starts_.resize(chunks_.size() + 1);
    xs_.resize(chunks_.size() + 1);
    qsizetype start = 0;
    qreal x = 0;
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        starts_[k] = start;
        xs_[k] = x;
        start += chunks_[k].length;
        x += chunks_[k].width;
    }
    starts_.back() = start;
    xs_.back() = x;
    dirty_ = false;
}

qsizetype LineXIndex::chunkStart(qsizetype k) const
{
    update();
    return starts_[std::size_t(k)];
}

qreal LineXIndex::chunkX(qsizetype k) const
{
    update();
    return xs_[std::size_t(k)];
}

qreal LineXIndex::width() const
{
    update();
    return xs_.back();
}

// A column on a border belongs to the chunk that starts there: with starts 0, 100, 200, column 100
// is in chunk 1. The final sum is left out of the search, so the line's end falls in the last
// chunk.
qsizetype LineXIndex::chunkAt(qsizetype column) const
{
    update();
    const auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, column);
    return std::clamp<qsizetype>(it - starts_.begin() - 1, 0, chunkCount() - 1);
}

// Searches like chunkAt(), but by x. The answer is as good as the widths before it, which are
// estimates until measured.
qsizetype LineXIndex::chunkAtX(qreal x) const
{
    update();
    const auto it = std::upper_bound(xs_.begin(), xs_.end() - 1, x);
    return std::clamp<qsizetype>(it - xs_.begin() - 1, 0, chunkCount() - 1);
}

bool LineXIndex::isMeasured(qsizetype k) const
{
    const Chunk& c = chunks_[std::size_t(k)];
    // A width that depends on x holds only where it was taken. When a chunk further left changes
    // its width, such a chunk counts as unmeasured again without anyone marking it.
    return c.measured && (!c.dependsOnX || c.measuredAt == chunkX(k));
}

// Measures what is not yet measured from first to last, both clamped to the line. True means that
// some width changed, and with it the x of the chunks after it.
bool LineXIndex::measure(qsizetype first, qsizetype last, const Measure& measure)
{
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, chunkCount() - 1);
    bool changed = false;
    // Left to right, because a new width moves every later chunk: if chunk k grows from 800 to
    // 820, chunkX(k + 1) is already 20 further right when that chunk is measured.
    for (qsizetype k = first; k <= last; ++k) {
        if (isMeasured(k))
            continue;
        Chunk& c = chunks_[std::size_t(k)];
        const qsizetype start = chunkStart(k);
        const qreal x = chunkX(k);
        const Width measured = measure(start, start + c.length, x);
        c.measured = true;
        c.dependsOnX = measured.dependsOnX;
        c.measuredAt = x;
        if (measured.width != c.width) {
            c.width = measured.width;
            dirty_ = true;
            changed = true;
        }
    }
    return changed;
}

// Updates the chunks for removed characters replaced by inserted ones at column. Only chunks
// touched by the edit lose their measured widths. findCut is asked in columns of the line after
// the edit.
qsizetype LineXIndex::edit(qsizetype column, qsizetype removed, qsizetype inserted, const FindCut& findCut)
{
    column = std::clamp<qsizetype>(column, 0, length_);
    removed = std::clamp<qsizetype>(removed, 0, length_ - column);
    const qsizetype k0 = chunkAt(column);
    const qsizetype from = chunkStart(k0);
    const qsizetype to = column + removed;
    // Take the removed characters out of every chunk they fall in.
    std::size_t k = std::size_t(k0);
    // With chunks of 100, 100, 100 and edit(50, 120, 10), to is 170: the first loses 50, the
    // second 70, and the third is not reached. The insertion then makes it 60, 30, 100. Chunk k0
    // is visited even when nothing is removed.
    for (qsizetype start = from; k < chunks_.size() && (start < to || k == std::size_t(k0)); ++k) {
        Chunk& c = chunks_[k];
        const qsizetype overlap = std::min(start + c.length, to) - std::max(start, column);
        // Must come before the length shrinks, since start counts columns of the old line.
        start += c.length;
        if (overlap > 0)
            c.length -= overlap;
    }
    Chunk& first = chunks_[std::size_t(k0)];
    first.length += inserted;
    for (std::size_t j = std::size_t(k0); j < k; ++j) {
        chunks_[j].measured = false;
        chunks_[j].width = chunks_[j].length * charWidth_;
    }
    // Chunks emptied by the removal go; the line keeps one chunk at least.
    auto emptied = std::remove_if(chunks_.begin() + k0, chunks_.begin() + std::ptrdiff_t(k),
                                  [](const Chunk& c) { return c.length == 0; });
    chunks_.erase(emptied, chunks_.begin() + std::ptrdiff_t(k));
    length_ += inserted - removed;
    if (chunks_.empty())
        chunks_.push_back({0, 0, true});
    // Set before chunkStart() below, which would otherwise answer from the sums of the old chunks.
    dirty_ = true;
    // If k0 was the last chunk and was emptied, its index is gone and the new last chunk takes its
    // place.
    const std::size_t grown = std::min(std::size_t(k0), chunks_.size() - 1);
    if (chunks_[grown].length > 2 * ChunkLength)
        split(grown, chunkStart(qsizetype(grown)), findCut);
    // After a split this is the index of the first piece, as the pieces take the place of the
    // chunk they came from.
    return qsizetype(grown);
}

} // namespace Glyphmill
