// SPDX-License-Identifier: MIT
// The text model's storage: its lines in pages of a few thousand bytes,
// each line as Windows-1251 bytes where Windows-1251 has every character of
// it and as UTF-16 otherwise, with the break that follows it. A page that
// the history and the text share is never changed; an edit makes a new one.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boundary/LineBreaks.h"

namespace Glyphmill::TextPages {

// A page holds lines while they fit in this many bytes and this many lines;
// a longer line has a page of its own. A small page keeps an edit cheap,
// a big one keeps the index short. The fuzzer's pages are a few lines, so
// that its small texts fill many.
#ifdef GLYPHMILL_TEXT_SMALL_PAGES
constexpr std::size_t PageBytes = 24;
constexpr std::size_t PageLines = 3;
#else
constexpr std::size_t PageBytes = std::size_t{16} << 10;
constexpr std::size_t PageLines = 512;
#endif

struct Page {
    struct Line {
        std::uint32_t offset;  // in bytes, or in units when wide
        std::uint32_t size;    // likewise
        bool wide;             // UTF-16 in units, else Windows-1251 in bytes
        LineBreak brk;

        friend bool operator==(const Line& a, const Line& b)
        {
            return a.offset == b.offset && a.size == b.size && a.wide == b.wide && a.brk == b.brk;
        }
    };

    std::vector<Line> lines;
    std::string bytes;
    std::u16string units;
    qsizetype length = 0;      // the lines' UTF-16 units, breaks not counted
    std::size_t garbage = 0;   // bytes and units that no line uses any more
    // The undo step that made this page and may still change it in place;
    // 0 once the page is sealed and may be shared.
    std::uint64_t owner = 0;

    qsizetype count() const { return qsizetype(lines.size()); }
    qsizetype lineLength(qsizetype k) const { return lines[std::size_t(k)].size; }
    bool isWide(qsizetype k) const { return lines[std::size_t(k)].wide; }
    LineBreak lineBreak(qsizetype k) const { return lines[std::size_t(k)].brk; }
    std::string_view narrow(qsizetype k) const;
    std::u16string_view wide(qsizetype k) const;
    QString text(qsizetype k) const;
    // Appends line k's UTF-16 units to out, or its units from .. to - 1.
    void appendText(qsizetype k, QString& out) const { appendText(k, 0, lineLength(k), out); }
    void appendText(qsizetype k, qsizetype from, qsizetype to, QString& out) const;

    void append(std::string_view narrow, LineBreak br);
    void append(std::u16string_view wide, LineBreak br);
    // Replaces the text of line k, keeping its break.
    void set(qsizetype k, std::string_view narrow);
    void set(qsizetype k, std::u16string_view wide);
    // Replaces units from .. to - 1 of line k, in the line's own form, on
    // a page whose lines lie in order (as a builder lays them out).
    void splice(qsizetype k, qsizetype from, qsizetype to, std::string_view narrow);
    void splice(qsizetype k, qsizetype from, qsizetype to, std::u16string_view wide);
    // Lays the lines out again in order, without garbage.
    void compact();

    template <typename Text, typename Buffer>
    void setIn(qsizetype k, Text text, Buffer& buffer, bool wide);
    template <typename Text, typename Buffer>
    void spliceIn(qsizetype k, qsizetype from, qsizetype to, Text text, Buffer& buffer);

    friend bool operator==(const Page& a, const Page& b)
    {
        return a.lines == b.lines && a.bytes == b.bytes && a.units == b.units;
    }
};

using PagePtr = std::shared_ptr<Page>;

// The characters a run of pages holds, each break counted as one.
qsizetype Characters(const std::vector<PagePtr>& pages);

// Sealed pages by content, so that a text taken again, or passed again to
// the same result, shares the pages that the history holds already rather
// than keeping another copy.
class PageRegistry {
public:
    // Seals page (laid out anew where it has garbage) and gives back an
    // equal page already known, or page itself.
    PagePtr seal(PagePtr page);
    // Seals page without looking for an equal one: for the pages of typed
    // text, which a take or a pass hardly ever makes again.
    static void SealAlone(Page& page);

private:
    std::unordered_multimap<std::size_t, std::weak_ptr<Page>> known_;
    std::size_t sweepAt_ = 1024;
};

// Makes pages from lines given in order. Each page but the last is sealed
// as soon as it is full, when a registry is given, so that a text equal to
// one held already costs no more than a page on top of it while it is made.
class PageBuilder {
public:
    explicit PageBuilder(std::uint64_t owner, PageRegistry* registry = nullptr)
        : owner_(owner), registry_(registry)
    {
    }

    // Stores line as bytes where Windows-1251 has all of it.
    void add(QStringView line, LineBreak br);
    void add(std::string_view narrow, LineBreak br);
    void addWide(QStringView line, LineBreak br);
    // A line of valid UTF-8.
    void addUtf8(std::string_view line, LineBreak br);
    // Line k of page as it is stored there.
    void copy(const Page& page, qsizetype k);
    std::vector<PagePtr> finish();

private:
    Page& room(std::size_t bytes, bool wide = false);

    std::uint64_t owner_;
    PageRegistry* registry_;
    std::vector<PagePtr> pages_;
};

} // namespace Glyphmill::TextPages
