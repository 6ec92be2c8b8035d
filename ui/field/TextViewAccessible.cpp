// SPDX-License-Identifier: MIT
#include "ui/field/TextViewAccessible.h"

#include <QWidget>

#include <algorithm>
#include <climits>

#include "ui/field/TextView.h"
#include "ui/field/WordRules.h"

namespace Glyphmill {
namespace {

// The whole text as a value only up to this many characters; a client
// reads a longer text by offsets.
constexpr int WholeValue = 1 << 20;
// How far around an offset a word is looked for.
constexpr qsizetype WordReach = 256;

// Qt asks a factory first with the object's own class name and then with the names of its base
// classes until one answers, so matching TextView's name alone covers subclasses too. That match
// is also what makes the static_cast valid. Returning nullptr leaves the object to other
// factories.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object)
{
    if (object && object->isWidgetType() && className == QLatin1String(TextView::staticMetaObject.className()))
        return new TextViewAccessible(static_cast<TextView*>(object));
    return nullptr;
}

} // namespace

QString AccessibleText(const TextModel& model, TextPoint from, TextPoint to)
{
    // The two points may come in either order and may lie outside the text, so they are sorted and
    // clamped before any line is read.
    const TextPoint a = model.clamp(std::min(from, to));
    const TextPoint b = model.clamp(std::max(from, to));
    if (a.line == b.line)
        return model.text(a, b);
    // Reads the tail of the first line, then the whole lines between, then the head of the last,
    // with "\n" put before each line after the first. With lines "ab", "cd", "ef", the points
    // {0,1} and {2,1} give "b\ncd\ne".
    QString out = model.text(a, TextPoint{a.line, model.lineLength(a.line)});
    for (qsizetype i = a.line + 1; i < b.line; ++i)
        out += u'\n' + model.line(i);
    return out + u'\n' + model.text(TextPoint{b.line, 0}, b);
}

TextViewAccessible::TextViewAccessible(TextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

void TextViewAccessible::install()
{
    // The static's initializer runs on the first call alone, so the factory is registered once
    // however many callers there are.
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

TextView* TextViewAccessible::view() const
{
    // The constructor takes a TextView, which is why the widget kept by the base class can be cast
    // back to one.
    return static_cast<TextView*>(widget());
}

TextModel* TextViewAccessible::model() const
{
    return view()->model();
}

TextPoint TextViewAccessible::point(int offset) const
{
    // Without a model every offset maps to the start of the text, so callers get a usable point.
    return model() ? model()->pointAt(offset) : TextPoint{};
}

int TextViewAccessible::offset(TextPoint p) const
{
    // Accessibility offsets are int while the model counts in qsizetype; a place past INT_MAX is
    // reported as INT_MAX rather than wrapping to a negative number.
    return model() ? int(std::min<qsizetype>(model()->offsetOf(p), INT_MAX)) : 0;
}

void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is a void pointer, so each cast must first pick the right base: with several
    // bases their subobjects lie at different addresses, and a bare `this` would be read as the
    // wrong interface.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString TextViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return text(0, std::min(characterCount(), WholeValue));
    return QAccessibleWidget::text(t);
}

void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // The view has one selection, so index 0 is the one that exists; another index, or no
    // selection, leaves both offsets at 0.
    if (selectionIndex == 0 && view()->hasSelection()) {
        *startOffset = offset(view()->selectionStart());
        *endOffset = offset(view()->selectionEnd());
    }
}

int TextViewAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // There is no second selection to add, so this replaces the current one.
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    // Setting the caret to where it already is, without keeping the anchor, brings the anchor to
    // it: the selection collapses and the caret stays put.
    if (selectionIndex == 0)
        view()->setCursorPosition(view()->cursorPosition());
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // The order matters: the first call puts caret and anchor at the start, the second moves the
    // caret and leaves the anchor behind. An end before the start thus gives a selection with its
    // caret at the front.
    view()->setCursorPosition(point(startOffset));
    view()->setCursorPosition(point(endOffset), true);
}

int TextViewAccessible::cursorPosition() const
{
    return offset(view()->cursorPosition());
}

void TextViewAccessible::setCursorPosition(int position)
{
    view()->setCursorPosition(point(position));
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    return model() ? AccessibleText(*model(), point(startOffset), point(endOffset)) : QString();
}

std::pair<int, int> TextViewAccessible::pieceAt(int at, QAccessible::TextBoundaryType boundaryType) const
{
    const int count = characterCount();
    at = std::clamp(at, 0, count);
    const TextPoint p = point(at);
    const qsizetype length = model() ? model()->lineLength(p.line) : 0;
    switch (boundaryType) {
    case QAccessible::CharBoundary: {
        // At the end of a line the character is the line break, one offset long. At the end of the
        // text the clamp to count makes the piece empty.
        if (p.column >= length)
            return {at, std::min(at + 1, count)};
        // Two units are enough to see whether a surrogate pair starts here; a pair is returned as
        // one character two offsets long.
        const QString ahead = model()->text(p, TextPoint{p.line, std::min(length, p.column + 2)});
        const bool pair = ahead.size() == 2 && ahead[0].isHighSurrogate() && ahead[1].isLowSurrogate();
        return {at, at + (pair ? 2 : 1)};
    }
    case QAccessible::WordBoundary: {
        // Just a window of the line is read, so that a very long line stays cheap. At column 300
        // it runs from 44 to at most 556, and the place asked for is 256 within it; `from` is
        // added back to the result. A word reaching past the window is cut at its edge.
        const qsizetype from = std::max<qsizetype>(0, p.column - WordReach);
        const QString around = model()->text(TextPoint{p.line, from}, TextPoint{p.line, std::min(length, p.column + WordReach)});
        const auto [a, b] = WordAround(around, p.column - from);
        return {offset({p.line, from + a}), offset({p.line, from + b})};
    }
    case QAccessible::NoBoundary:
        return {0, count};
    default: {
        // A sentence, a paragraph or a line: the line, with its break.
        const int start = offset({p.line, 0});
        const int end = offset({p.line, length});
        // The last line has no break after it, hence the clamp. In "ab\ncd", offset 1 gives {0, 3}
        // and offset 4 gives {3, 5}, not 6.
        return {start, std::min(end + 1, count)};
    }
    }
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const
{
    std::tie(*startOffset, *endOffset) = pieceAt(offset, boundaryType);
    return text(*startOffset, *endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const
{
    // The piece before is the one holding the offset just ahead of this piece's start. By lines in
    // "ab\ncd", offset 4 lies in a piece starting at 3, so offset 2 is looked up and gives "ab\n".
    const int start = pieceAt(offset, boundaryType).first;
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const
{
    // A piece's end is exclusive, so it is itself the offset to look up for the next piece; an end
    // at the text's end means nothing follows.
    const int end = pieceAt(offset, boundaryType).second;
    if (end >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return {};
    }
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

int TextViewAccessible::characterCount() const
{
    return model() ? int(std::min<qsizetype>(model()->length(), INT_MAX)) : 0;
}

QRect TextViewAccessible::characterRect(int offset) const
{
    const TextPoint p = point(offset);
    const QRect at = view()->cursorRect(p);
    const QRect next = view()->cursorRect(point(offset + 1));
    // The width is the distance to the next caret place, if that is on the same row and further
    // right. At a line break, at the end of the text or in right-to-left text it is not, and the
    // caret's own width stands in.
    const int width = next.top() == at.top() && next.left() > at.left() ? next.left() - at.left() : at.width();
    return QRect(view()->viewport()->mapToGlobal(at.topLeft()), QSize(width, at.height()));
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // pointAt gives the nearest text even for a place outside the viewport, so the bounds are
    // tested first and -1 says that no text is there.
    if (!model() || !view()->viewport()->rect().contains(local))
        return -1;
    return offset(view()->pointAt(local));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The end is shown first and the start last, so when the range does not fit in the viewport,
    // its start is what stays in sight.
    view()->ensureVisible(point(endIndex));
    view()->ensureVisible(point(startIndex));
}

QString TextViewAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    // The text has one look throughout.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextViewAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    if (!model())
        return;
    // The edit goes through the view's selection: insertPlainText replaces what is selected, as
    // one undo step by default. Equal offsets select nothing, which makes it a plain insertion,
    // and an empty text makes it a deletion.
    setSelection(0, startOffset, endOffset);
    view()->insertPlainText(text);
}

} // namespace Glyphmill
