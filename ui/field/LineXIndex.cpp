// SPDX-License-Identifier: MIT
#include "ui/field/LineXIndex.h"

#include <algorithm>
#include <cmath>

namespace Glyphmill {

// Keeps one long line as a list of chunk lengths and widths, and answers questions of column and x
// by binary search in running sums over that list. Whatever alters a length or a width sets
// dirty_, and the next lookup rebuilds the sums through update(), so changes made in a row cost
// one rebuild. The line starts as a single chunk of estimated width, which split() cuts up, as it
// does a chunk that an edit made too long. measure() puts real widths in place of estimates, and
// edit() turns the chunks it touches back into estimates.
LineXIndex::LineXIndex(qsizetype length, qreal charWidth, const FindCut& findCut)
    : length_(length), charWidth_(charWidth)
{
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
        // A rest of up to twice ChunkLength stays whole, so no tiny chunk is left at the end: 3000
        // characters become 1024 and 1976. The clamp to at + 1 makes each round advance whatever
        // findCut returns.
        const qsizetype cut = end - at > 2 * ChunkLength ? std::clamp(findCut(at + ChunkLength, end), at + 1, end) : end;
        pieces.push_back({cut - at, (cut - at) * charWidth_, false});
        at = cut;
    }
    chunks_.erase(chunks_.begin() + std::ptrdiff_t(k));
    chunks_.insert(chunks_.begin() + std::ptrdiff_t(k), pieces.begin(), pieces.end());
    dirty_ = true;
}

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

qsizetype LineXIndex::chunkAt(qsizetype column) const
{
    update();
    // Finds the last chunk that starts at or before column, so a column on a boundary belongs to
    // the chunk after it. The closing sum is left out of the search, which puts the line's end in
    // the last chunk.
    const auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, column);
    return std::clamp<qsizetype>(it - starts_.begin() - 1, 0, chunkCount() - 1);
}

qsizetype LineXIndex::chunkAtX(qreal x) const
{
    update();
    const auto it = std::upper_bound(xs_.begin(), xs_.end() - 1, x);
    return std::clamp<qsizetype>(it - xs_.begin() - 1, 0, chunkCount() - 1);
}

bool LineXIndex::isMeasured(qsizetype k) const
{
    const Chunk& c = chunks_[std::size_t(k)];
    return c.measured && (!c.dependsOnX || c.measuredAt == chunkX(k));
}

bool LineXIndex::measure(qsizetype first, qsizetype last, const Measure& measure)
{
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, chunkCount() - 1);
    bool changed = false;
    for (qsizetype k = first; k <= last; ++k) {
        if (isMeasured(k))
            continue;
        Chunk& c = chunks_[std::size_t(k)];
        const qsizetype start = chunkStart(k);
        // Looked up anew in each round: a width changed just before has moved this chunk, and a
        // chunk with a tab must be measured where it now begins.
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

qsizetype LineXIndex::edit(qsizetype column, qsizetype removed, qsizetype inserted, const FindCut& findCut)
{
    column = std::clamp<qsizetype>(column, 0, length_);
    removed = std::clamp<qsizetype>(removed, 0, length_ - column);
    const qsizetype k0 = chunkAt(column);
    const qsizetype from = chunkStart(k0);
    const qsizetype to = column + removed;
    // Take the removed characters out of every chunk they fall in.
    std::size_t k = std::size_t(k0);
    for (qsizetype start = from; k < chunks_.size() && (start < to || k == std::size_t(k0)); ++k) {
        Chunk& c = chunks_[k];
        // With chunks of 1024 and 1976, removing 100 characters at column 1000 takes 24 from the
        // first and 76 from the second. A plain insertion has no overlap, but still visits chunk
        // k0, so that its width is estimated again.
        const qsizetype overlap = std::min(start + c.length, to) - std::max(start, column);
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
    dirty_ = true;
    const std::size_t grown = std::min(std::size_t(k0), chunks_.size() - 1);
    if (chunks_[grown].length > 2 * ChunkLength)
        split(grown, chunkStart(qsizetype(grown)), findCut);
    return qsizetype(grown);
}

} // namespace Glyphmill
