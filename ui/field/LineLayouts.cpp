// SPDX-License-Identifier: MIT
#include "ui/field/LineLayouts.h"

#include "ui/field/LineMarkers.h"
#include "ui/field/TextView.h"
#include "ui/field/WordRules.h"

#include <QFontMetricsF>
#include <QTextCharFormat>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Glyphmill {
namespace {

// Tab stops every 80 pixels, as a plain-text editor sets them.
constexpr qreal TabStop = 80;
// The width a piece of a line is laid out in: wider than any piece, within
// what a text layout can measure.
constexpr qreal MaxPieceWidth = 1e7;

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

} // namespace

QString LineText(const TextModel& model, qsizetype line, qsizetype from, qsizetype to)
{
    const qsizetype length = model.lineLength(line);
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    return model.text(TextPoint{line, from}, TextPoint{line, to});
}

QString LineLayouts::slice(qsizetype line, qsizetype from, qsizetype to) const
{
    return LineText(*view_.model_, line, from, to);
}

void LineLayouts::reset()
{
    charWidth_ = std::max<qreal>(1, QFontMetricsF(view_.font()).averageCharWidth());
    cache_.clear();
    widestSeen_ = 0;
    longestLine_ = -1;
    longestChars_ = 0;
    longestMeasured_ = false;
    if (view_.model_)
        findLongestLine(0, view_.model_->lineCount() - 1);
}

// The markers' colour comes from the palette: the lines are laid out anew,
// their widths kept.
void LineLayouts::forgetLayouts()
{
    for (auto& [line, c] : cache_)
        c.layouts.clear();
}

const LineXIndex* LineLayouts::indexOf(qsizetype line) const
{
    return cachedLine(line).index.get();
}

void LineLayouts::keepNear(qsizetype line, qsizetype k) const
{
    CachedLine& c = cachedLine(line);
    for (auto it = c.layouts.begin(); it != c.layouts.end();)
        it = std::abs(it->first - k) > 16 ? c.layouts.erase(it) : std::next(it);
}

void LineLayouts::findLongestLine(qsizetype first, qsizetype last)
{
    last = std::min(last, view_.model_->lineCount() - 1);
    for (qsizetype i = std::max<qsizetype>(first, 0); i <= last; ++i) {
        const qsizetype length = view_.model_->lineLength(i);
        if (length > longestChars_) {
            longestChars_ = length;
            longestLine_ = i;
            longestMeasured_ = false;
        }
    }
}

// The lines are not all measured: the widest seen so far, or the longest
// line in characters at the font's average width until it is laid out.
qreal LineLayouts::contentWidth() const
{
    return std::max(widestSeen_, longestMeasured_ ? 0 : longestChars_ * charWidth_);
}

LineLayouts::CachedLine& LineLayouts::cachedLine(qsizetype line) const
{
    CachedLine& c = cache_[line];
    const qsizetype length = view_.model_->lineLength(line);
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
Qt::LayoutDirection LineLayouts::lineDirection(qsizetype line) const
{
    std::optional<Qt::LayoutDirection>& direction = cache_[line].direction;
    if (!direction) {
        constexpr qsizetype Stretch = 4096;
        const qsizetype length = view_.model_->lineLength(line);
        for (qsizetype from = 0; !direction && from < length; from += Stretch)
            direction = FirstStrongDirection(slice(line, from, from + Stretch + 1));
        if (!direction)
            direction = view_.layoutDirection();
    }
    return *direction;
}

// A long line's chunks end where they are laid out as the whole line would
// be: at a quiet place near where the index would cut (see QuietPieceEnd),
// looked for a little way on and then further; else at the first place a
// piece may end.
LineXIndex::FindCut LineLayouts::findCut(qsizetype line) const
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
std::unique_ptr<QTextLayout> LineLayouts::layOut(qsizetype line, qsizetype from, qsizetype to, bool withPreedit,
                                              qreal x) const
{
    QString text = slice(line, from, to);
    const std::vector<qsizetype> markers = ShowMarkers(text);
    auto layout = std::make_unique<QTextLayout>(text, view_.font(), view_.viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(TabStop);
    const Qt::LayoutDirection direction = lineDirection(line);
    option.setTextDirection(direction);
    // A text layout turns right tabs into left ones in a right-to-left text.
    option.setTabs(TabStopsFrom(x, text, QFontMetricsF(view_.font()).maxWidth(),
                                direction == Qt::RightToLeft ? QTextOption::RightTab : QTextOption::LeftTab));
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Formats count the input method's text where it stands.
    const int preeditAt = withPreedit ? int(view_.cursor_.column - from) : INT_MAX;
    QList<QTextLayout::FormatRange> formats;
    if (withPreedit) {
        layout->setPreeditArea(preeditAt, view_.preedit_);
        formats = view_.preeditFormats_;
        for (QTextLayout::FormatRange& f : formats)
            f.start += preeditAt;
    }
    if (!markers.empty()) {
        QTextCharFormat dimmed;
        dimmed.setForeground(view_.palette().placeholderText());
        for (const qsizetype at : markers)
            formats.push_back({int(at) + (at >= preeditAt ? int(view_.preedit_.size()) : 0), 1, dimmed});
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

bool LineLayouts::hasPreeditIn(qsizetype line, qsizetype k) const
{
    if (view_.preedit_.isEmpty() || line != view_.cursor_.line)
        return false;
    const CachedLine& c = cache_[line];
    return c.index ? c.index->chunkAt(view_.cursor_.column) == k : k == 0;
}

void LineLayouts::measureChunks(qsizetype line, qsizetype first, qsizetype last) const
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

LineLayouts::Piece LineLayouts::pieceAt(qsizetype line, qsizetype k) const
{
    CachedLine& c = cachedLine(line);
    if (!c.index) {
        std::unique_ptr<QTextLayout>& layout = c.layouts[0];
        if (!layout) {
            layout = layOut(line, 0, view_.model_->lineLength(line), hasPreeditIn(line, 0), 0);
            widestSeen_ = std::max(widestSeen_, layout->lineAt(0).naturalTextWidth());
        }
        return {0, view_.model_->lineLength(line), 0, layout.get()};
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

LineLayouts::Piece LineLayouts::pieceAtColumn(qsizetype line, qsizetype column) const
{
    const CachedLine& c = cachedLine(line);
    return pieceAt(line, c.index ? c.index->chunkAt(column) : 0);
}

// Measuring a chunk moves the ones after it, so the chunk under x is looked
// for again until the one found is measured.
qsizetype LineLayouts::chunkAtX(qsizetype line, qreal x) const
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

LineLayouts::Piece LineLayouts::pieceAtX(qsizetype line, qreal x) const
{
    return pieceAt(line, chunkAtX(line, x));
}

qreal LineLayouts::xOf(TextPoint p) const
{
    const Piece piece = pieceAtColumn(p.line, p.column);
    int at = int(p.column - piece.start);
    if (p == view_.cursor_ && !view_.preedit_.isEmpty())
        at += view_.preeditCursor_;
    return piece.x + piece.layout->lineAt(0).cursorToX(at);
}

qsizetype LineLayouts::columnAtX(qsizetype line, qreal x) const
{
    const Piece piece = pieceAtX(line, x);
    qsizetype at = piece.layout->lineAt(0).xToCursor(x - piece.x);
    const qsizetype caret = view_.cursor_.column - piece.start;
    if (!view_.preedit_.isEmpty() && line == view_.cursor_.line && caret >= 0 && caret <= piece.end - piece.start && at > caret)
        at = std::max(caret, at - view_.preedit_.size());
    return std::clamp<qsizetype>(piece.start + at, 0, view_.model_->lineLength(line));
}

void LineLayouts::trim(LineRange shown, qsizetype caretLine)
{
    const qsizetype lines = shown.last - shown.first + 1;
    if (qsizetype(cache_.size()) <= 3 * lines + 32)
        return;
    for (auto it = cache_.begin(); it != cache_.end();) {
        const bool keep = (it->first >= shown.first - lines && it->first <= shown.last + lines)
            || it->first == caretLine;
        it = keep ? std::next(it) : cache_.erase(it);
    }
}

void LineLayouts::linesChanged(qsizetype first, qsizetype removed, qsizetype added, qsizetype oldCount,
                               const std::optional<LineEdit>& edit)
{
    if (first == 0 && removed >= oldCount && !edit) {
        // The whole text is new: measure its lines afresh.
        cache_.clear();
        widestSeen_ = 0;
        longestLine_ = -1;
        longestChars_ = 0;
        findLongestLine(0, view_.model_->lineCount() - 1);
    } else {
        // The cached lines follow the lines they show; a long line this view
        // has just typed into keeps its chunks' widths but the edited ones.
        // Lines replaced one for one, as a pass replaces them, move nothing.
        const auto keepEdited = [&](qsizetype line, CachedLine& c) {
            if (!edit || line != edit->line || removed != 1 || added != 1 || !c.index
                || c.index->length() - edit->removed + edit->inserted != view_.model_->lineLength(line))
                return false;
            c.direction.reset();
            const qsizetype chunks = c.index->chunkCount();
            const qsizetype k = c.index->edit(edit->column, edit->removed, edit->inserted, findCut(line));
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
}

} // namespace Glyphmill
