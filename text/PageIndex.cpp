// SPDX-License-Identifier: MIT
#include "text/PageIndex.h"

#include <algorithm>

namespace Glyphmill::TextPages {

// Keeps running totals of lines and of characters over the pages, each with the number of pages up
// to which it is right. An edit only lowers those numbers, and a lookup first extends the totals
// from there and then reads or searches them.
void PageIndex::changedFrom(std::size_t page, bool lineCounts)
{
    offsetsKnown_ = std::min(offsetsKnown_, page);
    if (lineCounts)
        linesKnown_ = std::min(linesKnown_, page);
}

void PageIndex::knowLines()
{
    firstLine_.resize(pages_.size() + 1);
    // Pages of 3 and 2 lines give the totals 0, 3, 5. Each entry needs only the one before it, so
    // the work resumes at the first stale page.
    for (std::size_t p = linesKnown_; p < pages_.size(); ++p)
        firstLine_[p + 1] = firstLine_[p] + pages_[p]->count();
    linesKnown_ = pages_.size();
}

void PageIndex::knowOffsets()
{
    firstOffset_.resize(pages_.size() + 1);
    for (std::size_t p = offsetsKnown_; p < pages_.size(); ++p)
        firstOffset_[p + 1] = firstOffset_[p] + pages_[p]->length + pages_[p]->count();
    offsetsKnown_ = pages_.size();
}

qsizetype PageIndex::lineCount()
{
    return firstLine(pages_.size());
}

qsizetype PageIndex::firstLine(std::size_t p)
{
    knowLines();
    return firstLine_[p];
}

qsizetype PageIndex::firstOffset(std::size_t p)
{
    knowOffsets();
    return firstOffset_[p];
}

// Passes go from one line to the next, so the page of the last line looked
// up is tried first.
std::pair<std::size_t, qsizetype> PageIndex::locate(qsizetype line)
{
    knowLines();
    // The list may have become shorter since the last lookup, so the page kept is checked against
    // it before its entries are read.
    if (lastPage_ >= pages_.size() || line < firstLine_[lastPage_] || line >= firstLine_[lastPage_ + 1]) {
        const auto after = std::upper_bound(firstLine_.begin(), firstLine_.begin() + qsizetype(pages_.size()), line);
        lastPage_ = std::size_t(after - firstLine_.begin()) - 1;
    }
    return {lastPage_, line - firstLine_[lastPage_]};
}

std::size_t PageIndex::pageAtOffset(qsizetype offset)
{
    knowOffsets();
    // With pages that begin at 0 and 10, offset 9 gives page 0 and offset 10 page 1.
    const auto after = std::upper_bound(firstOffset_.begin(), firstOffset_.begin() + qsizetype(pages_.size()), offset);
    return std::size_t(after - firstOffset_.begin()) - 1;
}

} // namespace Glyphmill::TextPages
