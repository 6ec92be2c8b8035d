// SPDX-License-Identifier: MIT
// Lines of Unicode text seen as the Windows-1251 byte strings that the
// conversions work on, and a whole text taken through a pass over them.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/LineBreaks.h"
#include "boundary/TextBoundary.h"
#include "conversions/LineList.h"

namespace Glyphmill {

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
    ForeignChars takeForeign(int i, const std::string& bytes);

    Str::BytePlaces places_;
    // What encode() took out of the line it last read: the line's index, its
    // length in bytes, and where each placeholder byte stood.
    int foreignLine_ = -1;
    std::size_t gotSize_ = 0;
    int readLine_ = -1;
    std::string read_;
    ForeignChars foreign_;
    std::vector<std::size_t> placeholders_;
};

using LinePass = std::function<void(Str::TStrings&)>;

// The lines of a split text as a line list that counts, reads and replaces
// them as the text field's own list would: an empty piece after the last
// break is no line, and each line keeps its own break.
class SplitLinesList final : public Str::TStrings {
public:
    SplitLinesList(SplitText& split, Str::BytePlaces places) : split_(split), codec_(places) {}

    int count() const override;
    std::string get(int i) const override;
    void replace(int i, const std::string& s) override;
    void clear() override;
    void append(const std::string& s) override;

private:
    qsizetype line(int i) const;

    SplitText& split_;
    mutable LineCodec codec_;
};

// Splits text at its breaks and runs pass over its lines, as the text field
// does with text pasted into it: the split with each line's own break, the
// pass through a LineCodec told what the pass does with byte places, the
// lines decoded again.
SplitText PassLines(QStringView text, const LinePass& pass, Str::BytePlaces places = Str::BytePlaces::Moved);
// The same, joined back into one text with every line's own break.
QString PassText(QStringView text, const LinePass& pass, Str::BytePlaces places = Str::BytePlaces::Moved);
// PassText for text that stays UTF-8 on its way in and out, without a
// Unicode text of the whole: for valid UTF-8 it gives exactly the UTF-8 of
// what PassText gives for the same text.
std::string PassUtf8(std::string_view utf8, const LinePass& pass, Str::BytePlaces places = Str::BytePlaces::Moved);

} // namespace Glyphmill
