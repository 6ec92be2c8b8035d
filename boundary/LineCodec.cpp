// SPDX-License-Identifier: MIT
#include "boundary/LineCodec.h"

#include <string_view>
#include <utility>

namespace Glyphmill {

namespace LineCodecDetail {

std::vector<std::size_t> PlaceholdersOf(const std::string& bytes)
{
    std::vector<std::size_t> places;
    for (std::size_t p = bytes.find(ForeignPlaceholder); p != std::string::npos;
         p = bytes.find(ForeignPlaceholder, p + 1))
        places.push_back(p);
    return places;
}

} // namespace LineCodecDetail

std::string LineCodec::encode(int i, QStringView line)
{
    ForeignChars foreign;
    foreign.chars.swap(taken_);
    std::string bytes = EncodeCp1251(line, &foreign);
    readLine_ = i;
    read_ = bytes;
    book_.note(i, bytes, foreign.chars);
    taken_.swap(foreign.chars);
    return bytes;
}

QString LineCodec::decode(int i, const std::string& bytes)
{
    ForeignChars foreign;
    foreign.chars = book_.take(i, bytes, places_);
    return DecodeCp1251(bytes, &foreign);
}

namespace {

// The lines of a UTF-8 text, held as views of it until the pass replaces
// them, for PieceLines: the same lines as SplitLines gives, and the same
// records put back as a LineCodec puts back. The texts of replaced lines go
// into one arena rather than a string each; while a pass replaces the lines
// in order, as the recode pass and the cipher do, each line's break follows
// it there, and the arena is the whole text.
class Utf8Pieces {
public:
    Utf8Pieces(std::string_view utf8, Str::BytePlaces places) : utf8_(utf8), places_(places)
    {
        std::size_t lineStart = 0;
        ForEachUtf8Break(utf8, [&](std::size_t position, std::size_t length, LineBreak) {
            pieces_.push_back({lineStart, position - lineStart, false});
            breaks_.push_back(utf8.substr(position, length));
            lineStart = position + length;
        });
        pieces_.push_back({lineStart, utf8.size() - lineStart, false});
        arena_.reserve(utf8.size() + utf8.size() / 8);
    }

    std::size_t pieces() const { return pieces_.size(); }
    bool lastEmpty() const { return pieces_.back().size == 0; }

    std::string get(std::size_t k)
    {
        std::string bytes = EncodeCp1251Utf8(text(pieces_[k]), taken_);
        book_.note(int(k), bytes, taken_);
        return bytes;
    }

    void replace(std::size_t k, const std::string& s)
    {
        const std::vector<std::string_view> records = book_.take(int(k), s, places_);
        Piece& piece = pieces_[k];
        inOrder_ = inOrder_ && k == inOrderCount_;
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
            if (k < breaks_.size())
                arena_ += breaks_[k];
            ++inOrderCount_;
        }
    }

    void clear()
    {
        pieces_.assign(1, Piece{0, 0, false});
        breaks_.clear();
        inOrder_ = false;
        book_.forget();
    }

    void append(const std::string& s, bool afterLast)
    {
        inOrder_ = false;
        if (afterLast)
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

    // A new empty last line after an LF.
    void addLine()
    {
        breaks_.push_back(LineBreakUtf8(LineBreak::LF));
        pieces_.push_back({0, 0, false});
    }

    std::string_view utf8_;
    Str::BytePlaces places_;
    std::vector<Piece> pieces_;           // always breaks_.size() + 1 entries
    std::vector<std::string_view> breaks_;
    std::string arena_;
    bool inOrder_ = true;                 // every replace so far was of the next line
    std::size_t inOrderCount_ = 0;
    ForeignBook<std::string_view> book_;
    std::vector<std::string_view> taken_;
};

} // namespace

std::string PassUtf8(std::string_view utf8, const LinePass& pass, Str::BytePlaces places)
{
    if (!pass)
        return std::string(utf8);
    PieceLines<Utf8Pieces> lines(utf8, places);
    pass(lines);
    return lines.store().join();
}

} // namespace Glyphmill
