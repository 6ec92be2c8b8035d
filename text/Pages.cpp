// SPDX-License-Identifier: MIT
#include "text/Pages.h"

#include "boundary/TextBoundary.h"
#include "boundary/Utf8Text.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Glyphmill::TextPages {
namespace {

// Offsets and sizes are kept in 32 bits, so a value past 4294967295 throws std::length_error
// instead of wrapping.
std::uint32_t Size32(std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a line longer than the text model holds");
    return static_cast<std::uint32_t>(size);
}

// The result borrows the text's memory and must not outlive it.
std::u16string_view Units(QStringView text)
{
    return {text.utf16(), std::size_t(text.size())};
}

} // namespace

// Valid only for a line with isWide(k) false, since the offset counts into `bytes`. The view dies
// with the next change to that buffer.
std::string_view Page::narrow(qsizetype k) const
{
    const Line& line = lines[std::size_t(k)];
    return std::string_view(bytes).substr(line.offset, line.size);
}

std::u16string_view Page::wide(qsizetype k) const
{
    const Line& line = lines[std::size_t(k)];
    return std::u16string_view(units).substr(line.offset, line.size);
}

QString Page::text(qsizetype k) const
{
    QString out;
    appendText(k, out);
    return out;
}

// `from` and `to` count UTF-16 units of the line. They mean the same for narrow lines, where one
// CP1251 byte becomes one unit.
void Page::appendText(qsizetype k, qsizetype from, qsizetype to, QString& out) const
{
    if (isWide(k)) {
        const std::u16string_view w = wide(k).substr(std::size_t(from), std::size_t(to - from));
        out.append(QStringView(w.data(), qsizetype(w.size())));
        return;
    }
    const std::string_view n = narrow(k).substr(std::size_t(from), std::size_t(to - from));
    const qsizetype start = out.size();
    out.resize(start + qsizetype(n.size()));
    // The pointer is taken after the resize, which may move the string's storage.
    char16_t* write = reinterpret_cast<char16_t*>(out.data()) + start;
    for (const char c : n)
        *write++ = Cp1251CharOf(static_cast<unsigned char>(c));
}

void Page::append(std::string_view narrow, LineBreak br)
{
    // The offset is the buffer's size before the text goes in, so the line must be recorded first.
    lines.push_back({Size32(bytes.size()), Size32(narrow.size()), false, br});
    bytes.append(narrow);
    length += qsizetype(narrow.size());
}

void Page::append(std::u16string_view wide, LineBreak br)
{
    lines.push_back({Size32(units.size()), Size32(wide.size()), true, br});
    units.append(wide);
    length += qsizetype(wide.size());
}

// A text that fits where the old one was takes its place; a longer one goes
// to the end, and compact() gathers the room left behind.
template <typename Text, typename Buffer>
void Page::setIn(qsizetype k, Text text, Buffer& buffer, bool wide)
{
    Line& line = lines[std::size_t(k)];
    // Uses the old line.size, so it has to run before the size is overwritten below.
    length += qsizetype(text.size()) - qsizetype(line.size);
    // A change between narrow and wide also moves the line, because its text then belongs in the
    // other buffer. Size 10 set to 7 stays in place and leaves 3 as garbage; setting 9 next
    // exceeds the recorded 7, so the line moves and garbage becomes 10.
    if (line.wide == wide && text.size() <= line.size) {
        buffer.replace(line.offset, text.size(), text);
        garbage += line.size - text.size();
    } else {
        garbage += line.size;
        line.offset = Size32(buffer.size());
        buffer.append(text);
    }
    line.size = Size32(text.size());
    line.wide = wide;
}

void Page::set(qsizetype k, std::string_view narrow)
{
    setIn(k, narrow, bytes, false);
}

void Page::set(qsizetype k, std::u16string_view wide)
{
    setIn(k, wide, units, true);
}

// Edits in the middle of a line by shifting what follows in the buffer. This needs the lines of
// that buffer to lie in index order, which setIn() breaks when it moves a text to the end and
// compact() restores.
template <typename Text, typename Buffer>
void Page::spliceIn(qsizetype k, qsizetype from, qsizetype to, Text text, Buffer& buffer)
{
    Line& line = lines[std::size_t(k)];
    const auto removed = std::size_t(to - from);
    buffer.replace(line.offset + std::size_t(from), removed, text);
    // Replacing 5 units with 2 gives 2^32 - 3, and adding that to an offset of 40 wraps round to
    // 37.
    const auto grown = static_cast<std::uint32_t>(text.size() - removed); // modulo 2^32, as offsets add up
    for (std::size_t j = std::size_t(k) + 1; j < lines.size(); ++j) {
        if (lines[j].wide == line.wide)
            lines[j].offset += grown;
    }
    line.size = Size32(line.size + text.size() - removed);
    length += qsizetype(text.size()) - qsizetype(removed);
}

void Page::splice(qsizetype k, qsizetype from, qsizetype to, std::string_view narrow)
{
    spliceIn(k, from, to, narrow, bytes);
}

void Page::splice(qsizetype k, qsizetype from, qsizetype to, std::u16string_view wide)
{
    spliceIn(k, from, to, wide, units);
}

// Rebuilds the page line by line, which drops unused room and puts the texts back in line order.
void Page::compact()
{
    Page laidOut;
    laidOut.lines.reserve(lines.size());
    // `garbage` counts leftovers of both buffers, so it can exceed bytes.size(); the min keeps the
    // subtraction from wrapping.
    laidOut.bytes.reserve(bytes.size() - std::min(bytes.size(), garbage));
    for (qsizetype k = 0; k < count(); ++k) {
        if (isWide(k))
            laidOut.append(wide(k), lineBreak(k));
        else
            laidOut.append(narrow(k), lineBreak(k));
    }
    laidOut.owner = owner;
    *this = std::move(laidOut);
}

// Each line adds one for its break, whichever kind it is, and so does the last line.
qsizetype Characters(const std::vector<PagePtr>& pages)
{
    qsizetype characters = 0;
    for (const PagePtr& page : pages)
        characters += page->length + page->count();
    return characters;
}

void PageBuilder::add(QStringView line, LineBreak br)
{
    Page& page = room(std::size_t(line.size()));
    const std::size_t start = page.bytes.size();
    page.bytes.resize(start + std::size_t(line.size()));
    // Encodes straight into the page to save a copy. If some character doesn't fit CP1251, the
    // room is given back and the line is stored wide.
    if (EncodeCp1251Whole(line, page.bytes.data() + start)) {
        page.lines.push_back({Size32(start), Size32(std::size_t(line.size())), false, br});
        page.length += line.size();
        return;
    }
    page.bytes.resize(start);
    page.append(Units(line), br);
}

void PageBuilder::addUtf8(std::string_view line, LineBreak br)
{
    Page& page = room(line.size());
    const std::size_t start = page.bytes.size();
    // A character takes at least one byte in UTF-8 and exactly one in CP1251, so the input's size
    // is always enough.
    page.bytes.resize(start + line.size());
    const std::size_t size = EncodeCp1251WholeUtf8(line, page.bytes.data() + start);
    if (size != std::string_view::npos) {
        page.bytes.resize(start + size);
        page.lines.push_back({Size32(start), Size32(size), false, br});
        page.length += qsizetype(size);
        return;
    }
    page.bytes.resize(start);
    const QString wide = DecodeUtf8(line);
    page.append(Units(wide), br);
}

void PageBuilder::add(std::string_view narrow, LineBreak br)
{
    room(narrow.size()).append(narrow, br);
}

void PageBuilder::addWide(QStringView line, LineBreak br)
{
    room(std::size_t(line.size()) * 2, true).append(Units(line), br);
}

void PageBuilder::copy(const Page& page, qsizetype k)
{
    if (page.isWide(k))
        room(page.wide(k).size() * 2, true).append(page.wide(k), page.lineBreak(k));
    else
        room(page.narrow(k).size()).append(page.narrow(k), page.lineBreak(k));
}

std::vector<PagePtr> PageBuilder::finish()
{
    // A result has at least one page with one line, even when nothing was added.
    if (pages_.empty())
        room(0).append(std::string_view(), LineBreak::LF);
    return std::move(pages_);
}

// The page to add a line of about `bytes` bytes to.
Page& PageBuilder::room(std::size_t bytes, bool wide)
{
    if (!pages_.empty()) {
        const Page& last = *pages_.back();
        const std::size_t used = last.bytes.size() + 2 * last.units.size();
        // An oversized line still gets a page, as the limit only decides whether the last page is
        // reused.
        if (last.lines.size() < PageLines && used + bytes <= PageBytes)
            return *pages_.back();
    }
    // Sealing may swap the page for an equal one already known, so it waits until no more lines
    // will go into it.
    if (registry_ && !pages_.empty())
        pages_.back() = registry_->seal(std::move(pages_.back()));
    auto page = std::make_shared<Page>();
    page->owner = owner_;
    page->bytes.reserve(wide ? 0 : std::max(bytes, PageBytes));
    pages_.push_back(std::move(page));
    return *pages_.back();
}

void PageRegistry::SealAlone(Page& page)
{
    // Leftovers must go before hashing, or pages with equal lines could differ in their buffers.
    // Spare capacity counts too: 1000 bytes may hold up to 1314 before the page is rebuilt.
    if (page.garbage != 0 || page.bytes.capacity() > page.bytes.size() + page.bytes.size() / 4 + 64)
        page.compact();
    page.owner = 0;
}

PagePtr PageRegistry::seal(PagePtr page)
{
    SealAlone(*page);
    const std::size_t hash = std::hash<std::string_view>()(page->bytes)
            ^ std::hash<std::u16string_view>()(page->units) * 31 ^ page->lines.size();
    const auto [first, last] = known_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        // The registry holds weak references, so an entry may have expired; equal hashes alone
        // don't prove equal pages.
        if (PagePtr same = it->second.lock(); same && *same == *page)
            return same;
    }
    known_.emplace(hash, page);
    if (known_.size() >= sweepAt_) {
        for (auto it = known_.begin(); it != known_.end();)
            it = it->second.expired() ? known_.erase(it) : std::next(it);
        // The threshold follows the surviving entries, so sweeps stay rare: 300 left gives 1024,
        // 2000 left gives 4000.
        sweepAt_ = std::max<std::size_t>(1024, 2 * known_.size());
    }
    return page;
}

} // namespace Glyphmill::TextPages
