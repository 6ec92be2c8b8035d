// SPDX-License-Identifier: MIT
#include "boundary/LineCodec.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Glyphmill {

namespace {

// Where each placeholder byte of bytes stands.
std::vector<std::size_t> PlaceholdersOf(const std::string& bytes)
{
    std::vector<std::size_t> places;
    for (std::size_t p = bytes.find(ForeignPlaceholder); p != std::string::npos;
         p = bytes.find(ForeignPlaceholder, p + 1))
        places.push_back(p);
    return places;
}

// The records to put back into the bytes that a pass made of a line whose
// encoding gave `taken`, one per placeholder byte. A pass that keeps byte
// places (and so the length) leaves each placeholder where it was, so the
// record taken at that place goes back, and any other placeholder byte is
// one the pass made (an empty record). Otherwise the placeholders keep
// their order, whatever their places.
template <typename Record>
std::vector<Record> PutBack(std::vector<Record>& taken, const std::vector<std::size_t>& placeholders,
                            std::size_t takenSize, const std::string& bytes, Str::BytePlaces places)
{
    if (places == Str::BytePlaces::Moved || bytes.size() != takenSize)
        return std::move(taken);
    std::vector<Record> records;
    auto next = placeholders.begin();
    for (std::size_t p = bytes.find(ForeignPlaceholder); p != std::string::npos;
         p = bytes.find(ForeignPlaceholder, p + 1)) {
        while (next != placeholders.end() && *next < p)
            ++next;
        if (next != placeholders.end() && *next == p)
            records.push_back(std::move(taken[std::size_t(next - placeholders.begin())]));
        else
            records.emplace_back();
    }
    return records;
}

} // namespace

std::string LineCodec::encode(int i, QStringView line)
{
    std::string bytes = EncodeCp1251(line, &foreign_);
    readLine_ = i;
    read_ = bytes;
    foreignLine_ = i;
    gotSize_ = bytes.size();
    placeholders_.clear();
    if (!foreign_.chars.empty())
        placeholders_ = PlaceholdersOf(bytes);
    return bytes;
}

QString LineCodec::decode(int i, const std::string& bytes)
{
    const ForeignChars foreign = takeForeign(i, bytes);
    return DecodeCp1251(bytes, &foreign);
}

// The characters to put back into the bytes that replace line i: those
// that encode() took out of the same line.
ForeignChars LineCodec::takeForeign(int i, const std::string& bytes)
{
    ForeignChars foreign;
    if (foreignLine_ != i || foreign_.chars.empty()) {
        foreignLine_ = -1;
        return foreign;
    }
    foreignLine_ = -1;
    foreign.chars = PutBack(foreign_.chars, placeholders_, gotSize_, bytes, places_);
    return foreign;
}

int SplitLinesList::count() const
{
    return int(split_.lines.size()) - (split_.lines.back().isEmpty() ? 1 : 0);
}

std::string SplitLinesList::get(int i) const
{
    return codec_.encode(i, split_.lines[line(i)]);
}

void SplitLinesList::replace(int i, const std::string& s)
{
    split_.lines[line(i)] = codec_.decode(i, s);
}

void SplitLinesList::clear()
{
    split_ = SplitText{{QString()}, {}};
}

void SplitLinesList::append(const std::string& s)
{
    if (!split_.lines.back().isEmpty()) {
        split_.breaks.push_back(LineBreak::LF);
        split_.lines.append(QString());
    }
    split_.lines.back() = DecodeCp1251(s);
    split_.breaks.push_back(LineBreak::LF);
    split_.lines.append(QString());
}

qsizetype SplitLinesList::line(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("line index out of range");
    return i;
}

SplitText PassLines(QStringView text, const LinePass& pass, Str::BytePlaces places)
{
    SplitText split = SplitLines(text);
    if (pass) {
        SplitLinesList lines(split, places);
        pass(lines);
    }
    return split;
}

QString PassText(QStringView text, const LinePass& pass, Str::BytePlaces places)
{
    return JoinLines(PassLines(text, pass, places));
}

namespace {

// Where the lines of a UTF-8 text begin and end: the same breaks as
// SplitLines finds, each as its UTF-8 bytes.
struct Utf8Split {
    std::vector<std::string_view> lines;   // always breaks.size() + 1 entries
    std::vector<std::string_view> breaks;  // breaks[i] follows lines[i]
};

Utf8Split SplitUtf8Lines(std::string_view utf8)
{
    Utf8Split split;
    std::size_t lineStart = 0;
    ForEachUtf8Break(utf8, [&](std::size_t position, std::size_t length, LineBreak) {
        split.lines.push_back(utf8.substr(lineStart, position - lineStart));
        split.breaks.push_back(utf8.substr(position, length));
        lineStart = position + length;
    });
    split.lines.push_back(utf8.substr(lineStart));
    return split;
}

// The lines of a UTF-8 text as a line list, with the same count, reads and
// replacements as SplitLinesList, and the same records put back. The texts
// of replaced lines go into one arena rather than a string each; while a
// pass replaces the lines in order, as the recode pass and the cipher do,
// each line's break follows it there, and the arena is the whole text.
class Utf8Lines final : public Str::TStrings {
public:
    Utf8Lines(std::string_view utf8, Str::BytePlaces places) : utf8_(utf8), places_(places)
    {
        Utf8Split split = SplitUtf8Lines(utf8);
        breaks_ = std::move(split.breaks);
        pieces_.reserve(split.lines.size());
        for (const std::string_view line : split.lines)
            pieces_.push_back({std::size_t(line.data() - utf8.data()), line.size(), false});
        arena_.reserve(utf8.size() + utf8.size() / 8);
    }

    int count() const override
    {
        return int(pieces_.size()) - (pieces_.back().size == 0 ? 1 : 0);
    }

    std::string get(int i) const override
    {
        std::string bytes = EncodeCp1251Utf8(text(pieces_[line(i)]), foreign_);
        foreignLine_ = i;
        takenSize_ = bytes.size();
        placeholders_.clear();
        if (!foreign_.empty())
            placeholders_ = PlaceholdersOf(bytes);
        return bytes;
    }

    void replace(int i, const std::string& s) override
    {
        std::vector<std::string_view> records;
        if (foreignLine_ == i)
            records = PutBack(foreign_, placeholders_, takenSize_, s, places_);
        foreignLine_ = -1;
        const std::size_t at = line(i);
        Piece& piece = pieces_[at];
        inOrder_ = inOrder_ && at == inOrderCount_;
        if (piece.own) {
            // The records view the arena, which may move as it grows: the
            // new text is made apart first.
            std::string made;
            AppendUtf8OfCp1251(s, records, made);
            piece = {arena_.size(), made.size(), true};
            arena_ += made;
        } else {
            const std::size_t start = arena_.size();
            AppendUtf8OfCp1251(s, records, arena_);
            piece = {start, arena_.size() - start, true};
        }
        if (inOrder_) {
            if (at < breaks_.size())
                arena_ += breaks_[at];
            ++inOrderCount_;
        }
    }

    void clear() override
    {
        pieces_.assign(1, Piece{0, 0, false});
        breaks_.clear();
        inOrder_ = false;
        foreignLine_ = -1;
    }

    void append(const std::string& s) override
    {
        inOrder_ = false;
        if (pieces_.back().size != 0)
            addLine();
        const std::size_t start = arena_.size();
        AppendUtf8OfCp1251(s, {}, arena_);
        pieces_.back() = {start, arena_.size() - start, true};
        addLine();
    }

    // The whole text, each line followed by its own break.
    std::string join()
    {
        if (inOrder_) {
            for (std::size_t k = inOrderCount_; k < pieces_.size(); ++k) {
                arena_ += text(pieces_[k]);
                if (k < breaks_.size())
                    arena_ += breaks_[k];
            }
            return std::move(arena_);
        }
        std::size_t size = 0;
        for (const Piece& piece : pieces_)
            size += piece.size;
        for (const std::string_view br : breaks_)
            size += br.size();
        std::string out;
        out.reserve(size);
        for (std::size_t k = 0; k < pieces_.size(); ++k) {
            out += text(pieces_[k]);
            if (k < breaks_.size())
                out += breaks_[k];
        }
        return out;
    }

private:
    // A line's text: in the input, or in the arena once replaced.
    struct Piece {
        std::size_t offset;
        std::size_t size;
        bool own;
    };

    std::string_view text(const Piece& piece) const
    {
        return (piece.own ? std::string_view(arena_) : utf8_).substr(piece.offset, piece.size);
    }

    std::size_t line(int i) const
    {
        if (i < 0 || i >= count())
            throw std::out_of_range("line index out of range");
        return std::size_t(i);
    }

    // A new empty last line after an LF.
    void addLine()
    {
        breaks_.push_back("\n");
        pieces_.push_back({0, 0, false});
    }

    std::string_view utf8_;
    Str::BytePlaces places_;
    std::vector<Piece> pieces_;           // always breaks_.size() + 1 entries
    std::vector<std::string_view> breaks_;
    std::string arena_;
    bool inOrder_ = true;                 // every replace so far was of the next line
    std::size_t inOrderCount_ = 0;
    mutable std::vector<std::string_view> foreign_;
    mutable std::vector<std::size_t> placeholders_;
    mutable int foreignLine_ = -1;
    mutable std::size_t takenSize_ = 0;
};

} // namespace

std::string PassUtf8(std::string_view utf8, const LinePass& pass, Str::BytePlaces places)
{
    if (!pass)
        return std::string(utf8);
    Utf8Lines lines(utf8, places);
    pass(lines);
    return lines.join();
}

} // namespace Glyphmill
