// SPDX-License-Identifier: MIT
#include "ui/field/TextView.h"
#include "ui/field/TextViewAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Glyphmill {
namespace {

// How often a drag past the viewport's edge scrolls, in milliseconds.
constexpr int DragScrollInterval = 50;
// A selection of more characters than this goes to the X11 primary
// selection as a promise, built only when another program asks for it.
constexpr qsizetype EagerSelection = qsizetype{1} << 20;
// How far a scroll bar's int goes, with room to spare.
constexpr qreal MaxScroll = INT_MAX / 2;

// Tells an edit that stays within one line from one that makes new lines. replace() uses it to
// decide whether a long line's index can follow the edit, and the typing code to make a break its
// own undo step.
bool ContainsBreak(QStringView text)
{
    for (const QChar c : text)
        if (StartsLineBreak(c.unicode()))
            return true;
    return false;
}

} // namespace

// The X11 primary selection of a huge selection: the lines as they were
// when selected, kept at the cost of a pointer per page and made into text
// only when another program asks for it, however the text is edited, passed
// or undone meanwhile. Keeping the text itself would build all of it on the
// first key typed after the selection.
class PromisedSelection final : public QMimeData {
public:
    explicit PromisedSelection(TextSnapshot selected) : selected_(std::move(selected)) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/plain"); }

protected:
    // The text is put together here, at the moment of the request, from the snapshot rather than
    // from the model, so later edits do not show in it. Other formats get an invalid QVariant, in
    // step with formats().
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        return mimeType == QLatin1String("text/plain") ? QVariant(selected_.text()) : QVariant();
    }

private:
    TextSnapshot selected_;
};

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    TextViewAccessible::install();
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAcceptDrops(true);
    // Sets the line height and the scroll bars for an empty view, so the geometry methods have a
    // height of at least 1 to divide by before a model is set.
    resetLayout();
}

TextView::~TextView() = default;

void TextView::setModel(TextModel* model)
{
    // The old model's signals must be cut off first, or its later changes would be applied to the
    // lines of the new one.
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    // Points, input-method text and a pending line edit belong to the old model's text and mean
    // nothing in the new one. They are cleared before resetLayout() lays anything out.
    cursor_ = anchor_ = TextPoint{};
    goalX_ = -1;
    preedit_.clear();
    lineEdit_.reset();
    if (model_) {
        connect(model_, &TextModel::linesChanged, this, &TextView::onLinesChanged);
        connect(model_, &TextModel::undoAvailable, this, &TextView::undoAvailable);
        connect(model_, &TextModel::redoAvailable, this, &TextView::redoAvailable);
        // A model destroyed while it is shown leaves the view without one, the state that the
        // model_ checks throughout the class handle.
        connect(model_, &QObject::destroyed, this, [this] { setModel(nullptr); });
    }
    resetLayout();
    emit undoAvailable(model_ && model_->canUndo());
    emit redoAvailable(model_ && model_->canRedo());
    emit textChanged();
}

void TextView::setPlaceholderText(const QString& text)
{
    placeholder_ = text;
    viewport()->update();
}

// --- Layout ---------------------------------------------------------------

void TextView::resetLayout()
{
    const QFontMetricsF metrics(font());
    // Rounded up to a whole pixel, so that line positions are whole numbers and neighbouring lines
    // do not overlap by a fraction. At least 1, because pointAt() divides by it.
    lineHeight_ = std::max(1, qCeil(metrics.height()));
    lineCount_ = model_ ? model_->lineCount() : 0;
    layouts_.reset();
    updateScrollBars();
    viewport()->update();
}

void TextView::forgetLayouts()
{
    layouts_.forgetLayouts();
    viewport()->update();
}

// The vertical bar counts lines and the horizontal one pixels. With 100 lines of which 20 fit
// whole, the vertical range is 0 to 80, and at 80 the last line stands whole at the bottom. This
// must run again whenever the line count, the viewport or the widest line changes.
void TextView::updateScrollBars()
{
    QScrollBar* v = verticalScrollBar();
    const qsizetype whole = WholeLines(viewport()->height() - 2 * Margin, lineHeight_);
    v->setRange(0, int(std::max<qsizetype>(0, lineCount_ - whole)));
    v->setPageStep(int(whole));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    // The extra pixel leaves room for the caret after the last character of the widest line.
    // ensureVisible() takes off the same margins and pixel, so the position it asks for there is
    // just the end of this range.
    const qreal width = layouts_.contentWidth() + 2 * Margin + 1;
    h->setRange(0, int(std::clamp<qreal>(std::ceil(width) - viewport()->width(), 0, MaxScroll)));
    h->setPageStep(viewport()->width());
    h->setSingleStep(std::max(1, qRound(layouts_.charWidth() * 2)));
}

LineRange TextView::visibleLines() const
{
    // Only the top margin is taken off, so a line that reaches into the bottom margin still counts
    // as visible and is painted.
    return VisibleLines(verticalScrollBar()->value(), viewport()->height() - Margin, lineHeight_, lineCount_);
}

QString TextView::slice(qsizetype line, qsizetype from, qsizetype to) const
{
    return LineText(*model_, line, from, to);
}

TextPoint TextView::pointAt(QPoint viewportPos) const
{
    if (!model_)
        return {};
    // Rounding with floor matters above the text: 5 pixels above the first shown line, at 20 a
    // line, gives -0.25 and so line -1 from the top, where plain integer division would give 0. A
    // drag above the viewport thus reaches the line before and scrolls up. The clamp needs a model
    // of at least one line.
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + qsizetype(std::floor(qreal(viewportPos.y() - Margin) / lineHeight_)), 0,
        lineCount_ - 1);
    return {line, layouts_.columnAtX(line, viewportPos.x() - Margin + horizontalScrollBar()->value())};
}

QRect TextView::cursorRect(TextPoint p) const
{
    if (!model_)
        return {};
    p = model_->clamp(p);
    const qreal x = Margin - horizontalScrollBar()->value() + layouts_.xOf(p);
    // Worked out in qsizetype and held to within one line of the viewport before it becomes an
    // int, since a point millions of lines away would not fit. Such a rectangle still lies outside
    // the view, above or below as the point does.
    const qsizetype y = Margin + (p.line - verticalScrollBar()->value()) * lineHeight_;
    return QRect(qFloor(x), int(std::clamp<qsizetype>(y, -lineHeight_, viewport()->height() + lineHeight_)),
                 std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this)), lineHeight_);
}

TextPoint TextView::pointAtOffset(qsizetype offset) const
{
    return model_ ? model_->pointAt(offset) : TextPoint{};
}

// --- Painting -------------------------------------------------------------

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    if (!model_)
        return;
    const QRect clip = event->rect();
    // Painting lays out lines and so may find a wider one. The width is noted here to tell at the
    // end whether the scroll bars have to follow.
    const qreal widthBefore = layouts_.contentWidth();
    const QPalette& pal = palette();
    // Where the text's x of 0 falls in the viewport. Scrolled by 300 with a margin of 4, left is
    // -296, and x0 below, the viewport's left edge counted in the text, is 296.
    const qreal left = Margin - horizontalScrollBar()->value();
    if (model_->isEmpty() && preedit_.isEmpty() && !placeholder_.isEmpty()) {
        p.setPen(pal.placeholderText().color());
        p.drawText(viewport()->rect().adjusted(Margin, Margin, -Margin, -Margin),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
    }
    p.setPen(pal.text().color());
    QTextCharFormat selected;
    selected.setBackground(pal.highlight());
    selected.setForeground(pal.highlightedText());
    const TextPoint from = selectionStart();
    const TextPoint to = selectionEnd();
    const qreal x0 = -left;
    const qreal x1 = x0 + viewport()->width();
    const LineRange lines = visibleLines();
    for (qsizetype line = lines.first; line <= lines.last; ++line) {
        const qreal y = Margin + qreal(line - lines.first) * lineHeight_;
        // Lines outside the region to repaint are passed over before their layouts are asked for,
        // so the blinking caret costs only the lines it touches.
        if (y > clip.bottom() || y + lineHeight_ < clip.top())
            continue;
        const LineXIndex* index = layouts_.indexOf(line);
        // From the chunk at the viewport's left edge rightwards: on through a
        // left-to-right line, back through a right-to-left one.
        qsizetype k = layouts_.chunkAtX(line, x0);
        // Chunks are numbered in reading order, so in a right-to-left line the next chunk to the
        // right has the lower number.
        const int step = index && layouts_.lineDirection(line) == Qt::RightToLeft ? -1 : 1;
        qreal end = 0;
        for (;; k += step) {
            const LineLayouts::Piece piece = layouts_.pieceAt(line, k);
            QList<QTextLayout::FormatRange> selections;
            if (from.line <= line && line <= to.line) {
                // The selection is cut to the piece and then counted from the piece's start, as
                // its layout knows only its own characters. Columns 1000 to 1100 selected, in a
                // piece that starts at 1024, become 76 characters from 0.
                const qsizetype a = std::max(from.line == line ? from.column : 0, piece.start);
                const qsizetype b = std::min(to.line == line ? to.column : piece.end, piece.end);
                if (a < b)
                    selections.push_back({int(a - piece.start), int(b - a), selected});
            }
            piece.layout->draw(&p, QPointF(left + piece.x, y), selections);
            end = piece.x + piece.layout->lineAt(0).naturalTextWidth();
            // The loop ends at the line's last chunk or once the next one would begin at or past
            // the right edge x1. In a right-to-left line chunkX counts from the right, so the next
            // chunk's left edge is the width less this chunk's x: with a width of 30000 and an x
            // of 20000 it begins at 10000.
            const qsizetype next = k + step;
            if (!index || next < 0 || next >= index->chunkCount()
                || (step > 0 ? index->chunkX(next) : index->width() - index->chunkX(k)) >= x1)
                break;
        }
        if (index) {
            // Only the chunks around the ones in sight stay laid out.
            layouts_.keepNear(line, k);
            // The selected break is drawn after the whole line, not after the last chunk painted,
            // which may end well before it.
            end = index->width();
        }
        // A selection that goes on past the line shows its break.
        if (from.line <= line && line < to.line)
            p.fillRect(QRectF(left + end, y, layouts_.charWidth() / 2, lineHeight_), pal.highlight());
    }
    if (caretShown_ && hasFocus() && lines.contains(cursor_.line)) {
        // The caret is placed by the piece that holds its column, as the rest of a long line may
        // not be laid out. Text being composed sits at the caret's column in the layout but not in
        // the model, so the position within it is added on.
        const LineLayouts::Piece piece = layouts_.pieceAtColumn(cursor_.line, cursor_.column);
        int at = int(cursor_.column - piece.start);
        if (!preedit_.isEmpty())
            at += preeditCursor_;
        piece.layout->drawCursor(&p, QPointF(left + piece.x, Margin + qreal(cursor_.line - lines.first) * lineHeight_),
                                 at, std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this)));
    }
    if (dropCaret_ && lines.contains(dropCaret_->line))
        p.fillRect(cursorRect(*dropCaret_), pal.text());
    // Comes after the caret is drawn, when no layout of this paint is needed any more.
    layouts_.trim(visibleLines(), cursor_.line);
    // Lines laid out for the first time may be wider than any seen before.
    if (layouts_.contentWidth() != widthBefore)
        updateScrollBars();
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes both how many lines fit, which is the page, and how far the text can
    // scroll.
    updateScrollBars();
}

void TextView::scrollContentsBy(int, int)
{
    // The viewport is painted anew rather than its pixels moved, since the vertical bar counts
    // lines and not pixels.
    viewport()->update();
}

void TextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes heights and widths, so all measures go. A new palette leaves the widths
    // as they are and needs only new layouts. Activation needs no more than painting, as the
    // highlight may have other colours in an inactive window.
    if (event->type() == QEvent::FontChange)
        resetLayout();
    else if (event->type() == QEvent::PaletteChange)
        forgetLayouts();
    else if (event->type() == QEvent::ActivationChange)
        viewport()->update();
}

void TextView::ensureCursorVisible()
{
    ensureVisible(cursor_);
}

void TextView::ensureVisible(TextPoint p)
{
    if (!model_)
        return;
    p = model_->clamp(p);
    QScrollBar* v = verticalScrollBar();
    const qsizetype whole = WholeLines(viewport()->height() - 2 * Margin, lineHeight_);
    if (p.line < v->value())
        v->setValue(int(p.line));
    else if (p.line >= v->value() + whole)
        v->setValue(int(p.line - whole + 1));
    // The order matters: xOf() may lay the line out and find it wider than any before. The bar's
    // range has to grow first, or setValue() would stop at the old maximum and leave the caret out
    // of sight.
    const qreal x = layouts_.xOf(p);
    updateScrollBars();
    QScrollBar* h = horizontalScrollBar();
    const int shown = viewport()->width() - 2 * Margin - 1;
    if (x < h->value())
        h->setValue(qFloor(x));
    else if (x > h->value() + shown)
        h->setValue(qCeil(x) - shown);
}

// --- Model changes --------------------------------------------------------

void TextView::onLinesChanged(qsizetype first, qsizetype removed, qsizetype added)
{
    // While editing_ is above zero, setSelection() does not close the typing step. The caret only
    // follows the text here, and was not moved by the user.
    ++editing_;
    const qsizetype oldCount = lineCount_;
    lineCount_ = model_->lineCount();
    // lineEdit_ is set only while replace() runs an edit within one line. For other changes it is
    // empty, and the layouts have just the line numbers to go by.
    layouts_.linesChanged(first, removed, added, oldCount, lineEdit_);
    // The caret and the anchor stay with the text around them.
    const auto follow = [&](TextPoint p) {
        if (p.line >= first + removed)
            p.line += added - removed;
        else if (p.line >= first)
            p.line = std::min(p.line, first + std::max<qsizetype>(added, 1) - 1);
        return model_->clamp(p);
    };
    setSelection(follow(anchor_), follow(cursor_));
    --editing_;
    updateScrollBars();
    viewport()->update();
    // The counter is back at zero only for changes that did not come through replace(), such as an
    // undo. replace() tells of its own edits with separate events for the text removed and
    // inserted.
    if (QAccessible::isActive() && editing_ == 0) {
        const qsizetype at = model_->offsetOf(TextPoint{std::min(first, lineCount_ - 1), 0});
        QAccessibleTextUpdateEvent changed(this, int(std::min<qsizetype>(at, INT_MAX)), QString(), QString());
        QAccessible::updateAccessibility(&changed);
    }
    emit textChanged();
}

// --- The caret and the selection -----------------------------------------

void TextView::setCursorPosition(TextPoint p, bool keepAnchor)
{
    if (!model_)
        return;
    p = model_->clamp(p);
    // A caret placed outright gives up the x that moves up and down aim for. perform() therefore
    // uses setSelection() and looks after goalX_ itself.
    goalX_ = -1;
    setSelection(keepAnchor ? anchor_ : p, p);
}

// Moves of the caret and the anchor come through here, except for the reset in setModel(). It
// sends each signal only for what really changed, and stores both points before the first one, so
// that slots see the new state.
void TextView::setSelection(TextPoint anchor, TextPoint cursor)
{
    if (model_) {
        anchor = model_->clamp(anchor);
        cursor = model_->clamp(cursor);
    }
    const bool hadSelection = hasSelection();
    const bool cursorMoved = cursor != cursor_;
    // A bare caret that moves takes its anchor along, but that is no change of selection. It
    // counts only if there was a selection before or there is one now.
    const bool selectionMoved = (anchor != anchor_ || cursorMoved) && (hadSelection || anchor != cursor);
    // Composed text is laid out as part of the caret's line. When the caret moves, the line it
    // leaves must lose that text and the line it enters must gain it, so both are laid out again.
    if (cursorMoved && !preedit_.isEmpty()) {
        layouts_.forget(cursor_.line);
        layouts_.forget(cursor.line);
    }
    anchor_ = anchor;
    cursor_ = cursor;
    if (!cursorMoved && !selectionMoved)
        return;
    // Typing goes on as one undo step only where the caret was left.
    if (model_ && editing_ == 0)
        model_->closeTyping();
    restartBlink();
    viewport()->update();
    if (cursorMoved) {
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
        tellCursorMoved();
        emit cursorPositionChanged();
    }
    if (selectionMoved) {
        tellSelectionChanged();
        emit selectionChanged();
    }
    if (hadSelection != hasSelection())
        emit copyAvailable(hasSelection());
}

QString TextView::selectedText() const
{
    // Builds the whole text. updatePrimarySelection() avoids this call for a huge selection.
    return model_ && hasSelection() ? model_->text(selectionStart(), selectionEnd()) : QString();
}

void TextView::selectAll()
{
    if (!model_)
        return;
    goalX_ = -1;
    setSelection(TextPoint{}, model_->end());
    updatePrimarySelection();
}

void TextView::restartBlink()
{
    caretShown_ = true;
    // The flash time covers a full cycle of shown and hidden, so the timer runs at half of it:
    // 1000 ms gives a change every 500. At zero or less the caret stays shown without blinking.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blinkTimer_.start(flash / 2, this);
    else
        blinkTimer_.stop();
}

// --- Editing --------------------------------------------------------------

void TextView::replace(TextPoint from, TextPoint to, QStringView text, EditKind kind)
{
    if (!model_)
        return;
    if (to < from)
        std::swap(from, to);
    // Must be set before the model changes, because onLinesChanged() reads it while the edit runs.
    // It is cleared right after, so that a later change is not taken for this one.
    if (from.line == to.line && !ContainsBreak(text))
        lineEdit_ = LineLayouts::LineEdit{from.line, from.column, to.column - from.column, text.size()};
    // Sent before the edit, while the removed text and its offset can still be read from the
    // model. The event for the inserted text has to wait until after it.
    if (QAccessible::isActive() && from != to) {
        QAccessibleTextRemoveEvent removedText(this, int(model_->offsetOf(from)), AccessibleText(*model_, from, to));
        QAccessible::updateAccessibility(&removedText);
    }
    ++editing_;
    const TextPoint end = model_->replace(from, to, text, kind);
    lineEdit_.reset();
    if (QAccessible::isActive() && !text.isEmpty()) {
        QAccessibleTextInsertEvent inserted(this, int(model_->offsetOf(from)), AccessibleText(*model_, from, end));
        QAccessible::updateAccessibility(&inserted);
    }
    goalX_ = -1;
    // Still within editing_, so placing the caret after the new text does not close the typing
    // step, and the next character can join it.
    setSelection(end, end);
    --editing_;
    ensureCursorVisible();
}

void TextView::insertPlainText(QStringView text, EditKind kind)
{
    if (model_)
        replace(selectionStart(), selectionEnd(), text, kind);
}

void TextView::typeText(QStringView text)
{
    if (!model_)
        return;
    // The run before is ended here if this is another kind of edit, and a typed break is closed
    // again after the edit. Typing "ab", Return and "cd" thus gives three undo steps.
    continueTyping(ContainsBreak(text) ? TypingRun::Break : TypingRun::Inserting);
    replace(selectionStart(), selectionEnd(), text, EditKind::Typing);
    if (typing_ == TypingRun::Break)
        model_->closeTyping();
}

void TextView::removeSelectionOr(TextPoint from, TextPoint to, EditKind kind)
{
    // A selection goes as an undo step of its own, and from and to are ignored. Without one,
    // single characters taken within a line join a run of removals, while a line break taken
    // stands alone.
    if (hasSelection()) {
        replace(selectionStart(), selectionEnd(), {}, EditKind::Step);
    } else if (from != to && kind == EditKind::Typing) {
        continueTyping(from.line == to.line ? TypingRun::Removing : TypingRun::Break);
        replace(from, to, {}, kind);
        if (typing_ == TypingRun::Break)
            model_->closeTyping();
    } else if (from != to) {
        replace(from, to, {}, kind);
    }
}

// Typing goes on as one undo step while it stays one kind of edit within a
// line, as a QPlainTextEdit undoes it: text typed, or characters taken by
// Backspace and Delete; a line break typed or taken is a step of its own.
void TextView::continueTyping(TypingRun run)
{
    // The model is told before the edit, so the edit begins a new step. A break closes the run
    // even when the last run was a break too, so two Returns are undone one by one.
    if (run != typing_ || run == TypingRun::Break)
        model_->closeTyping();
    typing_ = run;
}

void TextView::undo()
{
    if (model_ && model_->canUndo())
        afterHistoryStep(model_->undo());
}

void TextView::redo()
{
    if (model_ && model_->canRedo())
        afterHistoryStep(model_->redo());
}

// The caret goes where the step's text ends, as the model says.
void TextView::afterHistoryStep(TextPoint end)
{
    goalX_ = -1;
    setSelection(end, end);
    // The step may have changed text far from what is shown, so the view scrolls to it.
    ensureCursorVisible();
}

QMimeData* TextView::createMimeDataFromSelection() const
{
    // The caller takes over the object. The clipboard and QDrag both become the owners of the data
    // they are given.
    auto* data = new QMimeData;
    data->setText(selectedText());
    return data;
}

bool TextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void TextView::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insertPlainText(source->text());
}

void TextView::copy()
{
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::cut()
{
    if (!hasSelection())
        return;
    // The copy comes first, as the replacement drops the selection that it reads.
    copy();
    replace(selectionStart(), selectionEnd(), {}, EditKind::Step);
}

void TextView::paste()
{
    const QMimeData* source = QGuiApplication::clipboard()->mimeData();
    // Both steps go through the two mime data methods, as drops and the middle button do, so what
    // is accepted and how it is inserted is the same for all three.
    if (model_ && canInsertFromMimeData(source))
        insertFromMimeData(source);
}

void TextView::updatePrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!model_ || !hasSelection() || !clipboard->supportsSelection())
        return;
    // The size comes from offsets, without building any text. Up to and including 1,048,576
    // characters the text is copied at once; beyond that only a snapshot is handed over. The
    // clipboard takes over either object.
    const qsizetype size = model_->offsetOf(selectionEnd()) - model_->offsetOf(selectionStart());
    clipboard->setMimeData(size > EagerSelection
                               ? new PromisedSelection(model_->snapshot(selectionStart(), selectionEnd()))
                               : createMimeDataFromSelection(),
                           QClipboard::Selection);
}

void TextView::insertFromClipboardSelection()
{
    const QMimeData* source = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
    if (canInsertFromMimeData(source))
        insertFromMimeData(source);
}

// --- Keys -----------------------------------------------------------------

// Clusters are looked for in a widening stretch of the line around the
// caret, so that a step in a line of millions of characters reads a few.
TextPoint TextView::nextChar(TextPoint p) const
{
    const qsizetype length = model_->lineLength(p.line);
    if (p.column >= length)
        return p.line + 1 < lineCount_ ? TextPoint{p.line + 1, 0} : p;
    // The stretch grows from 64 characters each way to 256, then 1024. A position found at its
    // very end may be there only because the text was cut off, so it counts only if it lies before
    // that end or the line ends there too.
    for (qsizetype span = 64;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, p.column - span);
        const qsizetype to = std::min(length, p.column + span);
        const qsizetype found = from + NextCursorPosition(slice(p.line, from, to), p.column - from);
        if (found < to || to == length)
            return {p.line, found};
    }
}

// Back from p by the rule step, read in a widening stretch of the line
// before p from firstSpan characters on; from the start of a line, to the
// end of the line before.
TextPoint TextView::stepBack(TextPoint p, qsizetype (*step)(QStringView, qsizetype), qsizetype firstSpan) const
{
    if (p.column <= 0)
        return p.line > 0 ? TextPoint{p.line - 1, model_->lineLength(p.line - 1)} : p;
    for (qsizetype span = firstSpan;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, p.column - span);
        const QString before = slice(p.line, from, p.column);
        const qsizetype found = from + step(before, before.size());
        // A result at the very start of the stretch may be due to the cut, so it is looked for
        // again in a longer one, unless the line starts there. From column 1000 with a span of
        // 256, a result at 744 is not taken, and the next try reads from column 0.
        if (found > from || from == 0)
            return {p.line, found};
    }
}

// Words are looked for in a widening stretch of the line around the caret,
// so that a word move in a line of millions of characters reads a few.
TextPoint TextView::nextWord(TextPoint p) const
{
    const qsizetype length = model_->lineLength(p.line);
    if (p.column >= length)
        return p.line + 1 < lineCount_ ? TextPoint{p.line + 1, 0} : p;
    // Reads onwards from the caret only, so the search starts at 0 within the slice. A word start
    // found at the slice's end is not trusted until the line ends there as well.
    for (qsizetype span = 256;; span *= 4) {
        const qsizetype to = std::min(length, p.column + span);
        const qsizetype found = p.column + NextWordStart(slice(p.line, p.column, to), 0);
        if (found < to || to == length)
            return {p.line, found};
    }
}

TextPoint TextView::previousWord(TextPoint p) const
{
    return stepBack(p, PreviousWordStart, 256);
}

std::pair<qsizetype, qsizetype> TextView::wordAround(TextPoint p) const
{
    const qsizetype length = model_->lineLength(p.line);
    for (qsizetype span = 256;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, p.column - span);
        const qsizetype to = std::min(length, p.column + span);
        const auto [a, b] = WordAround(slice(p.line, from, to), p.column - from);
        // Both ends of the word must lie inside the stretch or at an end of the line, else the
        // word may go on outside it. At column 1000 of a long line the stretch is 744 to 1256; a
        // word at 250 to 260 in it is columns 994 to 1004.
        if ((a > 0 || from == 0) && (b < to - from || to == length))
            return {from + a, from + b};
    }
}

TextPoint TextView::lineMove(qsizetype lines)
{
    // A negative goalX_ means none is set, so the first move up or down takes the caret's own x.
    // Later ones reuse it, and the caret comes back to its x after passing through a shorter line.
    if (goalX_ < 0)
        goalX_ = layouts_.xOf(cursor_);
    const qsizetype line = std::clamp<qsizetype>(cursor_.line + lines, 0, lineCount_ - 1);
    // On the first or last line a move further out leaves the caret at its column.
    if (line == cursor_.line)
        return cursor_;
    return {line, layouts_.columnAtX(line, goalX_)};
}

// Works out where a move leads without placing the caret; perform() does that. It may set goalX_
// through lineMove(), and the page moves scroll as well.
TextPoint TextView::moved(EditAction move)
{
    const qsizetype page = WholeLines(viewport()->height() - 2 * Margin, lineHeight_);
    switch (move) {
    case EditAction::MoveNextChar: return nextChar(cursor_);
    case EditAction::MovePreviousChar: return stepBack(cursor_, PreviousCursorPosition);
    case EditAction::MoveNextWord: return nextWord(cursor_);
    case EditAction::MovePreviousWord: return previousWord(cursor_);
    case EditAction::MoveNextLine: return lineMove(1);
    case EditAction::MovePreviousLine: return lineMove(-1);
    case EditAction::MoveNextPage:
        // The view scrolls by the same page as the caret moves, so the caret keeps its height in
        // the viewport, except near the ends of the text where the bar stops.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(page));
        return lineMove(page);
    case EditAction::MovePreviousPage:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - int(page));
        return lineMove(-page);
    case EditAction::MoveStartOfLine: return {cursor_.line, 0};
    case EditAction::MoveEndOfLine: return {cursor_.line, model_->lineLength(cursor_.line)};
    case EditAction::MoveStartOfText: return {};
    case EditAction::MoveEndOfText: return model_->end();
    default: return cursor_;
    }
}

// Needs a model for moves and deletions, which read it unchecked; keyPressEvent() does not get
// here without one.
void TextView::perform(EditAction action)
{
    const bool vertical = action == EditAction::MoveNextLine || action == EditAction::MovePreviousLine
        || action == EditAction::MoveNextPage || action == EditAction::MovePreviousPage
        || action == EditAction::SelectNextLine || action == EditAction::SelectPreviousLine
        || action == EditAction::SelectNextPage || action == EditAction::SelectPreviousPage;
    if (!vertical)
        goalX_ = -1;
    if (IsMove(action) || IsSelect(action)) {
        // Left and Right go by what is seen, so in a right-to-left line they have to change places
        // before the move is worked out.
        action = InDirection(action, layouts_.lineDirection(cursor_.line));
        const qreal goal = goalX_;
        TextPoint to = moved(MoveOf(action));
        // Left and Right without Shift leave a selection at its start or end.
        if (action == EditAction::MoveNextChar && hasSelection())
            to = selectionEnd();
        else if (action == EditAction::MovePreviousChar && hasSelection())
            to = selectionStart();
        setSelection(IsSelect(action) ? anchor_ : to, to);
        // The goal is put back after the caret is placed. A first move up or down keeps the x that
        // lineMove() has just taken, a later one the x held before it, and a sideways move none.
        goalX_ = vertical ? (goal >= 0 ? goal : goalX_) : -1;
        ensureCursorVisible();
        if (IsSelect(action))
            updatePrimarySelection();
        return;
    }
    switch (action) {
    case EditAction::SelectAll: selectAll(); break;
    case EditAction::DeleteNextChar: removeSelectionOr(cursor_, nextChar(cursor_), EditKind::Typing); break;
    // Steps back by PreviousCharacter, while the caret's move to the left uses
    // PreviousCursorPosition, so the two need not cover the same stretch. The point is worked out
    // even with a selection, which then takes precedence.
    case EditAction::DeletePreviousChar: removeSelectionOr(stepBack(cursor_, PreviousCharacter), cursor_, EditKind::Typing); break;
    case EditAction::DeleteEndOfWord: removeSelectionOr(cursor_, nextWord(cursor_), EditKind::Step); break;
    case EditAction::DeleteStartOfWord: removeSelectionOr(previousWord(cursor_), cursor_, EditKind::Step); break;
    case EditAction::NewLine: typeText(u"\n"); break;
    case EditAction::Undo: undo(); break;
    case EditAction::Redo: redo(); break;
    case EditAction::Cut: cut(); break;
    case EditAction::Copy: copy(); break;
    case EditAction::Paste: paste(); break;
    default: break;
    }
}

bool TextView::event(QEvent* event)
{
    // The field's own keys win over the window's shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && model_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ActionForKey(*key) != EditAction::None || IsTypedText(*key)) {
            // Accepting the override makes Qt send the key as an ordinary press, which reaches
            // keyPressEvent(), instead of setting off a shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    if (!model_) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const EditAction action = ActionForKey(*event);
    if (action != EditAction::None) {
        perform(action);
        event->accept();
    } else if (IsTypedText(*event)) {
        typeText(event->text());
        event->accept();
    } else {
        // Keys that mean nothing here are passed on to the parent widget.
        event->ignore();
    }
}

bool TextView::focusNextPrevChild(bool next)
{
    // Returning false keeps the focus here, and Qt then delivers Tab as a key press, so that it
    // can be typed. Without a model there is nothing to type into, and Tab moves on.
    if (!tabChangesFocus_ && model_)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TextView::focusInEvent(QFocusEvent* event)
{
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    blinkTimer_.stop();
    caretShown_ = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        // Only the caret's surroundings are painted again, two pixels wider on each side for what
        // is drawn past the rectangle.
        viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == scrollTimer_.timerId()) {
        // While the pointer rests outside the viewport no move events come. Repeating the drag at
        // the same place scrolls on, because after each scroll that place lies over other text.
        dragTo(dragPos_);
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        // A basic timer repeats until stopped, so the first timeout ends the time allowed for a
        // third click.
        tripleClickTimer_.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// --- The mouse ------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent* event)
{
    if (!model_)
        return;
    // Committing the composed text changes the line, so it must come before the position is turned
    // into a point of the text.
    if (!preedit_.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const TextPoint p = pointAt(pos);
        // A press soon after a double click and close to it is the third click. The line is
        // selected with its break, and clickedLine_ makes a drag from here go by whole lines.
        if (tripleClickTimer_.isActive()
            && (pos - tripleClickPos_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
            tripleClickTimer_.stop();
            goalX_ = -1;
            setSelection(TextPoint{p.line, 0}, pastLine(p.line));
            clickedLine_ = p.line;
            dragging_ = true;
            dragPos_ = pos;
            return;
        }
        // A press on the selection may begin dragging it away.
        if (!(event->modifiers() & Qt::ShiftModifier) && hasSelection() && selectionStart() <= p
            && p <= selectionEnd()) {
            // The selection stays for now. Moving far enough starts a drag in mouseMoveEvent(),
            // and a release before that puts the caret here.
            pressedOnSelection_ = pos;
            return;
        }
        setCursorPosition(p, event->modifiers() & Qt::ShiftModifier);
        dragging_ = true;
        dragPos_ = pos;
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // The caret goes to the pointer first, so the text is inserted there and does not replace
        // the view's selection.
        setCursorPosition(pointAt(pos));
        insertFromClipboardSelection();
    }
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!model_ || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const TextPoint p = pointAt(event->position().toPoint());
    const auto [from, to] = wordAround(p);
    goalX_ = -1;
    setSelection(TextPoint{p.line, from}, TextPoint{p.line, to});
    // The second press of a double click comes as this event alone.
    clickedWord_ = {TextPoint{p.line, from}, TextPoint{p.line, to}};
    dragging_ = true;
    tripleClickPos_ = event->position().toPoint();
    tripleClickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

// Past a line's break: the start of the next line, or the end of the last.
TextPoint TextView::pastLine(qsizetype line) const
{
    return line + 1 < lineCount_ ? TextPoint{line + 1, 0} : TextPoint{line, model_->lineLength(line)};
}

// A drag that began with a double click selects whole words, one that
// began with a triple click whole lines with their breaks.
void TextView::dragTo(QPoint viewportPos)
{
    const TextPoint p = pointAt(viewportPos);
    if (clickedLine_) {
        // Dragging above the clicked line moves the anchor to that line's far side, so the line
        // itself stays selected in either direction.
        if (p.line < *clickedLine_)
            setSelection(pastLine(*clickedLine_), TextPoint{p.line, 0});
        else
            setSelection(TextPoint{*clickedLine_, 0}, pastLine(p.line));
    } else if (!clickedWord_) {
        setCursorPosition(p, true);
    } else {
        const auto [from, to] = wordAround(p);
        const auto [wordFrom, wordTo] = *clickedWord_;
        // The word first clicked stays selected whichever way the drag goes. If it covers columns
        // 10 to 15, dragging back to a word at 2 to 5 selects from 15 to 2, and std::max keeps the
        // end from falling short of 15.
        if (p < wordFrom)
            setSelection(wordTo, TextPoint{p.line, from});
        else
            setSelection(wordFrom, std::max(wordTo, TextPoint{p.line, to}));
    }
    // This is what scrolls a drag past the edge: the point lies outside the viewport and is
    // brought into view.
    ensureCursorVisible();
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (model_ && pressedOnSelection_ && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - *pressedOnSelection_).manhattanLength()
            >= QGuiApplication::styleHints()->startDragDistance()) {
            // Cleared before the drag begins, as startDrag() returns only once the drag is over
            // and events may arrive meanwhile.
            pressedOnSelection_.reset();
            startDrag();
        }
        return;
    }
    if (!model_ || !dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    dragPos_ = event->position().toPoint();
    dragTo(dragPos_);
    if (viewport()->rect().contains(dragPos_))
        scrollTimer_.stop();
    else if (!scrollTimer_.isActive())
        scrollTimer_.start(DragScrollInterval, this);
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A click on the selection that dragged nothing puts the caret there.
        if (model_ && pressedOnSelection_)
            setCursorPosition(pointAt(event->position().toPoint()));
        pressedOnSelection_.reset();
        dragging_ = false;
        clickedWord_.reset();
        clickedLine_.reset();
        scrollTimer_.stop();
        // The primary selection is set once the button is let go, not at each step of the drag. A
        // plain click, which leaves no selection, does not touch it.
        updatePrimarySelection();
    }
}

// --- Drag and drop --------------------------------------------------------

void TextView::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    // dropEvent() runs while the drag is under way and knows by dragged_ that the text comes from
    // this view. It sets droppedHere, without which a move within the view would be followed by a
    // second removal here.
    dragged_ = DraggedText{selectionStart(), selectionEnd(), false};
    const Qt::DropAction action = runDrag(*drag, Qt::CopyAction | Qt::MoveAction);
    // Moved into another program: the text goes from here.
    if (model_ && action == Qt::MoveAction && !dragged_->droppedHere)
        replace(dragged_->from, dragged_->to, {}, EditKind::Step);
    dragged_.reset();
    drag->deleteLater();
}

Qt::DropAction TextView::runDrag(QDrag& drag, Qt::DropActions actions)
{
    // With moving as the default, a drag without modifier keys moves the text where the target
    // allows it.
    return drag.exec(actions, Qt::MoveAction);
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends moves only after the entry was accepted, and the same test decides both.
    dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!model_ || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const TextPoint at = pointAt(event->position().toPoint());
    // Painted again only when the drop caret reaches another point, not for every pixel the
    // pointer moves.
    if (at != dropCaret_) {
        dropCaret_ = at;
        viewport()->update();
    }
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*)
{
    dropCaret_.reset();
    viewport()->update();
}

// Text dropped from elsewhere goes in where it is dropped, as a paste
// does; this view's own selection dropped elsewhere in it moves there, or,
// with Ctrl held, is copied there. Each drop is one undo step.
void TextView::dropEvent(QDropEvent* event)
{
    dropCaret_.reset();
    viewport()->update();
    if (!model_ || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const TextPoint at = pointAt(event->position().toPoint());
    if (dragged_)
        dragged_->droppedHere = true;
    if (dragged_ && event->dropAction() == Qt::MoveAction) {
        moveText(dragged_->from, dragged_->to, at);
    } else {
        // Any selection is dropped first, so the text goes in at the point and replaces nothing.
        setCursorPosition(at);
        insertFromMimeData(event->mimeData());
    }
    event->accept();
}

// The stretch between the moved text and where it goes is replaced by
// itself in the new order: one edit, and the caret after the moved text.
// Dropped onto itself, the text stays where it is.
void TextView::moveText(TextPoint from, TextPoint to, TextPoint at)
{
    from = model_->clamp(from);
    to = model_->clamp(to);
    if (from <= at && at <= to)
        return;
    // Length and offsets are taken before the edit, since points after it may lie on other lines
    // and columns.
    const qsizetype length = model_->offsetOf(to) - model_->offsetOf(from);
    const QString moved = model_->text(from, to);
    qsizetype movedTo = 0;
    if (at < from) {
        movedTo = model_->offsetOf(at);
        // Moving "cd" in "abcd" to the front replaces all four characters with "cdab", and the
        // caret ends at offset 2.
        replace(at, to, moved + model_->text(at, from), EditKind::Step);
    } else {
        // What lay between moves forward by the length of the moved text. Moving "ab" in "abcd" to
        // the end gives "cdab": the text lands at 0 + 4 - 2 = 2, and the caret at 4.
        movedTo = model_->offsetOf(from) + model_->offsetOf(at) - model_->offsetOf(to);
        replace(from, at, model_->text(to, at) + moved, EditKind::Step);
    }
    setCursorPosition(model_->pointAt(movedTo + length));
}

// --- Input methods --------------------------------------------------------

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!model_) {
        event->ignore();
        return;
    }
    // The layout still holds the old composed text. It is forgotten now, before the commit, and
    // again at the end, when the caret may be on another line and the new composed text is known.
    layouts_.forget(cursor_.line);
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        TextPoint from = selectionStart();
        TextPoint to = selectionEnd();
        // A replacement is counted from the caret and overrides the selection. At column 10, a
        // start of -3 and a length of 3 replace columns 7 to 10. Both ends are held within the
        // caret's line.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            from = to = cursor_;
            from.column = std::clamp<qsizetype>(cursor_.column + event->replacementStart(), 0,
                                                model_->lineLength(cursor_.line));
            to.column = std::clamp<qsizetype>(from.column + event->replacementLength(), 0,
                                              model_->lineLength(cursor_.line));
        }
        continueTyping(ContainsBreak(event->commitString()) ? TypingRun::Break : TypingRun::Inserting);
        replace(from, to, event->commitString(), EditKind::Typing);
    }
    preedit_ = event->preeditString();
    // The caret stands after the composed text unless a cursor attribute below says otherwise.
    preeditCursor_ = int(preedit_.size());
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = a.start;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                preeditFormats_.push_back({a.start, a.length, format});
        } else if (a.type == QInputMethodEvent::Selection && preedit_.isEmpty()) {
            const qsizetype length = model_->lineLength(cursor_.line);
            setSelection(TextPoint{cursor_.line, std::clamp<qsizetype>(a.start, 0, length)},
                         TextPoint{cursor_.line, std::clamp<qsizetype>(a.start + a.length, 0, length)});
        }
    }
    // Composed text that comes without formats of its own is underlined, so that it can be told
    // from text already in the model.
    if (!preedit_.isEmpty() && preeditFormats_.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        preeditFormats_.push_back({0, int(preedit_.size()), underlined});
    }
    layouts_.forget(cursor_.line);
    ensureCursorVisible();
    viewport()->update();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (!model_)
        return QAbstractScrollArea::inputMethodQuery(query);
    // A long line is told in a stretch around the caret.
    constexpr qsizetype Around = 512;
    const qsizetype length = model_->lineLength(cursor_.line);
    // With the caret at column 2000 of a long line, the stretch is 1488 to 2512 and the caret is
    // told as 512. Positions and surrounding text must use the same stretch, or the input method
    // would read the wrong characters.
    const qsizetype from = std::max<qsizetype>(0, cursor_.column - Around);
    const qsizetype to = std::min(length, cursor_.column + Around);
    // Points on lines before or after the caret's are told as the start or the end of the stretch,
    // so a selection over several lines appears as its part within it.
    const auto relative = [&](TextPoint p) {
        if (p.line < cursor_.line)
            return qsizetype(0);
        if (p.line > cursor_.line)
            return to - from;
        return std::clamp<qsizetype>(p.column, from, to) - from;
    };
    // cursorRect() counts from the viewport, while Qt asks for positions in the widget.
    const QPoint offset = viewport()->pos();
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return cursorRect().translated(offset);
    case Qt::ImAnchorRectangle: return cursorRect(anchor_).translated(offset);
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return int(relative(cursor_));
    case Qt::ImAnchorPosition: return int(relative(anchor_));
    case Qt::ImSurroundingText: return slice(cursor_.line, from, to);
    case Qt::ImCurrentSelection: {
        const QString around = slice(cursor_.line, from, to);
        const qsizetype a = relative(selectionStart());
        return around.mid(a, relative(selectionEnd()) - a);
    }
    case Qt::ImTextBeforeCursor: return slice(cursor_.line, from, cursor_.column);
    case Qt::ImTextAfterCursor: return slice(cursor_.line, cursor_.column, to);
    case Qt::ImAbsolutePosition: return model_->offsetOf(cursor_);
    case Qt::ImMaximumTextLength: return QVariant();
    case Qt::ImHints: return int(inputMethodHints() | Qt::ImhMultiLine);
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- Accessibility --------------------------------------------------------

void TextView::tellCursorMoved() const
{
    if (!QAccessible::isActive() || !model_)
        return;
    // The event takes a pointer to a non-const object, hence the cast; the view is not changed
    // here.
    QAccessibleTextCursorEvent moved(const_cast<TextView*>(this), int(model_->offsetOf(cursor_)));
    QAccessible::updateAccessibility(&moved);
}

void TextView::tellSelectionChanged() const
{
    if (!QAccessible::isActive() || !model_)
        return;
    // Told by start and end in text order, whichever end the caret is at; tellCursorMoved() gives
    // the caret's own place.
    QAccessibleTextSelectionEvent changed(const_cast<TextView*>(this), int(model_->offsetOf(selectionStart())),
                                          int(model_->offsetOf(selectionEnd())));
    QAccessible::updateAccessibility(&changed);
}

} // namespace Glyphmill
