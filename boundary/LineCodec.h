// SPDX-License-Identifier: MIT
// Lines of Unicode text seen as the Windows-1251 byte strings that the
// conversions work on, and a whole text taken through a pass over them.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/LineBreaks.h"
#include "boundary/TextBoundary.h"
#include "conversions/LineList.h"

namespace Glyphmill {

namespace LineCodecDetail {

// Where each placeholder byte of bytes stands.
std::vector<std::size_t> PlaceholdersOf(const std::string& bytes);

// The records to put back into the bytes that a pass made of a line whose
// encoding gave `takenSize` bytes, one per placeholder byte. A pass that
// keeps byte places (and so the length) leaves each placeholder where it
// was, so the record taken at that place goes back, and any other
// placeholder byte is one the pass made (an empty record). Otherwise the
// placeholders keep their order, whatever their places.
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

} // namespace LineCodecDetail

// What the encoding of a line took out of it, kept until the pass replaces
// that line: the line's index, its length in bytes, a record of each
// character outside Windows-1251 (a Record: its text, or its UTF-8 bytes)
// and where each placeholder byte stood. The Unicode lines and the UTF-8
// lines both keep their books so.
template <typename Record>
class ForeignBook {
public:
    // Notes what encoding line i gave; records is cleared for the next one.
    void note(int i, const std::string& bytes, std::vector<Record>& records)
    {
        line_ = i;
        size_ = bytes.size();
        records_.swap(records);
        records.clear();
        placeholders_.clear();
        if (!records_.empty())
            placeholders_ = LineCodecDetail::PlaceholdersOf(bytes);
    }

    // The records for the bytes that replace line i: those taken out of the
    // same line, placed as the pass left them; none for another line.
    std::vector<Record> take(int i, const std::string& bytes, Str::BytePlaces places)
    {
        if (line_ != i || records_.empty()) {
            line_ = -1;
            return {};
        }
        line_ = -1;
        return LineCodecDetail::PutBack(records_, placeholders_, size_, bytes, places);
    }

    void forget() { line_ = -1; }

private:
    int line_ = -1;
    std::size_t size_ = 0;
    std::vector<Record> records_;
    std::vector<std::size_t> placeholders_;
};

// Carries the lines of a line list across the encoding boundary and back:
// encode() takes out the characters that Windows-1251 lacks, and the
// decode() of the same line puts them back. Where they go back depends on
// the pass between the two, which the codec is told: after a pass that
// keeps every byte's place, each character returns to its own position,
// and a placeholder byte the pass made itself (decrypting can) stays
// U+001A; after a pass that may move bytes, the placeholder bytes take
// the characters in order.
class LineCodec {
public:
    explicit LineCodec(Str::BytePlaces places = Str::BytePlaces::Moved) : places_(places) {}
    void setPlaces(Str::BytePlaces places) { places_ = places; }

    std::string encode(int i, QStringView line);
    QString decode(int i, const std::string& bytes);
    // Whether bytes are what encode() last gave for line i, so that the
    // line would come back as it is.
    bool unchanged(int i, const std::string& bytes) const { return i == readLine_ && bytes == read_; }
    // The field's text has changed since the last encode().
    void forgetRead() { readLine_ = -1; }

private:
    Str::BytePlaces places_;
    // What encode() took out of the line it last read.
    ForeignBook<QString> book_;
    std::vector<QString> taken_;
    int readLine_ = -1;
    std::string read_;
};

// A line list over the pieces of a text split at its breaks, with the rules
// that the text field's own list keeps, whatever holds the pieces: an empty
// piece after the last break is no line; get and replace throw
// std::out_of_range for an index outside the lines and leave them as they
// were; append adds a line after the last, and the text then ends with an
// LF. Store holds the pieces, at least one:
//   std::size_t pieces() const;  bool lastEmpty() const;
//   std::string get(std::size_t k);  void replace(std::size_t k, const std::string& s);
//   void clear();  // one empty piece
//   void append(const std::string& s, bool afterLast);
// where append puts s into the last piece, or, with afterLast, into a new
// piece after an LF that the last piece gets, and then an LF and a new
// empty last piece.
template <typename Store>
class PieceLines : public Str::TStrings {
public:
    template <typename... Args>
    explicit PieceLines(Args&&... args) : store_(std::forward<Args>(args)...) {}

    int count() const override { return int(store_.pieces()) - (store_.lastEmpty() ? 1 : 0); }
    std::string get(int i) const override { return store_.get(line(i)); }
    void replace(int i, const std::string& s) override { store_.replace(line(i), s); }
    void clear() override { store_.clear(); }
    void append(const std::string& s) override { store_.append(s, !store_.lastEmpty()); }

    Store& store() { return store_; }

private:
    std::size_t line(int i) const
    {
        if (i < 0 || i >= count())
            throw std::out_of_range("line index out of range");
        return std::size_t(i);
    }

    mutable Store store_;
};

using LinePass = std::function<void(Str::TStrings&)>;

// Splits UTF-8 text at its breaks and runs pass over its lines, as the text
// field does with text pasted into it, without a Unicode text of the whole:
// each line keeps its own break, and the characters outside Windows-1251
// come back as the pass leaves their places. For valid UTF-8 it gives
// exactly the UTF-8 of what the same pass makes of the text in the field.
std::string PassUtf8(std::string_view utf8, const LinePass& pass, Str::BytePlaces places = Str::BytePlaces::Moved);

} // namespace Glyphmill
