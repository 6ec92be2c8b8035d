// SPDX-License-Identifier: MIT
// Where each page of a text begins, in lines and in characters: the text's
// partition into its pages. It is kept right as far as it is known and
// built on from there when next asked, so that an edit costs nothing for
// the pages before it, and a pass that goes from one line to the next
// finds each line's page at once. Qt Core only.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <utility>
#include <vector>

#include "text/Pages.h"

namespace Glyphmill::TextPages {

class PageIndex {
public:
    // An index of pages, which the caller owns and tells of every change.
    explicit PageIndex(const std::vector<PagePtr>& pages) : pages_(pages) {}
    PageIndex(const PageIndex&) = delete;
    PageIndex& operator=(const PageIndex&) = delete;

    // The pages from `page` on changed, in their lines' lengths and, with
    // lineCounts, in how many lines they hold (or pages were put in or taken
    // out there): the index stays right up to that page.
    void changedFrom(std::size_t page, bool lineCounts);

    qsizetype lineCount();
    // The lines before page p, for p up to the number of pages.
    qsizetype firstLine(std::size_t p);
    // The characters before page p, each line's break counted as one.
    qsizetype firstOffset(std::size_t p);
    // The page of a line (0 .. lineCount() - 1) and the line's place in it.
    std::pair<std::size_t, qsizetype> locate(qsizetype line);
    // The page that holds the character offset (0 .. the text's length).
    std::size_t pageAtOffset(qsizetype offset);

private:
    void knowLines();
    void knowOffsets();

    const std::vector<PagePtr>& pages_;
    std::vector<qsizetype> firstLine_{0};   // lines before each page
    std::vector<qsizetype> firstOffset_{0}; // characters before each page, breaks counted once
    std::size_t linesKnown_ = 0;            // pages whose firstLine_ after them is right
    std::size_t offsetsKnown_ = 0;
    std::size_t lastPage_ = 0;              // the page of the line last looked up
};

} // namespace Glyphmill::TextPages
