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

// Tab stops every 80 pixels, as a plain-text editor sets them.
constexpr qreal TabStop = 80;
// How often a drag past the viewport's edge scrolls, in milliseconds.
constexpr int DragScrollInterval = 50;
// A selection of more characters than this goes to the X11 primary
// selection as a promise, built only when another program asks for it.
constexpr qsizetype EagerSelection = qsizetype{1} << 20;
// The width a piece of a line is laid out in: wider than any piece, within
// what a text layout can measure.
constexpr qreal MaxPieceWidth = 1e7;
// How far a scroll bar's int goes, with room to spare.
constexpr qreal MaxScroll = INT_MAX / 2;

// The tab stops of a piece of a line that begins x from the line's start,
// so that its tabs go on to the line's stops rather than the piece's; none
// but the default ones where the piece begins on a stop or holds no tab.
// There are stops enough for a piece of the widest characters.
QList<QTextOption::Tab> TabStopsFrom(qreal x, QStringView text, qreal widest, QTextOption::TabType type)
{
    const qreal phase = std::fmod(x, TabStop);
    const qsizetype tabs = text.count(u'\t');
    if (tabs == 0 || phase < 1e-3 || TabStop - phase < 1e-3)
        return {};
    const qsizetype stops = tabs + qsizetype(std::ceil(2 * widest * qreal(text.size()) / TabStop)) + 1;
    QList<QTextOption::Tab> list;
    list.reserve(stops);
    for (qsizetype i = 1; i <= stops; ++i)
        list.push_back(QTextOption::Tab(qreal(i) * TabStop - phase, type));
    return list;
}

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
    resetLayout();
}

TextView::~TextView() = default;

void TextView::setModel(TextModel* model)
{
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    cursor_ = anchor_ = TextPoint{};
    goalX_ = -1;
    preedit_.clear();
    lineEdit_.reset();
    if (model_) {
        connect(model_, &TextModel::linesChanged, this, &TextView::onLinesChanged);
        connect(model_, &TextModel::undoAvailable, this, &TextView::undoAvailable);
        connect(model_, &TextModel::redoAvailable, this, &TextView::redoAvailable);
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
    lineHeight_ = std::max(1, qCeil(metrics.height()));
    charWidth_ = std::max<qreal>(1, metrics.averageCharWidth());
    cache_.clear();
    widestSeen_ = 0;
    longestLine_ = -1;
    longestChars_ = 0;
    longestMeasured_ = false;
    lineCount_ = model_ ? model_->lineCount() : 0;
    if (model_)
        findLongestLine(0, lineCount_ - 1);
    updateScrollBars();
    viewport()->update();
}

// The markers' colour comes from the palette: the lines are laid out anew,
// their widths kept.
void TextView::forgetLayouts()
{
    for (auto& [line, c] : cache_)
        c.layouts.clear();
    viewport()->update();
}

void TextView::findLongestLine(qsizetype first, qsizetype last)
{
    last = std::min(last, lineCount_ - 1);
    for (qsizetype i = std::max<qsizetype>(first, 0); i <= last; ++i) {
        const qsizetype length = model_->lineLength(i);
        if (length > longestChars_) {
            longestChars_ = length;
            longestLine_ = i;
            longestMeasured_ = false;
        }
    }
}

// The lines are not all measured: the widest seen so far, or the longest
// line in characters at the font's average width until it is laid out.
qreal TextView::contentWidth() const
{
    return std::max(widestSeen_, longestMeasured_ ? 0 : longestChars_ * charWidth_);
}

void TextView::updateScrollBars()
{
    QScrollBar* v = verticalScrollBar();
    const qsizetype whole = WholeLines(viewport()->height() - 2 * Margin, lineHeight_);
    v->setRange(0, int(std::max<qsizetype>(0, lineCount_ - whole)));
    v->setPageStep(int(whole));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    const qreal width = contentWidth() + 2 * Margin + 1;
    h->setRange(0, int(std::clamp<qreal>(std::ceil(width) - viewport()->width(), 0, MaxScroll)));
    h->setPageStep(viewport()->width());
    h->setSingleStep(std::max(1, qRound(charWidth_ * 2)));
}

LineRange TextView::visibleLines() const
{
    return VisibleLines(verticalScrollBar()->value(), viewport()->height() - Margin, lineHeight_, lineCount_);
}

QString TextView::slice(qsizetype line, qsizetype from, qsizetype to) const
{
    const qsizetype length = model_->lineLength(line);
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    return model_->text(TextPoint{line, from}, TextPoint{line, to});
}

TextView::CachedLine& TextView::cachedLine(qsizetype line) const
{
    CachedLine& c = cache_[line];
    const qsizetype length = model_->lineLength(line);
    if (length > LongLine) {
        if (!c.index || c.index->length() != length) {
            c.layouts.clear();
            c.index = std::make_unique<LineXIndex>(length, charWidth_, findCut(line));
        }
    } else if (c.index) {
        c.index.reset();
        c.layouts.clear();
    }
    if (line == longestLine_)
        longestMeasured_ = true;
    return c;
}

// A line's direction is that of its first strong character, looked for a
// stretch at a time; a line without one goes the view's way.
Qt::LayoutDirection TextView::lineDirection(qsizetype line) const
{
    std::optional<Qt::LayoutDirection>& direction = cache_[line].direction;
    if (!direction) {
        constexpr qsizetype Stretch = 4096;
        const qsizetype length = model_->lineLength(line);
        for (qsizetype from = 0; !direction && from < length; from += Stretch)
            direction = FirstStrongDirection(slice(line, from, from + Stretch + 1));
        if (!direction)
            direction = layoutDirection();
    }
    return *direction;
}

// A long line's chunks end where they are laid out as the whole line would
// be: at a quiet place near where the index would cut (see QuietPieceEnd),
// looked for a little way on and then further; else at the first place a
// piece may end.
LineXIndex::FindCut TextView::findCut(qsizetype line) const
{
    const Qt::LayoutDirection direction = lineDirection(line);
    return [this, line, direction](qsizetype at, qsizetype limit) {
        for (const qsizetype span : {qsizetype(64), LineXIndex::ChunkLength / 2}) {
            const qsizetype from = std::max<qsizetype>(0, at - span);
            const qsizetype to = std::min(limit, at + span);
            if (const std::optional<qsizetype> quiet = QuietPieceEnd(slice(line, from, to), at - from, direction))
                return from + *quiet;
            if (to == limit)
                break;
        }
        const qsizetype from = std::max<qsizetype>(0, at - LongCluster);
        const QString around = slice(line, from, std::min(limit, at + 2 * LongCluster));
        for (qsizetype p = at - from; p < around.size(); ++p)
            if (CanEndPiece(around, p))
                return from + p;
        return from + around.size();
    };
}

// Lays out columns from..to of a line, which begin x from the line's start,
// with the input method's text at the caret when it falls in them.
std::unique_ptr<QTextLayout> TextView::layOut(qsizetype line, qsizetype from, qsizetype to, bool withPreedit,
                                              qreal x) const
{
    QString text = slice(line, from, to);
    const std::vector<qsizetype> markers = ShowMarkers(text);
    auto layout = std::make_unique<QTextLayout>(text, font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(TabStop);
    const Qt::LayoutDirection direction = lineDirection(line);
    option.setTextDirection(direction);
    // A text layout turns right tabs into left ones in a right-to-left text.
    option.setTabs(TabStopsFrom(x, text, QFontMetricsF(font()).maxWidth(),
                                direction == Qt::RightToLeft ? QTextOption::RightTab : QTextOption::LeftTab));
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Formats count the input method's text where it stands.
    const int preeditAt = withPreedit ? int(cursor_.column - from) : INT_MAX;
    QList<QTextLayout::FormatRange> formats;
    if (withPreedit) {
        layout->setPreeditArea(preeditAt, preedit_);
        formats = preeditFormats_;
        for (QTextLayout::FormatRange& f : formats)
            f.start += preeditAt;
    }
    if (!markers.empty()) {
        QTextCharFormat dimmed;
        dimmed.setForeground(palette().placeholderText());
        for (const qsizetype at : markers)
            formats.push_back({int(at) + (at >= preeditAt ? int(preedit_.size()) : 0), 1, dimmed});
    }
    if (!formats.isEmpty())
        layout->setFormats(formats);
    layout->beginLayout();
    QTextLine l = layout->createLine();
    if (l.isValid()) {
        l.setLineWidth(MaxPieceWidth);
        l.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

bool TextView::hasPreeditIn(qsizetype line, qsizetype k) const
{
    if (preedit_.isEmpty() || line != cursor_.line)
        return false;
    const CachedLine& c = cache_[line];
    return c.index ? c.index->chunkAt(cursor_.column) == k : k == 0;
}

void TextView::measureChunks(qsizetype line, qsizetype first, qsizetype last) const
{
    CachedLine& c = cachedLine(line);
    LineXIndex& index = *c.index;
    const bool changed = index.measure(first, last, [&](qsizetype from, qsizetype to, qreal x) {
        const qsizetype k = index.chunkAt(from);
        std::unique_ptr<QTextLayout> layout = layOut(line, from, to, false, x);
        const LineXIndex::Width width{layout->lineAt(0).naturalTextWidth(), layout->text().contains(u'\t')};
        if (hasPreeditIn(line, k))
            c.layouts.erase(k);
        else
            c.layouts[k] = std::move(layout);
        return width;
    });
    if (changed || index.width() > widestSeen_)
        widestSeen_ = std::max(widestSeen_, index.width());
}

TextView::Piece TextView::pieceAt(qsizetype line, qsizetype k) const
{
    CachedLine& c = cachedLine(line);
    if (!c.index) {
        std::unique_ptr<QTextLayout>& layout = c.layouts[0];
        if (!layout) {
            layout = layOut(line, 0, model_->lineLength(line), hasPreeditIn(line, 0), 0);
            widestSeen_ = std::max(widestSeen_, layout->lineAt(0).naturalTextWidth());
        }
        return {0, model_->lineLength(line), 0, layout.get()};
    }
    measureChunks(line, k, k);
    const qreal x = c.index->chunkX(k);
    std::unique_ptr<QTextLayout>& layout = c.layouts[k];
    if (!layout)
        layout = layOut(line, c.index->chunkStart(k), c.index->chunkEnd(k), hasPreeditIn(line, k), x);
    // A right-to-left line reads from its right end, where its first chunk is.
    const qreal left = lineDirection(line) == Qt::RightToLeft ? c.index->width() - c.index->chunkX(k + 1) : x;
    return {c.index->chunkStart(k), c.index->chunkEnd(k), left, layout.get()};
}

TextView::Piece TextView::pieceAtColumn(qsizetype line, qsizetype column) const
{
    const CachedLine& c = cachedLine(line);
    return pieceAt(line, c.index ? c.index->chunkAt(column) : 0);
}

// Measuring a chunk moves the ones after it, so the chunk under x is looked
// for again until the one found is measured.
qsizetype TextView::chunkAtX(qsizetype line, qreal x) const
{
    CachedLine& c = cachedLine(line);
    if (!c.index)
        return 0;
    const bool rightToLeft = lineDirection(line) == Qt::RightToLeft;
    const auto at = [&] { return c.index->chunkAtX(rightToLeft ? c.index->width() - x : x); };
    qsizetype k = at();
    while (!c.index->isMeasured(k)) {
        measureChunks(line, k, k);
        k = at();
    }
    return k;
}

TextView::Piece TextView::pieceAtX(qsizetype line, qreal x) const
{
    return pieceAt(line, chunkAtX(line, x));
}

qreal TextView::xOf(TextPoint p) const
{
    const Piece piece = pieceAtColumn(p.line, p.column);
    int at = int(p.column - piece.start);
    if (p == cursor_ && !preedit_.isEmpty())
        at += preeditCursor_;
    return piece.x + piece.layout->lineAt(0).cursorToX(at);
}

qsizetype TextView::columnAtX(qsizetype line, qreal x) const
{
    const Piece piece = pieceAtX(line, x);
    qsizetype at = piece.layout->lineAt(0).xToCursor(x - piece.x);
    const qsizetype caret = cursor_.column - piece.start;
    if (!preedit_.isEmpty() && line == cursor_.line && caret >= 0 && caret <= piece.end - piece.start && at > caret)
        at = std::max(caret, at - preedit_.size());
    return std::clamp<qsizetype>(piece.start + at, 0, model_->lineLength(line));
}

TextPoint TextView::pointAt(QPoint viewportPos) const
{
    if (!model_)
        return {};
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + qsizetype(std::floor(qreal(viewportPos.y() - Margin) / lineHeight_)), 0,
        lineCount_ - 1);
    return {line, columnAtX(line, viewportPos.x() - Margin + horizontalScrollBar()->value())};
}

QRect TextView::cursorRect(TextPoint p) const
{
    if (!model_)
        return {};
    p = model_->clamp(p);
    const qreal x = Margin - horizontalScrollBar()->value() + xOf(p);
    const qsizetype y = Margin + (p.line - verticalScrollBar()->value()) * lineHeight_;
    return QRect(qFloor(x), int(std::clamp<qsizetype>(y, -lineHeight_, viewport()->height() + lineHeight_)),
                 std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this)), lineHeight_);
}

TextPoint TextView::pointAtOffset(qsizetype offset) const
{
    return model_ ? model_->pointAt(offset) : TextPoint{};
}

void TextView::trimCache() const
{
    const LineRange shown = visibleLines();
    const qsizetype lines = shown.last - shown.first + 1;
    if (qsizetype(cache_.size()) <= 3 * lines + 32)
        return;
    for (auto it = cache_.begin(); it != cache_.end();) {
        const bool keep = (it->first >= shown.first - lines && it->first <= shown.last + lines)
            || it->first == cursor_.line;
        it = keep ? std::next(it) : cache_.erase(it);
    }
}

// --- Painting -------------------------------------------------------------

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    if (!model_)
        return;
    const QRect clip = event->rect();
    const qreal widthBefore = contentWidth();
    const QPalette& pal = palette();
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
        if (y > clip.bottom() || y + lineHeight_ < clip.top())
            continue;
        CachedLine& c = cachedLine(line);
        // From the chunk at the viewport's left edge rightwards: on through a
        // left-to-right line, back through a right-to-left one.
        qsizetype k = chunkAtX(line, x0);
        const int step = c.index && lineDirection(line) == Qt::RightToLeft ? -1 : 1;
        qreal end = 0;
        for (;; k += step) {
            const Piece piece = pieceAt(line, k);
            QList<QTextLayout::FormatRange> selections;
            if (from.line <= line && line <= to.line) {
                const qsizetype a = std::max(from.line == line ? from.column : 0, piece.start);
                const qsizetype b = std::min(to.line == line ? to.column : piece.end, piece.end);
                if (a < b)
                    selections.push_back({int(a - piece.start), int(b - a), selected});
            }
            piece.layout->draw(&p, QPointF(left + piece.x, y), selections);
            end = piece.x + piece.layout->lineAt(0).naturalTextWidth();
            const qsizetype next = k + step;
            if (!c.index || next < 0 || next >= c.index->chunkCount()
                || (step > 0 ? c.index->chunkX(next) : c.index->width() - c.index->chunkX(k)) >= x1)
                break;
        }
        if (c.index) {
            // Only the chunks around the ones in sight stay laid out.
            for (auto it = c.layouts.begin(); it != c.layouts.end();)
                it = std::abs(it->first - k) > 16 ? c.layouts.erase(it) : std::next(it);
            end = c.index->width();
        }
        // A selection that goes on past the line shows its break.
        if (from.line <= line && line < to.line)
            p.fillRect(QRectF(left + end, y, charWidth_ / 2, lineHeight_), pal.highlight());
    }
    if (caretShown_ && hasFocus() && lines.contains(cursor_.line)) {
        const Piece piece = pieceAtColumn(cursor_.line, cursor_.column);
        int at = int(cursor_.column - piece.start);
        if (!preedit_.isEmpty())
            at += preeditCursor_;
        piece.layout->drawCursor(&p, QPointF(left + piece.x, Margin + qreal(cursor_.line - lines.first) * lineHeight_),
                                 at, std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this)));
    }
    if (dropCaret_ && lines.contains(dropCaret_->line))
        p.fillRect(cursorRect(*dropCaret_), pal.text());
    trimCache();
    // Lines laid out for the first time may be wider than any seen before.
    if (contentWidth() != widthBefore)
        updateScrollBars();
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TextView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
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
    const qreal x = xOf(p);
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
    ++editing_;
    const qsizetype oldCount = lineCount_;
    lineCount_ = model_->lineCount();
    if (first == 0 && removed >= oldCount && !lineEdit_) {
        // The whole text is new: measure its lines afresh.
        cache_.clear();
        widestSeen_ = 0;
        longestLine_ = -1;
        longestChars_ = 0;
        findLongestLine(0, lineCount_ - 1);
    } else {
        // The cached lines follow the lines they show; a long line this view
        // has just typed into keeps its chunks' widths but the edited ones.
        // Lines replaced one for one, as a pass replaces them, move nothing.
        const auto keepEdited = [&](qsizetype line, CachedLine& c) {
            if (!lineEdit_ || line != lineEdit_->line || removed != 1 || added != 1 || !c.index
                || c.index->length() - lineEdit_->removed + lineEdit_->inserted != model_->lineLength(line))
                return false;
            c.direction.reset();
            const qsizetype chunks = c.index->chunkCount();
            const qsizetype k = c.index->edit(lineEdit_->column, lineEdit_->removed, lineEdit_->inserted, findCut(line));
            // While the chunks stay the same ones, only those the edit touched
            // are laid out again; otherwise every one from the first it moved.
            const bool same = c.index->chunkCount() == chunks;
            for (auto it = c.layouts.begin(); it != c.layouts.end();) {
                const bool stale = same ? !c.index->isMeasured(it->first) : it->first >= k;
                it = stale ? c.layouts.erase(it) : std::next(it);
            }
            return true;
        };
        if (removed == added) {
            for (auto it = cache_.begin(); it != cache_.end();) {
                const bool changed = it->first >= first && it->first < first + removed;
                it = changed && !keepEdited(it->first, it->second) ? cache_.erase(it) : std::next(it);
            }
        } else {
            std::unordered_map<qsizetype, CachedLine> kept;
            for (auto& [line, c] : cache_) {
                if (line < first)
                    kept.emplace(line, std::move(c));
                else if (line >= first + removed)
                    kept.emplace(line + added - removed, std::move(c));
            }
            cache_ = std::move(kept);
        }
        if (longestLine_ >= first + removed)
            longestLine_ += added - removed;
        else if (longestLine_ >= first)
            longestMeasured_ = false;
        findLongestLine(first, first + added - 1);
    }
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
    goalX_ = -1;
    setSelection(keepAnchor ? anchor_ : p, p);
}

void TextView::setSelection(TextPoint anchor, TextPoint cursor)
{
    if (model_) {
        anchor = model_->clamp(anchor);
        cursor = model_->clamp(cursor);
    }
    const bool hadSelection = hasSelection();
    const bool cursorMoved = cursor != cursor_;
    const bool selectionMoved = (anchor != anchor_ || cursorMoved) && (hadSelection || anchor != cursor);
    if (cursorMoved && !preedit_.isEmpty()) {
        cache_.erase(cursor_.line);
        cache_.erase(cursor.line);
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
    if (from.line == to.line && !ContainsBreak(text))
        lineEdit_ = LineEdit{from.line, from.column, to.column - from.column, text.size()};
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
    continueTyping(ContainsBreak(text) ? TypingRun::Break : TypingRun::Inserting);
    replace(selectionStart(), selectionEnd(), text, EditKind::Typing);
    if (typing_ == TypingRun::Break)
        model_->closeTyping();
}

void TextView::removeSelectionOr(TextPoint from, TextPoint to, EditKind kind)
{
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
    ensureCursorVisible();
}

QMimeData* TextView::createMimeDataFromSelection() const
{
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
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::cut()
{
    if (!hasSelection())
        return;
    copy();
    replace(selectionStart(), selectionEnd(), {}, EditKind::Step);
}

void TextView::paste()
{
    const QMimeData* source = QGuiApplication::clipboard()->mimeData();
    if (model_ && canInsertFromMimeData(source))
        insertFromMimeData(source);
}

void TextView::updatePrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!model_ || !hasSelection() || !clipboard->supportsSelection())
        return;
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
    for (qsizetype span = 64;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, p.column - span);
        const qsizetype to = std::min(length, p.column + span);
        const qsizetype found = from + NextCursorPosition(slice(p.line, from, to), p.column - from);
        if (found < to || to == length)
            return {p.line, found};
    }
}

// Back from p by the rule step; from the start of a line, to the end of the
// line before.
TextPoint TextView::stepBack(TextPoint p, qsizetype (*step)(QStringView, qsizetype)) const
{
    if (p.column <= 0)
        return p.line > 0 ? TextPoint{p.line - 1, model_->lineLength(p.line - 1)} : p;
    for (qsizetype span = 64;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, p.column - span);
        const QString before = slice(p.line, from, p.column);
        const qsizetype found = from + step(before, before.size());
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
    for (qsizetype span = 256;; span *= 4) {
        const qsizetype to = std::min(length, p.column + span);
        const qsizetype found = p.column + NextWordStart(slice(p.line, p.column, to), 0);
        if (found < to || to == length)
            return {p.line, found};
    }
}

TextPoint TextView::previousWord(TextPoint p) const
{
    if (p.column <= 0)
        return p.line > 0 ? TextPoint{p.line - 1, model_->lineLength(p.line - 1)} : p;
    for (qsizetype span = 256;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, p.column - span);
        const QString before = slice(p.line, from, p.column);
        const qsizetype found = from + PreviousWordStart(before, before.size());
        if (found > from || from == 0)
            return {p.line, found};
    }
}

std::pair<qsizetype, qsizetype> TextView::wordAround(TextPoint p) const
{
    const qsizetype length = model_->lineLength(p.line);
    for (qsizetype span = 256;; span *= 4) {
        const qsizetype from = std::max<qsizetype>(0, p.column - span);
        const qsizetype to = std::min(length, p.column + span);
        const auto [a, b] = WordAround(slice(p.line, from, to), p.column - from);
        if ((a > 0 || from == 0) && (b < to - from || to == length))
            return {from + a, from + b};
    }
}

TextPoint TextView::lineMove(qsizetype lines)
{
    if (goalX_ < 0)
        goalX_ = xOf(cursor_);
    const qsizetype line = std::clamp<qsizetype>(cursor_.line + lines, 0, lineCount_ - 1);
    if (line == cursor_.line)
        return cursor_;
    return {line, columnAtX(line, goalX_)};
}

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

void TextView::perform(EditAction action)
{
    const bool vertical = action == EditAction::MoveNextLine || action == EditAction::MovePreviousLine
        || action == EditAction::MoveNextPage || action == EditAction::MovePreviousPage
        || action == EditAction::SelectNextLine || action == EditAction::SelectPreviousLine
        || action == EditAction::SelectNextPage || action == EditAction::SelectPreviousPage;
    if (!vertical)
        goalX_ = -1;
    if (IsMove(action) || IsSelect(action)) {
        action = InDirection(action, lineDirection(cursor_.line));
        const qreal goal = goalX_;
        TextPoint to = moved(MoveOf(action));
        // Left and Right without Shift leave a selection at its start or end.
        if (action == EditAction::MoveNextChar && hasSelection())
            to = selectionEnd();
        else if (action == EditAction::MovePreviousChar && hasSelection())
            to = selectionStart();
        setSelection(IsSelect(action) ? anchor_ : to, to);
        goalX_ = vertical ? (goal >= 0 ? goal : goalX_) : -1;
        ensureCursorVisible();
        if (IsSelect(action))
            updatePrimarySelection();
        return;
    }
    switch (action) {
    case EditAction::SelectAll: selectAll(); break;
    case EditAction::DeleteNextChar: removeSelectionOr(cursor_, nextChar(cursor_), EditKind::Typing); break;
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
        event->ignore();
    }
}

bool TextView::focusNextPrevChild(bool next)
{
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
        viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == scrollTimer_.timerId()) {
        dragTo(dragPos_);
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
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
    if (!preedit_.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const TextPoint p = pointAt(pos);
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
            pressedOnSelection_ = pos;
            return;
        }
        setCursorPosition(p, event->modifiers() & Qt::ShiftModifier);
        dragging_ = true;
        dragPos_ = pos;
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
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
        if (p.line < *clickedLine_)
            setSelection(pastLine(*clickedLine_), TextPoint{p.line, 0});
        else
            setSelection(TextPoint{*clickedLine_, 0}, pastLine(p.line));
    } else if (!clickedWord_) {
        setCursorPosition(p, true);
    } else {
        const auto [from, to] = wordAround(p);
        const auto [wordFrom, wordTo] = *clickedWord_;
        if (p < wordFrom)
            setSelection(wordTo, TextPoint{p.line, from});
        else
            setSelection(wordFrom, std::max(wordTo, TextPoint{p.line, to}));
    }
    ensureCursorVisible();
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (model_ && pressedOnSelection_ && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - *pressedOnSelection_).manhattanLength()
            >= QGuiApplication::styleHints()->startDragDistance()) {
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
        updatePrimarySelection();
    }
}

// --- Drag and drop --------------------------------------------------------

void TextView::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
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
    return drag.exec(actions, Qt::MoveAction);
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!model_ || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    const TextPoint at = pointAt(event->position().toPoint());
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
    const qsizetype length = model_->offsetOf(to) - model_->offsetOf(from);
    const QString moved = model_->text(from, to);
    qsizetype movedTo = 0;
    if (at < from) {
        movedTo = model_->offsetOf(at);
        replace(at, to, moved + model_->text(at, from), EditKind::Step);
    } else {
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
    cache_.erase(cursor_.line);
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        TextPoint from = selectionStart();
        TextPoint to = selectionEnd();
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
    if (!preedit_.isEmpty() && preeditFormats_.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        preeditFormats_.push_back({0, int(preedit_.size()), underlined});
    }
    cache_.erase(cursor_.line);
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
    const qsizetype from = std::max<qsizetype>(0, cursor_.column - Around);
    const qsizetype to = std::min(length, cursor_.column + Around);
    const auto relative = [&](TextPoint p) {
        if (p.line < cursor_.line)
            return qsizetype(0);
        if (p.line > cursor_.line)
            return to - from;
        return std::clamp<qsizetype>(p.column, from, to) - from;
    };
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
    QAccessibleTextCursorEvent moved(const_cast<TextView*>(this), int(model_->offsetOf(cursor_)));
    QAccessible::updateAccessibility(&moved);
}

void TextView::tellSelectionChanged() const
{
    if (!QAccessible::isActive() || !model_)
        return;
    QAccessibleTextSelectionEvent changed(const_cast<TextView*>(this), int(model_->offsetOf(selectionStart())),
                                          int(model_->offsetOf(selectionEnd())));
    QAccessible::updateAccessibility(&changed);
}

} // namespace Glyphmill
