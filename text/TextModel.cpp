// SPDX-License-Identifier: MIT
#include "text/TextModel.h"

#include "boundary/TextBoundary.h"
#include "conversions/TextRoom.h"
#include "boundary/Utf8Text.h"
#include "text/PageIndex.h"
#include "text/UndoHistory.h"
#include "text/Pages.h"

#include <QByteArrayView>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace Glyphmill {

using TextPages::Page;
using TextPages::PageBuilder;
using TextPages::PagePtr;

namespace {

// Turns edits, undo, redo and passes over the lines into exchanges of pages. An edit joins or
// begins a history step, changes in place the pages that step owns or builds new ones, hands the
// replaced pages to the step as a piece, merges its range of lines with NoteChange() and then
// signals. Ownership ties this together: a page whose owner is the open step's id may be changed,
// and one sealed with owner 0 may be shared with the history and with snapshots. Changes to the
// text must also reach changedFrom(), or the index answers from stale totals.
std::u16string_view Units(QStringView text)
{
    return {text.utf16(), std::size_t(text.size())};
}

// Part of a stored line: its units from..to.
struct LineSlice {
    // Null for an empty slice, which counts as narrow and adds nothing to the line.
    const Page* page = nullptr;
    qsizetype k = 0;
    qsizetype from = 0;
    qsizetype to = 0;

    bool wide() const { return page && page->isWide(k); }
};

// Adds the line head + middle + tail, as bytes where all three have them.
void AddJoined(PageBuilder& builder, const LineSlice& head, QStringView middle, const LineSlice& tail, LineBreak br)
{
    // A wide head or tail takes the longer way below even where the part kept would fit in bytes.
    // builder.add() tests the joined line anew, so a line that has lost its last character outside
    // Windows-1251 goes back to bytes.
    if (!head.wide() && !tail.wide()) {
        std::string bytes;
        bytes.reserve(std::size_t(head.to - head.from + middle.size() + tail.to - tail.from));
        if (head.page)
            bytes.append(head.page->narrow(head.k).substr(std::size_t(head.from), std::size_t(head.to - head.from)));
        const std::size_t at = bytes.size();
        bytes.resize(at + std::size_t(middle.size()));
        // The middle is encoded straight into its place after the head. Where that fails the bytes
        // gathered so far are dropped and the line is joined as UTF-16 instead.
        if (EncodeCp1251Whole(middle, bytes.data() + at)) {
            if (tail.page)
                bytes.append(tail.page->narrow(tail.k).substr(std::size_t(tail.from), std::size_t(tail.to - tail.from)));
            builder.add(std::string_view(bytes), br);
            return;
        }
    }
    QString line;
    if (head.page)
        line = head.page->text(head.k).mid(head.from, head.to - head.from);
    line += middle;
    if (tail.page)
        line += QStringView(tail.page->text(tail.k)).mid(tail.from, tail.to - tail.from);
    builder.add(QStringView(line), br);
}

// Appends `lines` lines to out from line k of the page at `page` on, with
// the breaks between them: the first from column `from`, the last up to
// column `to`.
template <typename PageIt>
void AppendLines(PageIt page, qsizetype k, qsizetype lines, qsizetype from, qsizetype to, QString& out)
{
    for (qsizetype i = 0; i < lines; ++i, ++k) {
        while (k >= (*page)->count()) {
            k -= (*page)->count();
            ++page;
        }
        const Page& p = **page;
        const bool last = i + 1 == lines;
        // With a single line both columns apply to it. The last line ends at its column, so its
        // break is left out.
        p.appendText(k, i == 0 ? from : 0, last ? to : p.lineLength(k), out);
        if (!last)
            out += LineBreakText(p.lineBreak(k));
    }
}

} // namespace

struct TextModel::Impl {
    using Piece = TextPages::UndoPiece;
    using Kind = TextPages::StepKind;
    using Step = TextPages::UndoStep;
    class LinePieces;
    class Lines;

    explicit Impl(TextModel& model);

    // --- the pages and their index
    void changedFrom(std::size_t page, bool lineCounts);
    qsizetype lineCount();
    qsizetype listedLineCount();
    std::pair<std::size_t, qsizetype> locate(qsizetype line);
    const Page& pageOf(qsizetype line, qsizetype* k);
    qsizetype lineLength(qsizetype line);
    TextPoint clamp(TextPoint p);
    TextPoint end();

    // --- the history
    void sealPages(Step& step);
    Step& lineStep();
    Page& own(std::size_t page);
    static void NoteChange(Step& step, qsizetype first, qsizetype removed, qsizetype added);
    TextPoint travel(bool undo, TextPoint* changedFrom);
    void swap(Step& step, bool undo);
    void takePages(Step& step, std::vector<PagePtr> made);
    void changed(qsizetype first, qsizetype removed, qsizetype added);
    void announceHistory();
    void replacePages(std::size_t first, std::size_t count, std::vector<PagePtr> made, Step& step);

    TextModel& q;
    std::vector<PagePtr> pages;
    TextPages::PageIndex index{pages};

    TextPages::UndoHistory history{[this](Step& step) { sealPages(step); }};
    // Goes up with each call of changedFrom(), so undoing a step of two pieces raises it by two.
    // It tells whether the text changed, not how many edits there were.
    quint64 revision = 0;
    // What was last announced about undo and redo, so that a signal goes out only when the answer
    // changes.
    bool undoWas = false;
    bool redoWas = false;

    // A pass run by runPass() reports its lines once, at its end.
    bool passing = false;
    // The lines a pass has replaced so far. The range is empty while passFirst is above passLast,
    // as it is at the start with 0 and -1.
    qsizetype passFirst = 0;
    qsizetype passLast = -1;
    bool passResized = false;
    qsizetype passLinesBefore = 0;

    TextPages::PageRegistry registry;
    std::unique_ptr<Lines> lineList;
};

// The model's lines for the line list of a pass. A line kept as bytes is
// read and written as they are; a line with characters outside
// Windows-1251 goes through a LineCodec, which takes them out and puts them
// back.
class TextModel::Impl::LinePieces {
public:
    explicit LinePieces(Impl& d) : d_(d) {}

    // A new codec holds nothing from earlier reads, which may belong to other lines or to other
    // places.
    void start(Str::BytePlaces places) { codec_ = LineCodec(places); }
    void forget() { codec_.forgetRead(); }

    std::size_t pieces() const { return std::size_t(d_.lineCount()); }
    // Reads the last page directly, without the index, and so counts on there being at least one
    // page with at least one line.
    bool lastEmpty() const
    {
        const Page& last = *d_.pages.back();
        return last.lineLength(last.count() - 1) == 0;
    }

    std::string get(std::size_t line)
    {
        qsizetype k = 0;
        const Page& page = d_.pageOf(qsizetype(line), &k);
        if (!page.isWide(k))
            return std::string(page.narrow(k));
        const std::u16string_view wide = page.wide(k);
        // The line's number goes along, as replace() later asks the codec by that number whether
        // the line came back unchanged, or to put its characters back.
        return codec_.encode(int(line), QStringView(wide.data(), qsizetype(wide.size())));
    }

    // A line that comes back as it was begins no step and copies no page, so a pass over a long
    // text costs history only for the lines it really changes. It is still reported through
    // changed().
    void replace(std::size_t line, const std::string& s)
    {
        const qsizetype i = qsizetype(line);
        const auto [p, k] = d_.locate(i);
        const Page& page = *d_.pages[p];
        const bool wasWide = page.isWide(k);
        bool same = false;
        QString text;
        if (!wasWide) {
            same = page.narrow(k) == s;
        } else if (codec_.unchanged(int(i), s)) {
            // The codec can tell from the encoded form alone that nothing changed, which spares
            // decoding the line.
            same = true;
        } else {
            text = codec_.decode(int(i), s);
            same = Units(text) == page.wide(k);
        }
        if (!same) {
            // Starting the step may seal and share the page: look it up anew.
            Step& step = d_.lineStep();
            // p and k still hold here: sealing puts an equal page in the same place, and own()
            // copies the page line for line.
            Page& mine = d_.own(p);
            // One byte for each UTF-16 unit is enough room, as Windows-1251 has one byte for a
            // character and the encoding fails as a whole where it lacks one.
            std::string bytes(wasWide ? std::size_t(text.size()) : 0, '\0');
            if (!wasWide)
                mine.set(k, std::string_view(s));
            else if (EncodeCp1251Whole(text, bytes.data()))
                mine.set(k, std::string_view(bytes));
            else
                mine.set(k, Units(text));
            // The number of lines is the same, so only the character offsets after this page have
            // become stale.
            d_.changedFrom(p, false);
            NoteChange(step, i, 1, 1);
        }
        d_.changed(i, 1, 1);
    }

    void clear()
    {
        Step& step = d_.lineStep();
        const qsizetype before = d_.lineCount();
        // No line is added, and finish() then gives the text of one empty line, which is why one
        // line is noted as added below.
        PageBuilder builder(step.id, &d_.registry);
        d_.replacePages(0, d_.pages.size(), builder.finish(), step);
        NoteChange(step, 0, before, 1);
        d_.changed(0, before, 1);
    }

    // Puts s at the end and an empty line after it. Without afterLast s takes the place of the
    // last line, so one line becomes two: an empty text given b becomes b and an empty line. With
    // afterLast the last line stays, so one becomes three: a given b becomes a, b and an empty
    // line.
    void append(const std::string& s, bool afterLast)
    {
        Step& step = d_.lineStep();
        const qsizetype last = d_.lineCount() - 1;
        Page& page = d_.own(d_.pages.size() - 1);
        const qsizetype k = page.count() - 1;
        // The break stored with the last line is not part of the text until a line follows it. One
        // is about to follow, so it is set to LF first.
        page.lines.back().brk = LineBreak::LF;
        if (afterLast)
            page.append(std::string_view(s), LineBreak::LF);
        else
            page.set(k, std::string_view(s));
        page.append(std::string_view(), LineBreak::LF);
        const qsizetype added = afterLast ? 3 : 2;
        d_.changedFrom(d_.pages.size() - 1, true);
        NoteChange(step, last, 1, added);
        d_.changed(last, 1, added);
    }

private:
    Impl& d_;
    LineCodec codec_;
};

class TextModel::Impl::Lines final : public PieceLines<LinePieces> {
public:
    explicit Lines(Impl& d) : PieceLines(d) {}
};

TextModel::Impl::Impl(TextModel& model) : q(model), lineList(std::make_unique<Lines>(*this))
{
    // A builder given no line still has to yield one empty line: end(), clamp() and lastEmpty()
    // read a last line without asking whether there is one.
    PageBuilder builder(0);
    pages = builder.finish();
}

// The index is right up to page `page`, and is built on from there when
// next asked.
void TextModel::Impl::changedFrom(std::size_t page, bool lineCounts)
{
    index.changedFrom(page, lineCounts);
    ++revision;
}

qsizetype TextModel::Impl::lineCount()
{
    return index.lineCount();
}

qsizetype TextModel::Impl::listedLineCount()
{
    return lineList->count();
}

// The page of a line and the line's place in it.
std::pair<std::size_t, qsizetype> TextModel::Impl::locate(qsizetype line)
{
    return index.locate(line);
}

// The reference holds only as long as the page keeps its slot: own() and sealing may put another
// page there, so callers that go on to edit must look it up again.
const Page& TextModel::Impl::pageOf(qsizetype line, qsizetype* k)
{
    const auto [p, inPage] = locate(line);
    *k = inPage;
    return *pages[p];
}

qsizetype TextModel::Impl::lineLength(qsizetype line)
{
    qsizetype k = 0;
    return pageOf(line, &k).lineLength(k);
}

TextPoint TextModel::Impl::clamp(TextPoint p)
{
    p.line = std::clamp<qsizetype>(p.line, 0, lineCount() - 1);
    p.column = std::clamp<qsizetype>(p.column, 0, lineLength(p.line));
    return p;
}

TextPoint TextModel::Impl::end()
{
    const qsizetype last = lineCount() - 1;
    return {last, lineLength(last)};
}

// Seals the pages the closing step made, sharing those that equal pages
// held already; typed pages stay apart, as typing on changes them in place.
void TextModel::Impl::sealPages(Step& step)
{
    for (PagePtr& page : pages) {
        // Pages that own() has sealed already, and those from before the step, have another owner
        // and are passed over.
        if (page->owner != step.id)
            continue;
        if (step.kind == Kind::Typing)
            TextPages::PageRegistry::SealAlone(*page);
        else
            page = registry.seal(std::move(page));
    }
}

// The step that lines replaced through the line list join: one per
// replace outside a command, one for all of them inside a command, one for
// a pass run by runPass().
TextModel::Impl::Step& TextModel::Impl::lineStep()
{
    // A step begun here is left open for the next line. changed() closes it after a single
    // replace, and runPass() at the end of a pass.
    if (Step* open = history.openStep(Kind::Lines, true))
        return *open;
    return history.begin(Kind::Lines);
}

// Page `page` as one that the open step may change in place: its old
// version goes into the step the first time.
Page& TextModel::Impl::own(std::size_t page)
{
    Step& step = history.last();
    // A page that was sealed and is then changed again is copied a second time and gets a second
    // piece. Undo takes the pieces from last to first, so the oldest version is the one that ends
    // up in the text.
    if (pages[page]->owner != step.id) {
        // A pass goes from page to page: the page it left is done with, and
        // sealed now rather than kept apart until the pass ends.
        if (step.ownedPage < pages.size() && pages[step.ownedPage]->owner == step.id)
            pages[step.ownedPage] = registry.seal(std::move(pages[step.ownedPage]));
        step.ownedPage = page;
        // The copy comes before the move below, which leaves the slot empty. One page stands for
        // one page, so swap() can later exchange the two without moving the others.
        auto copy = std::make_shared<Page>(*pages[page]);
        copy->owner = step.id;
        step.pieces.push_back({page, {std::move(pages[page])}, 1});
        pages[page] = std::move(copy);
    }
    return *pages[page];
}

void TextModel::Impl::replacePages(std::size_t first, std::size_t count, std::vector<PagePtr> made, Step& step)
{
    const std::size_t madeCount = made.size();
    std::vector<PagePtr> old(std::make_move_iterator(pages.begin() + qsizetype(first)),
                             std::make_move_iterator(pages.begin() + qsizetype(first + count)));
    pages.erase(pages.begin() + qsizetype(first), pages.begin() + qsizetype(first + count));
    pages.insert(pages.begin() + qsizetype(first), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
    // Pages were put in or taken out, so both totals are stale from here on, even where the number
    // of lines is the same.
    changedFrom(first, true);
    // Typing on in the pages the step made needs no copy of them: undoing
    // gives back the pages from before the step.
    if (!step.pieces.empty()) {
        Piece& last = step.pieces.back();
        // The range lies wholly within what the last piece put in, so the pages just taken out are
        // the step's own and are dropped. If that piece made 2 pages from page 4 on and page 5
        // gives way to 2 new ones, its count becomes 2 - 1 + 2 = 3.
        if (first >= last.first && first + count <= last.first + last.count) {
            last.count = last.count - count + madeCount;
            return;
        }
    }
    step.pieces.push_back({first, std::move(old), madeCount});
}

// Merges an edit of lines first .. first + removed - 1 into lines first ..
// first + added - 1 into what the step changed.
void TextModel::Impl::NoteChange(Step& step, qsizetype first, qsizetype removed, qsizetype added)
{
    if (!step.touched) {
        step.touched = true;
        step.firstLine = first;
        step.linesBefore = removed;
        step.linesAfter = added;
        return;
    }
    const qsizetype start = std::min(step.firstLine, first);
    const qsizetype stepEnd = step.firstLine + step.linesAfter;
    const qsizetype end = std::max(stepEnd, first + removed);
    // Lines that the new edit reaches outside the step's range were untouched until now, so each
    // counts as one line from before the step.
    step.linesBefore += (step.firstLine - start) + (end - stepEnd);
    step.linesAfter = end + added - removed - start;
    step.firstLine = start;
}

// The whole text gives way to pages made by step.
void TextModel::Impl::takePages(Step& step, std::vector<PagePtr> made)
{
    // Counted now, as the old pages are gone from the model after the next call.
    const qsizetype before = lineCount();
    replacePages(0, pages.size(), std::move(made), step);
    // The codec knows wide lines by their numbers, which from here on belong to other lines.
    lineList->store().forget();
    NoteChange(step, 0, before, lineCount());
    // The step is closed before the signal, as a slot connected directly runs inside it and may
    // edit the text itself.
    history.close();
    emit q.linesChanged(0, before, lineCount());
    announceHistory();
}

// Undoes or redoes one step; returns where its text ends now.
TextPoint TextModel::Impl::travel(bool undo, TextPoint* changedFrom)
{
    // A typing step may still be open. It has to be closed, and its pages sealed, before pages are
    // exchanged beneath it.
    history.close();
    Step* travelled = undo ? history.stepBack() : history.stepForward();
    // With nothing to undo or redo no signal goes out and *changedFrom is left as it was.
    if (travelled == nullptr)
        return {};
    Step& step = *travelled;
    swap(step, undo);
    const qsizetype lines = undo ? step.linesBefore : step.linesAfter;
    TextPoint end = step.exact ? (undo ? step.beforeEnd : step.afterEnd) : TextPoint{step.firstLine + lines - 1, 0};
    if (!step.exact)
        end.column = lineLength(end.line);
    if (changedFrom)
        *changedFrom = clamp(step.exact ? step.from : TextPoint{step.firstLine, 0});
    // The counts change roles with the direction: an undo removes the lines the step left behind
    // and adds those from before it.
    emit q.linesChanged(step.firstLine, undo ? step.linesAfter : step.linesBefore, lines);
    announceHistory();
    return clamp(end);
}

// Exchanges each piece's pages with those in the text, so the step afterwards holds what the
// opposite direction needs. The same code thus serves undo and redo, and nothing is copied line by
// line.
void TextModel::Impl::swap(Step& step, bool undo)
{
    qsizetype characters = 0;
    const auto swapPiece = [this, &characters](Piece& piece) {
        // With as many pages on both sides they change places slot by slot, and the rest of the
        // vector stays where it is.
        if (piece.pages.size() == piece.count) {
            for (std::size_t i = 0; i < piece.count; ++i)
                std::swap(pages[piece.first + i], piece.pages[i]);
        } else {
            std::vector<PagePtr> made(std::move(piece.pages));
            // A piece that keeps 1 old page for 3 made ones holds those 3 after an undo, with a
            // count of 1, which is just what a redo needs to find.
            piece.pages.assign(std::make_move_iterator(pages.begin() + qsizetype(piece.first)),
                               std::make_move_iterator(pages.begin() + qsizetype(piece.first + piece.count)));
            pages.erase(pages.begin() + qsizetype(piece.first), pages.begin() + qsizetype(piece.first + piece.count));
            pages.insert(pages.begin() + qsizetype(piece.first), made.begin(), made.end());
            piece.count = made.size();
        }
        // The number of lines may differ even where the number of pages does not, so both totals
        // are given up from here.
        changedFrom(piece.first, true);
        characters += TextPages::Characters(piece.pages);
    };
    // A piece's place was noted with the earlier pieces already in the text. They are therefore
    // taken back from last to first and put in again from first to last.
    if (undo)
        std::for_each(step.pieces.rbegin(), step.pieces.rend(), swapPiece);
    else
        std::for_each(step.pieces.begin(), step.pieces.end(), swapPiece);
    // The step now holds the other version of the text, whose size may differ from what the
    // history had counted for it.
    history.recount(step, characters);
    lineList->store().forget();
}

void TextModel::Impl::changed(qsizetype first, qsizetype removed, qsizetype added)
{
    if (passing) {
        // Once lines were put in or taken out, the numbers of earlier and later changes no longer
        // refer to the same lines. No range is kept then, and the pass reports the whole text.
        if (removed != added) {
            passResized = true;
        } else if (passFirst > passLast) {
            passFirst = first;
            passLast = first + added - 1;
        } else {
            passFirst = std::min(passFirst, first);
            passLast = std::max(passLast, first + added - 1);
        }
        return;
    }
    emit q.linesChanged(first, removed, added);
    // Outside a command one change through the line list is one undo step, so it ends here. Inside
    // a command the step stays open and the next change joins it.
    if (!history.inCommand() && history.openStep(Kind::Lines, false))
        history.close();
    announceHistory();
}

void TextModel::Impl::announceHistory()
{
    const bool undo = history.canUndo();
    const bool redo = history.canRedo();
    if (undo != undoWas) {
        // Kept before the signal goes out, so that a slot that edits the text and comes back here
        // compares with the new state.
        undoWas = undo;
        emit q.undoAvailable(undo);
    }
    if (redo != redoWas) {
        redoWas = redo;
        emit q.redoAvailable(redo);
    }
}

TextModel::TextModel(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>(*this)) {}

TextModel::~TextModel() = default;

qsizetype TextModel::lineCount() const
{
    return d_->lineCount();
}

QString TextModel::line(qsizetype i) const
{
    if (i < 0 || i >= lineCount())
        return QString();
    qsizetype k = 0;
    return d_->pageOf(i, &k).text(k);
}

qsizetype TextModel::lineLength(qsizetype i) const
{
    if (i < 0 || i >= lineCount())
        return 0;
    return d_->lineLength(i);
}

LineBreak TextModel::lineBreak(qsizetype i) const
{
    // The last line has no break, whatever its page has stored with it, and LF is the answer for
    // it as for a line out of range.
    if (i < 0 || i >= lineCount() - 1)
        return LineBreak::LF;
    qsizetype k = 0;
    return d_->pageOf(i, &k).lineBreak(k);
}

qsizetype TextModel::length() const
{
    // The index counts a break after each line, the last one included, which has none. Lines of 2
    // and 1 characters give a total of 3 + 2 = 5 and a length of 4.
    return d_->index.firstOffset(d_->pages.size()) - 1;
}

qsizetype TextModel::offsetOf(TextPoint p) const
{
    p = clamp(p);
    const auto [page, k] = d_->locate(p.line);
    qsizetype offset = d_->index.firstOffset(page);
    const Page& lines = *d_->pages[page];
    // The index reaches only to the page's start; the lines before k within the page are added one
    // by one, each with its break.
    for (qsizetype j = 0; j < k; ++j)
        offset += lines.lineLength(j) + 1;
    return offset + p.column;
}

TextPoint TextModel::pointAt(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, length());
    const std::size_t page = d_->index.pageAtOffset(offset);
    const Page& lines = *d_->pages[page];
    qsizetype rest = offset - d_->index.firstOffset(page);
    qsizetype k = 0;
    while (k + 1 < lines.count() && rest > lines.lineLength(k)) {
        rest -= lines.lineLength(k) + 1;
        ++k;
    }
    return {d_->index.firstLine(page) + k, rest};
}

TextPoint TextModel::end() const
{
    return d_->end();
}

TextPoint TextModel::clamp(TextPoint p) const
{
    return d_->clamp(p);
}

QString TextModel::text() const
{
    QString out;
    // length() counts each break as one, but CRLF takes two units, so one more is set aside for
    // each line.
    out.reserve(length() + lineCount());
    for (std::size_t p = 0; p < d_->pages.size(); ++p) {
        const Page& page = *d_->pages[p];
        const bool last = p + 1 == d_->pages.size();
        for (qsizetype k = 0; k < page.count(); ++k) {
            page.appendText(k, out);
            if (!last || k + 1 < page.count())
                out += LineBreakText(page.lineBreak(k));
        }
    }
    return out;
}

QString TextModel::text(TextPoint from, TextPoint to) const
{
    const TextPoint a = std::min(clamp(from), clamp(to));
    const TextPoint b = std::max(clamp(from), clamp(to));
    const auto [p, k] = d_->locate(a.line);
    QString out;
    // The ends are clamped and in order, so there is at least one line to append, and two equal
    // points give an empty text.
    AppendLines(d_->pages.cbegin() + qsizetype(p), k, b.line - a.line + 1, a.column, b.column, out);
    return out;
}

// Two passes over the lines: the exact size first, so that the UTF-8 is
// written once into a string of its size and never moved.
QByteArray TextModel::utf8() const
{
    std::vector<QByteArray> wideLines; // the UTF-8 of the lines kept as UTF-16
    std::size_t size = 0;
    for (std::size_t p = 0; p < d_->pages.size(); ++p) {
        const Page& page = *d_->pages[p];
        const bool last = p + 1 == d_->pages.size();
        for (qsizetype k = 0; k < page.count(); ++k) {
            if (page.isWide(k)) {
                const std::u16string_view wide = page.wide(k);
                // Encoded once and kept, as the second pass takes these in the same order in which
                // they are put in here.
                wideLines.push_back(EncodeUtf8(QStringView(wide.data(), qsizetype(wide.size()))));
                size += std::size_t(wideLines.back().size());
            } else {
                size += Utf8SizeOfCp1251(page.narrow(k));
            }
            if (!last || k + 1 < page.count())
                size += LineBreakUtf8(page.lineBreak(k)).size();
        }
    }
    // The bytes are left unset, since the second pass writes each one up to size. Both passes must
    // therefore settle the form of a line and its break by the same tests.
    QByteArray out(qsizetype(size + 2), Qt::Uninitialized);
    AdviseHugePages(out.data(), std::size_t(out.size()));
    char* to = out.data();
    auto wide = wideLines.cbegin();
    for (std::size_t p = 0; p < d_->pages.size(); ++p) {
        const Page& page = *d_->pages[p];
        const bool last = p + 1 == d_->pages.size();
        for (qsizetype k = 0; k < page.count(); ++k) {
            if (page.isWide(k)) {
                to = std::copy(wide->cbegin(), wide->cend(), to);
                ++wide;
            } else {
                to = WriteUtf8OfCp1251(page.narrow(k), to);
            }
            if (!last || k + 1 < page.count()) {
                const std::string_view br = LineBreakUtf8(page.lineBreak(k));
                to = std::copy(br.begin(), br.end(), to);
            }
        }
    }
    out.truncate(qsizetype(size));
    return out;
}

bool TextModel::isEmpty() const
{
    // A text of two empty lines is not empty, as it holds a break.
    return lineCount() == 1 && d_->lineLength(0) == 0;
}

TextPoint TextModel::replace(TextPoint from, TextPoint to, QStringView text, EditKind kind)
{
    const TextPoint a = std::min(clamp(from), clamp(to));
    const TextPoint b = std::max(clamp(from), clamp(to));
    // Nothing would change, so no step is begun, no redo is lost to one and no signal goes out.
    if (a == b && text.isEmpty())
        return a;
    d_->lineList->store().forget();

    // What the edit makes of the lines a.line .. b.line: the pieces of text
    // between its breaks, the first after a's head, the last before b's tail.
    std::vector<std::pair<QStringView, LineBreak>> pieces;
    qsizetype start = 0;
    // The pieces are views into the caller's text, not copies, so that text must outlive them. The
    // LF given to the last piece below is only a filler: the line it joins keeps the break of b's
    // line.
    ForEachBreak(text, [&](qsizetype position, qsizetype length, LineBreak br) {
        pieces.emplace_back(text.sliced(start, position - start), br);
        start = position + length;
    });
    pieces.emplace_back(text.sliced(start), LineBreak::LF);
    const TextPoint after{a.line + qsizetype(pieces.size()) - 1,
                          pieces.size() == 1 ? a.column + text.size() : pieces.back().first.size()};

    // Only places are noted here. Beginning a step may seal pages and put equal ones in their
    // slots, so the pages themselves are fetched after that.
    const auto [pa, ka] = d_->locate(a.line);
    const auto [pb, kb] = d_->locate(b.line);
    Impl::Step* step = kind == EditKind::Typing ? d_->history.openStep(Impl::Kind::Typing, true) : nullptr;
    if (step == nullptr)
        step = &d_->history.begin(kind == EditKind::Typing ? Impl::Kind::Typing : Impl::Kind::Whole);

    // Typing on in a line of a page that the typing step made itself
    // changes the page in place: a key in a long line costs no copy of it.
    Page& typed = *d_->pages[pa];
    bool inPlace = step->kind == Impl::Kind::Typing && typed.owner == step->id && a.line == b.line && pieces.size() == 1;
    std::string bytes;
    // A line kept as bytes can take only text that Windows-1251 has. Any other text leaves inPlace
    // false, and the line is rebuilt as UTF-16 below.
    if (inPlace && !typed.isWide(ka)) {
        bytes.resize(std::size_t(text.size()));
        inPlace = EncodeCp1251Whole(text, bytes.data());
    }
    if (inPlace) {
        if (typed.isWide(ka))
            typed.splice(ka, a.column, b.column, Units(text));
        else
            typed.splice(ka, a.column, b.column, std::string_view(bytes));
        d_->changedFrom(pa, false);
    } else {
        const Page& first = *d_->pages[pa];
        const Page& last = *d_->pages[pb];
        // Without a registry the builder seals no page, so the typing step goes on owning them and
        // the next key can be put in place.
        PageBuilder builder(step->id, step->kind == Impl::Kind::Typing ? nullptr : &d_->registry);
        // The new pages must hold the whole of the first and last page replaced: the lines before
        // a are copied here and those after b further down. Pages between the two go entirely.
        for (qsizetype k = 0; k < ka; ++k)
            builder.copy(first, k);
        const LineSlice head{&first, ka, 0, a.column};
        const LineSlice tail{&last, kb, b.column, last.lineLength(kb)};
        const LineBreak tailBreak = last.lineBreak(kb);
        if (pieces.size() == 1) {
            AddJoined(builder, head, pieces[0].first, tail, tailBreak);
        } else {
            // The head takes the new text up to its first break and the tail the text after the
            // last one. What lies between makes lines of its own.
            AddJoined(builder, head, pieces[0].first, {}, pieces[0].second);
            for (std::size_t i = 1; i + 1 < pieces.size(); ++i)
                builder.add(pieces[i].first, pieces[i].second);
            AddJoined(builder, {}, pieces.back().first, tail, tailBreak);
        }
        for (qsizetype k = kb + 1; k < last.count(); ++k)
            builder.copy(last, k);
        d_->replacePages(pa, pb - pa + 1, builder.finish(), *step);
    }

    const qsizetype removed = b.line - a.line + 1;
    const qsizetype added = after.line - a.line + 1;
    // Only the step's first edit can say where its text ended before the step, so beforeEnd is not
    // touched again. Deleting leftwards from column 5 to 4 and then to 3 leaves beforeEnd at 5,
    // while from moves on to 3.
    if (!step->exact) {
        step->exact = true;
        step->from = a;
        step->beforeEnd = b;
    }
    step->from = std::min(step->from, a);
    step->afterEnd = after;
    Impl::NoteChange(*step, a.line, removed, added);
    // A typing step stays open so that the next key can join it.
    if (step->kind != Impl::Kind::Typing)
        d_->history.close();
    emit linesChanged(a.line, removed, added);
    d_->announceHistory();
    return after;
}

void TextModel::setText(QStringView text)
{
    Impl::Step& step = d_->history.begin(Impl::Kind::Whole);
    PageBuilder builder(step.id, &d_->registry);
    qsizetype start = 0;
    ForEachBreak(text, [&](qsizetype position, qsizetype length, LineBreak br) {
        builder.add(text.sliced(start, position - start), br);
        start = position + length;
    });
    // What follows the last break is a line too, even when empty: a text of a and a break has two
    // lines.
    builder.add(text.sliced(start), LineBreak::LF);
    d_->takePages(step, builder.finish());
}

// Lines beyond the breaks are joined with LF, and breaks beyond the lines
// end empty lines, as JoinLines() reads a split.
void TextModel::setText(SplitText split)
{
    Impl::Step& step = d_->history.begin(Impl::Kind::Whole);
    PageBuilder builder(step.id, &d_->registry);
    const auto lineTotal = std::size_t(split.lines.size());
    // One line with two breaks takes 3 steps: the line, an empty line with the second break and an
    // empty last line. Three lines with one break take 3 as well, and the second and third are
    // joined with LF.
    const std::size_t steps = std::max(lineTotal, split.breaks.size() + 1);
    for (std::size_t i = 0; i < steps; ++i) {
        const QStringView lineText = i < lineTotal ? QStringView(split.lines[qsizetype(i)]) : QStringView();
        builder.add(lineText, i < split.breaks.size() ? split.breaks[i] : LineBreak::LF);
        if (i + 1 == steps && i < split.breaks.size())
            builder.add(QStringView(), LineBreak::LF);
    }
    // The lines are in the builder's pages by now, so this copy of them is given up before the
    // pages enter the model.
    split = SplitText{};
    d_->takePages(step, builder.finish());
}

void TextModel::setUtf8(std::string_view utf8)
{
    // Malformed UTF-8 is read as Qt reads it, replacement characters and all.
    if (!QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8()) {
        setText(DecodeUtf8(utf8));
        return;
    }
    Impl::Step& step = d_->history.begin(Impl::Kind::Whole);
    PageBuilder builder(step.id, &d_->registry);
    std::size_t start = 0;
    // Breaks are whole characters, so cutting valid UTF-8 at them leaves valid parts, which
    // addUtf8() asks for.
    ForEachUtf8Break(utf8, [&](std::size_t position, std::size_t length, LineBreak br) {
        builder.addUtf8(utf8.substr(start, position - start), br);
        start = position + length;
    });
    builder.addUtf8(utf8.substr(start), LineBreak::LF);
    d_->takePages(step, builder.finish());
}

qsizetype TextModel::listedLineCount() const
{
    return d_->listedLineCount();
}

Str::TStrings& TextModel::lines(Str::BytePlaces places)
{
    // There is one list for each model, and each call gives it a new codec. A wide line read
    // through it before the call is not known to the codec any more.
    d_->lineList->store().start(places);
    return *d_->lineList;
}

void TextModel::runPass(const LinePass& pass, Str::BytePlaces places)
{
    if (!pass)
        return;
    // The pass is to be a step of its own, so it must not join one that is still open.
    d_->history.close();
    d_->lineList->store().start(places);
    d_->passing = true;
    d_->passFirst = 0;
    d_->passLast = -1;
    d_->passResized = false;
    d_->passLinesBefore = lineCount();
    // The pass is the caller's: whatever it throws, the lines it replaced
    // stay replaced and are reported.
    struct PassEnd {
        Impl& d;
        ~PassEnd()
        {
            // Cleared before the signals, so that an edit made from a slot is reported by itself
            // and not gathered into a pass that is over.
            d.passing = false;
            // A pass that changed no line began no step, and there is then nothing to close.
            if (d.history.openStep(Impl::Kind::Lines, false))
                d.history.close();
            if (d.passResized)
                emit d.q.linesChanged(0, d.passLinesBefore, d.lineCount());
            else if (d.passFirst <= d.passLast)
                emit d.q.linesChanged(d.passFirst, d.passLast - d.passFirst + 1, d.passLast - d.passFirst + 1);
            d.announceHistory();
        }
    } passEnd{*d_};
    pass(*d_->lineList);
}

void TextModel::beginCommand()
{
    d_->history.beginCommand();
}

void TextModel::endCommand()
{
    if (d_->history.endCommand())
        d_->announceHistory();
}

void TextModel::closeTyping()
{
    // Only a typing step is ended, so that the next key begins a new one. An open step of another
    // kind goes on.
    if (d_->history.openStep(Impl::Kind::Typing, false))
        d_->history.close();
}

bool TextModel::canUndo() const
{
    return d_->history.canUndo();
}

bool TextModel::canRedo() const
{
    return d_->history.canRedo();
}

TextPoint TextModel::undo(TextPoint* changedFrom)
{
    return d_->travel(true, changedFrom);
}

TextPoint TextModel::redo(TextPoint* changedFrom)
{
    return d_->travel(false, changedFrom);
}

void TextModel::clearHistory()
{
    // Closing comes first, so that the pages of an open step are sealed before the steps are
    // dropped.
    d_->history.close();
    d_->history.clear();
    d_->announceHistory();
}

void TextModel::setHistoryBudget(qsizetype characters)
{
    d_->history.setBudget(characters);
}

qsizetype TextModel::historyBudget() const
{
    return d_->history.budget();
}

qsizetype TextModel::historySize() const
{
    return d_->history.size();
}

quint64 TextModel::revision() const
{
    return d_->revision;
}

TextSnapshot TextModel::snapshot(TextPoint from, TextPoint to) const
{
    const TextPoint a = std::min(clamp(from), clamp(to));
    const TextPoint b = std::max(clamp(from), clamp(to));
    const std::size_t last = d_->locate(b.line).first;
    const auto [first, k] = d_->locate(a.line);
    TextSnapshot kept;
    kept.pages_.reserve(last - first + 1);
    for (std::size_t p = first; p <= last; ++p) {
        // A page that the open step still changes in place is copied; a
        // sealed one is shared, as the history shares it.
        const PagePtr& page = d_->pages[p];
        kept.pages_.push_back(page->owner != 0 ? std::make_shared<const Page>(*page) : page);
    }
    // The first line's place within the first page kept: the snapshot has no pages before it, so
    // the line's number in the model would mean nothing there.
    kept.firstLine_ = k;
    kept.lines_ = b.line - a.line + 1;
    kept.from_ = a.column;
    kept.to_ = b.column;
    return kept;
}

QString TextSnapshot::text() const
{
    QString out;
    // A snapshot without pages gives an empty text, and AppendLines() must not be given an
    // iterator to no page.
    if (!pages_.empty())
        AppendLines(pages_.cbegin(), firstLine_, lines_, from_, to_, out);
    return out;
}

} // namespace Glyphmill
