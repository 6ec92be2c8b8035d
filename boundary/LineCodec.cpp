#include "boundary/LineCodec.h"

#include <stdexcept>
#include <utility>

namespace Glyphmill {

std::string LineCodec::encode(int i, QStringView line)
{
    std::string bytes = EncodeCp1251(line, &foreign_);
    readLine_ = i;
    read_ = bytes;
    foreignLine_ = i;
    gotSize_ = bytes.size();
    placeholders_.clear();
    if (!foreign_.chars.empty())
        for (std::size_t p = bytes.find(ForeignPlaceholder); p != std::string::npos;
             p = bytes.find(ForeignPlaceholder, p + 1))
            placeholders_.push_back(p);
    return bytes;
}

QString LineCodec::decode(int i, const std::string& bytes)
{
    const ForeignChars foreign = takeForeign(i, bytes);
    return DecodeCp1251(bytes, &foreign);
}

// The characters to put back into the bytes that replace line i, one entry
// per placeholder byte. A pass that keeps byte places (and so the length)
// leaves each placeholder where it was, so the character recorded for that
// place goes back, and any other placeholder byte is one the pass made.
// Otherwise the placeholders keep their order, whatever their places.
ForeignChars LineCodec::takeForeign(int i, const std::string& bytes)
{
    ForeignChars foreign;
    if (foreignLine_ != i || foreign_.chars.empty()) {
        foreignLine_ = -1;
        return foreign;
    }
    foreignLine_ = -1;
    if (places_ == Str::BytePlaces::Moved || bytes.size() != gotSize_)
        return std::move(foreign_);

    auto next = placeholders_.begin();
    for (std::size_t p = bytes.find(ForeignPlaceholder); p != std::string::npos;
         p = bytes.find(ForeignPlaceholder, p + 1)) {
        while (next != placeholders_.end() && *next < p)
            ++next;
        if (next != placeholders_.end() && *next == p)
            foreign.chars.push_back(std::move(foreign_.chars[std::size_t(next - placeholders_.begin())]));
        else
            foreign.chars.emplace_back();
    }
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

} // namespace Glyphmill
