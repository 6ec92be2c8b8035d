// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

namespace Glyphmill {

// The x positions along one long line, kept in chunks of about ChunkLength
// characters so that only the chunks in sight are ever laid out. A chunk not
// measured yet counts its characters times an estimated width; measuring it
// moves the chunks after it. An edit keeps the measured chunks it does not
// touch, so typing into a line of millions of characters measures one chunk.
// A chunk whose width depends on where it begins (it holds a tab, which
// goes on to the line's next tab stop) is measured again once it has moved.
// The x of a chunk counts from the line's start in reading order: from the
// left in a left-to-right line, from the right in a right-to-left one.
class LineXIndex {
public:
    static constexpr qsizetype ChunkLength = 1024;

    // The width of the text between two columns of the line when it begins
    // x from the line's start, and whether another x would change it.
    struct Width {
        qreal width;
        bool dependsOnX;
    };
    using Measure = std::function<Width(qsizetype from, qsizetype to, qreal x)>;
    // Where a chunk that would end at column `at` ends: at or after it, and
    // not after `limit`.
    using FindCut = std::function<qsizetype(qsizetype at, qsizetype limit)>;

    LineXIndex(qsizetype length, qreal charWidth, const FindCut& findCut);

    qsizetype length() const { return length_; }
    qsizetype chunkCount() const { return qsizetype(chunks_.size()); }
    qsizetype chunkStart(qsizetype k) const;
    qsizetype chunkEnd(qsizetype k) const { return chunkStart(k) + chunks_[std::size_t(k)].length; }
    qreal chunkX(qsizetype k) const;
    bool isMeasured(qsizetype k) const;
    qreal width() const;
    // The chunk holding a column; the end of the line is in the last chunk.
    qsizetype chunkAt(qsizetype column) const;
    // The chunk under x; left of the line the first, right of it the last.
    qsizetype chunkAtX(qreal x) const;

    // Measures the chunks first..last not measured yet; true when any width changed.
    bool measure(qsizetype first, qsizetype last, const Measure& measure);
    // Follows an edit of the line: removed characters at column replaced by
    // inserted ones. The chunks the edit touches are measured again later.
    // Returns the first chunk whose place in the line changed.
    qsizetype edit(qsizetype column, qsizetype removed, qsizetype inserted, const FindCut& findCut);

private:
    struct Chunk {
        qsizetype length;
        qreal width;
        bool measured;
        bool dependsOnX = false;
        qreal measuredAt = 0; // the x it was measured at
    };
    void split(std::size_t k, qsizetype from, const FindCut& findCut);
    void update() const;

    qsizetype length_;
    qreal charWidth_;
    std::vector<Chunk> chunks_;
    // Sums up to each chunk, rebuilt after a change.
    mutable std::vector<qsizetype> starts_;
    mutable std::vector<qreal> xs_;
    mutable bool dirty_ = true;
};

} // namespace Glyphmill
