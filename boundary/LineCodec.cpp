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
    // The first byte of every break: LF, CR, and the lead bytes of U+2029
    // (E2 80 A9) and U+FDD0, U+FDD1 (EF B7 90, EF B7 91).
    static constexpr auto Starts = [] {
        std::array<bool, 256> starts{};
        starts['\n'] = starts['\r'] = starts[0xE2] = starts[0xEF] = true;
        return starts;
    }();
    Utf8Split split;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!Starts[s[i]])
            continue;
        std::size_t length = 0;
        if (s[i] == '\n')
            length = 1;
        else if (s[i] == '\r')
            length = i + 1 < n && s[i + 1] == '\n' ? 2 : 1;
        else if (i + 2 < n && s[i] == 0xE2 && s[i + 1] == 0x80 && s[i + 2] == 0xA9)
            length = 3;
        else if (i + 2 < n && s[i] == 0xEF && s[i + 1] == 0xB7 && (s[i + 2] == 0x90 || s[i + 2] == 0x91))
            length = 3;
        if (length == 0)
            continue;
        split.lines.push_back(utf8.substr(lineStart, i - lineStart));
        split.breaks.push_back(utf8.substr(i, length));
        i += length - 1;
        lineStart = i + 1;
    }
    split.lines.push_back(utf8.substr(lineStart));
    return split;
}

// The lines of a UTF-8 text as a line list, with the same count, reads and
// replacements as SplitLinesList, and the same records put back.
class Utf8Lines final : public Str::TStrings {
public:
    Utf8Lines(Utf8Split& split, Str::BytePlaces places)
        : split_(split), places_(places), replaced_(split.lines.size()), own_(split.lines.size(), false)
    {
    }

    int count() const override
    {
        return int(split_.lines.size()) - (split_.lines.back().empty() ? 1 : 0);
    }

    std::string get(int i) const override
    {
        std::string bytes = EncodeCp1251Utf8(split_.lines[line(i)], foreign_);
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
        // The records may view the line's old text: the new one is made apart.
        std::string text;
        AppendUtf8OfCp1251(s, records, text);
        replaced_[at] = std::move(text);
        split_.lines[at] = replaced_[at];
        own_[at] = true;
    }

    void clear() override
    {
        split_ = Utf8Split{{std::string_view()}, {}};
        replaced_.assign(1, std::string());
        own_.assign(1, false);
        foreignLine_ = -1;
    }

    void append(const std::string& s) override
    {
        if (!split_.lines.back().empty())
            addLine();
        std::string& text = replaced_.back();
        text.clear();
        AppendUtf8OfCp1251(s, {}, text);
        split_.lines.back() = text;
        addLine();
    }

    // The whole text, each line followed by its own break.
    std::string join() const
    {
        std::size_t size = 0;
        for (const std::string_view line : split_.lines)
            size += line.size();
        for (const std::string_view br : split_.breaks)
            size += br.size();
        std::string out;
        out.reserve(size);
        for (std::size_t i = 0; i < split_.lines.size(); ++i) {
            out += split_.lines[i];
            if (i < split_.breaks.size())
                out += split_.breaks[i];
        }
        return out;
    }

private:
    std::size_t line(int i) const
    {
        if (i < 0 || i >= count())
            throw std::out_of_range("line index out of range");
        return std::size_t(i);
    }

    // A new empty last line after an LF. The replaced texts move as the
    // vector grows, so the lines that view them are pointed at them again.
    void addLine()
    {
        split_.breaks.push_back("\n");
        split_.lines.emplace_back();
        replaced_.emplace_back();
        own_.push_back(false);
        for (std::size_t k = 0; k < replaced_.size(); ++k)
            if (own_[k])
                split_.lines[k] = replaced_[k];
    }

    Utf8Split& split_;
    Str::BytePlaces places_;
    std::vector<std::string> replaced_;  // the texts of the lines replaced, as UTF-8
    std::vector<bool> own_;              // whether a line views its replaced text
    mutable std::vector<std::string_view> foreign_;
    mutable std::vector<std::size_t> placeholders_;
    mutable int foreignLine_ = -1;
    mutable std::size_t takenSize_ = 0;
};

} // namespace

std::string PassUtf8(std::string_view utf8, const LinePass& pass, Str::BytePlaces places)
{
    Utf8Split split = SplitUtf8Lines(utf8);
    if (!pass)
        return std::string(utf8);
    Utf8Lines lines(split, places);
    pass(lines);
    return lines.join();
}

} // namespace Glyphmill
