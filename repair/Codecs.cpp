// SPDX-License-Identifier: MIT
#include "repair/Codecs.h"

#include "repair/CodePageTables.h"
#include "repair/Model.h"

#include "conversions/Utf8.h"
#include "conversions/Utf8Letters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace Glyphmill::Repair::detail {
namespace {

using Str::Utf8::LeadOf;
using Str::Utf8::ReadSequence;

// Code points below this are looked up directly; the few above it by search.
constexpr char32_t DirectEnd = 0x0500;

struct SinglePage {
    std::array<char32_t, 256> toPoint{};
    std::array<std::array<char, 4>, 256> toUtf8{}; // the UTF-8 of each byte's point, then its length
    std::array<std::uint16_t, DirectEnd> fromPoint{};
    std::vector<std::pair<char32_t, std::uint8_t>> fromHighPoint; // sorted by code point
    std::uint16_t loneUndefined = 0; // the one byte it leaves undefined, or 0
};

SinglePage MakePage(const UpperHalf& upper, int index)
{
    SinglePage page;
    page.fromPoint.fill(NoByte);
    page.loneUndefined = LoneUndefined[static_cast<std::size_t>(index)];
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t point = b < 0x80 ? b : upper[b - 0x80];
        page.toPoint[b] = point;
        page.toUtf8[b][3] = static_cast<char>(Str::Utf8::Encode(point, page.toUtf8[b].data()));
        if (point < DirectEnd)
            page.fromPoint[point] = static_cast<std::uint16_t>(b);
        else
            page.fromHighPoint.emplace_back(point, static_cast<std::uint8_t>(b));
    }
    // What other tables show a byte as reads as that byte too, where the
    // page's own table has no byte for it.
    for (const AlsoShown& also : AlsoShownAs) {
        if (also.page != index)
            continue;
        if (also.point < DirectEnd && page.fromPoint[also.point] == NoByte)
            page.fromPoint[also.point] = also.byte;
        else if (also.point >= DirectEnd &&
                 std::none_of(page.fromHighPoint.begin(), page.fromHighPoint.end(),
                              [&](const auto& entry) { return entry.first == also.point; }))
            page.fromHighPoint.emplace_back(also.point, also.byte);
    }
    std::sort(page.fromHighPoint.begin(), page.fromHighPoint.end());
    return page;
}

const SinglePage& Page(Encoding encoding)
{
    static const std::array<SinglePage, 6> pages = {
        MakePage(Windows1251Upper, 0), MakePage(Windows1252Upper, 1), MakePage(Koi8RUpper, 2),
        MakePage(Dos866Upper, 3),      MakePage(MacCyrillicUpper, 4), MakePage(Iso8859_5Upper, 5),
    };
    switch (encoding) {
    case Encoding::Windows1251:
        return pages[0];
    case Encoding::Windows1252:
        return pages[1];
    case Encoding::Koi8R:
        return pages[2];
    case Encoding::Dos866:
        return pages[3];
    case Encoding::MacCyrillic:
        return pages[4];
    case Encoding::Iso8859_5:
    case Encoding::Utf8:
        break;
    }
    return pages[5];
}

std::uint16_t ByteOf(const SinglePage& page, char32_t point)
{
    if (point < DirectEnd)
        return page.fromPoint[point];
    const auto& high = page.fromHighPoint;
    const auto at = std::lower_bound(high.begin(), high.end(), std::make_pair(point, std::uint8_t{0}));
    return at != high.end() && at->first == point ? at->second : NoByte;
}

// The map of the Russian letters that undoing a layer between two
// single-byte pages makes, where every letter is in the shown page and its
// byte is a character of two UTF-8 bytes in the real one; else null.
const Str::detail::LetterMap* LettersOf(const Layer& layer)
{
    constexpr std::size_t Encodings = 7;
    using Maps = std::array<std::array<std::optional<Str::detail::LetterMap>, Encodings>, Encodings>;
    static const Maps maps = [] {
        Maps all;
        for (std::size_t shown = 0; shown < Encodings; ++shown)
            for (std::size_t real = 0; real < Encodings; ++real) {
                const auto shownPage = static_cast<Encoding>(shown), realPage = static_cast<Encoding>(real);
                if (shownPage == Encoding::Utf8 || realPage == Encoding::Utf8)
                    continue;
                Str::detail::LetterMap letters;
                bool usable = true;
                for (std::size_t place = 0; place < 64 && usable; ++place) {
                    const std::uint16_t byte = ByteOf(Page(shownPage), static_cast<char32_t>(0x410 + place));
                    usable = byte != NoByte && Page(realPage).toUtf8[byte][3] == 2;
                    if (usable) {
                        letters.lead[place] = static_cast<unsigned char>(Page(realPage).toUtf8[byte][0]);
                        letters.trail[place] = static_cast<unsigned char>(Page(realPage).toUtf8[byte][1]);
                    }
                }
                if (usable)
                    all[shown][real] = letters;
            }
        return all;
    }();
    const auto& letters = maps[static_cast<std::size_t>(layer.shown)][static_cast<std::size_t>(layer.real)];
    return letters ? &*letters : nullptr;
}

// The byte in the shown page of the character that starts at units[i],
// which i moves past; NoByte for one the page lacks or an invalid sequence.
inline std::uint16_t ShownByte(const SinglePage& shown, const unsigned char* units, std::size_t size, std::size_t& i)
{
    std::size_t used = 0;
    bool valid = false;
    const char32_t point = ReadSequence(units, size, i, used, valid);
    i += used;
    return point == Replacement ? NoByte : ByteOf(shown, point);
}

// The emoticon (U+1F600 to U+1F64F, the faces that chats are full of) that
// the three units at units[i] make with missing put in as their third byte,
// where it was dropped: F0 9F 98 8A (😊) shown through Windows-1251, which
// lacks 0x98, comes as F0 9F 8A. Another place for it may make a character
// too, but hardly one that people write.
char32_t Emoticon(const Units& units, std::size_t i, std::uint16_t missing, std::size_t& taken)
{
    const std::array<std::uint16_t, 4> sequence = {units[i], units[i + 1], missing, units[i + 2]};
    std::size_t read = 0;
    bool valid = false;
    const char32_t point = ReadSequence(sequence.data(), sequence.size(), 0, read, valid);
    if (!valid || point < 0x1F600 || point > 0x1F64F)
        return Replacement;
    taken = 3;
    return point;
}

// The character that the sequence cut short at units[i], after its valid
// prefix of used units, forms with missing put in where it was cut, and in
// taken the units from i on that it takes; Replacement where it forms none,
// or only a control character. Where a lost unit or a question mark stands
// at the cut, missing takes its place, and the rest of the sequence follows
// it. Where nothing stands there, the byte was dropped, and only a sequence
// of two bytes leaves no doubt where, or else an emoticon (see Emoticon).
char32_t Completed(const Units& units, std::size_t i, std::size_t used, std::uint16_t missing, std::size_t& taken)
{
    const std::size_t length = std::size_t(LeadOf(units[i]).length);
    std::size_t next = i + used;
    const bool marked = next < units.size() && (units[next] == LostUnit || units[next] == '?');
    if (!marked && length == 4 && used == 3)
        return Emoticon(units, i, missing, taken);
    if (used >= length || (!marked && length != 2))
        return Replacement;
    next += marked;
    const std::size_t rest = length - used - 1;
    if (next + rest > units.size())
        return Replacement;
    std::array<std::uint16_t, 4> sequence{};
    std::copy(units.begin() + std::ptrdiff_t(i), units.begin() + std::ptrdiff_t(i + used), sequence.begin());
    sequence[used] = missing;
    std::copy(units.begin() + std::ptrdiff_t(next), units.begin() + std::ptrdiff_t(next + rest),
              sequence.begin() + std::ptrdiff_t(used + 1));
    std::size_t read = 0;
    bool valid = false;
    const char32_t point = ReadSequence(sequence.data(), length, 0, read, valid);
    if (!valid || read != length || point < 0xA0)
        return Replacement;
    taken = next + rest - i;
    return point;
}

// What out ends with before its last character: the letters of the word
// that ends there, and the word before it on the same line.
std::u32string WordBefore(const std::u32string& out)
{
    std::size_t from = out.size() - 1;
    for (int words = 0; words < 2 && from > 0 && out[from - 1] != U'\n'; ++words) {
        if (words > 0)
            --from; // the space between
        while (from > 0 && out[from - 1] != U' ' && out[from - 1] != U'\n')
            --from;
    }
    return out.substr(from, out.size() - 1 - from);
}

// The word that starts at units[i], up to a space or a line break.
std::u32string WordAt(const Units& units, std::size_t i)
{
    std::u32string word;
    while (i < units.size() && units[i] != ' ' && units[i] != '\n' && units[i] != LostUnit) {
        std::size_t used = 0;
        bool valid = false;
        word.push_back(ReadSequence(units.data(), units.size(), i, used, valid));
        i += used;
    }
    return word;
}

// Whether the two-byte sequence cut short at units[i] before the space at
// units[i + 1] lost missing, the byte the shown page leaves undefined, and
// the space is one (И and a space, "ЕСЛИ КЛЮЧА"), rather than a no-break
// space that a program turned into that space (letter, Р: "Р абота"): the
// model reads the words around both ways, and the one must read clearly
// better. Where no letter is made so, it did.
bool LostBeforeSpace(const std::u32string& out, const Units& units, std::size_t i, char32_t lost, char32_t letter)
{
    constexpr double Margin = 2.0;
    if (letter == Replacement)
        return true; // the space stands for nothing else
    const std::u32string before = WordBefore(out), after = WordAt(units, i + 2);
    return Score(before + lost + U' ' + after) > Score(before + letter + after) + Margin;
}

// The character that the lead unit at units[i] makes with a no-break space
// (noBreak, the shown page's byte for it) as its second byte; Replacement
// where it makes none.
char32_t WithNoBreak(const Units& units, std::size_t i, std::uint16_t noBreak)
{
    if (noBreak == NoByte)
        return Replacement;
    const std::array<std::uint16_t, 2> joined = {units[i], noBreak};
    std::size_t used = 0;
    bool valid = false;
    const char32_t letter = ReadSequence(joined.data(), joined.size(), 0, used, valid);
    return valid ? letter : Replacement;
}

// Whether a byte leads the two-byte sequences of the Russian letters.
bool IsRussianLead(std::uint16_t unit)
{
    return unit == 0xD0 || unit == 0xD1;
}

} // namespace

std::uint16_t NoBreakSpaceByte(Encoding page)
{
    return page == Encoding::Utf8 ? NoByte : ByteOf(Page(page), 0xA0);
}

std::uint16_t LoneUndefinedByte(Encoding page)
{
    return page == Encoding::Utf8 ? 0 : Page(page).loneUndefined;
}

const Utf8Table& PageUtf8(Encoding page)
{
    return Page(page).toUtf8;
}

void AppendAsUtf8(const Utf8Table& table, std::string_view bytes, std::string& out)
{
    // A block at a time through a buffer on the stack: room for three bytes
    // a byte without filling a string's worth of room first.
    constexpr std::size_t Block = 16 * 1024;
    char buffer[Block * 3];
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    for (std::size_t at = 0; at < bytes.size(); at += Block) {
        const std::string_view block = bytes.substr(at, Block);
        char* to = buffer;
        for (const char c : block) {
            const std::array<char, 4>& utf8 = table[static_cast<unsigned char>(c)];
            // Three bytes copied whatever the length: a fixed copy is faster
            // than a branch on each byte.
            to[0] = utf8[0];
            to[1] = utf8[1];
            to[2] = utf8[2];
            to += utf8[3];
        }
        out.append(buffer, static_cast<std::size_t>(to - buffer));
    }
}

bool UndoLayerDirect(const Layer& layer, std::string_view utf8, std::string& out)
{
    if (layer.shown == Encoding::Utf8)
        return false;
    const SinglePage& shown = Page(layer.shown);
    const SinglePage* real = layer.real == Encoding::Utf8 ? nullptr : &Page(layer.real);
    const Str::detail::LetterMap* letters = LettersOf(layer);
    const std::size_t start = out.size();
    const auto* units = reinterpret_cast<const unsigned char*>(utf8.data());
    // A character gives one byte in a single-byte real encoding, at most 3
    // in UTF-8: as many as it has for ASCII, at most one and a half times as
    // many for the rest, which take 2 bytes or more (the last of a block may
    // run on past it by up to 3).
    constexpr std::size_t Block = 16 * 1024;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t end = std::min(utf8.size(), i + Block);
        const std::size_t filled = out.size();
        out.resize(filled + (real ? (end - i) * 3 / 2 + 6 : end - i + 3));
        char* to = out.data() + filled;
        while (i < end) {
            if (letters != nullptr) {
                // A stretch of ASCII and letters keeps its length.
                const std::size_t took =
                    Str::detail::MapLetters(*letters, units + i, end - i, reinterpret_cast<unsigned char*>(to));
                i += took;
                to += took;
                if (i == end)
                    break;
            }
            if (units[i] < 0x80) {
                // ASCII, the same in every page, eight bytes at a time.
                std::uint64_t word;
                while (i + 8 <= end && (std::memcpy(&word, units + i, 8), (word & 0x8080808080808080u) == 0)) {
                    std::memcpy(to, &word, 8);
                    to += 8;
                    i += 8;
                }
                if (i < end && units[i] < 0x80)
                    *to++ = static_cast<char>(units[i++]);
                continue;
            }
            const std::uint16_t byte = ShownByte(shown, units, utf8.size(), i);
            if (byte == NoByte) {
                out.resize(start);
                return false;
            }
            if (real) {
                const auto& bytes = real->toUtf8[byte];
                to[0] = bytes[0];
                to[1] = bytes[1];
                to[2] = bytes[2];
                to += bytes[3];
            } else {
                *to++ = static_cast<char>(byte);
            }
        }
        out.resize(static_cast<std::size_t>(to - out.data()));
    }
    if (!real && !Str::Utf8::IsValid(std::string_view(out).substr(start))) {
        out.resize(start);
        return false;
    }
    return true;
}

std::optional<std::size_t> UndoLayerDirectSize(const Layer& layer, std::string_view utf8)
{
    if (layer.shown == Encoding::Utf8 || layer.real == Encoding::Utf8)
        return std::nullopt;
    const SinglePage& shown = Page(layer.shown);
    const SinglePage& real = Page(layer.real);
    const Str::detail::LetterMap* letters = LettersOf(layer);
    const auto* units = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t size = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (letters != nullptr) {
            const std::size_t took = Str::detail::MapLetters(*letters, units + i, utf8.size() - i, nullptr);
            i += took;
            size += took;
            if (i == utf8.size())
                break;
        }
        if (units[i] < 0x80) {
            ++i;
            ++size;
            continue;
        }
        const std::uint16_t byte = ShownByte(shown, units, utf8.size(), i);
        if (byte == NoByte)
            return std::nullopt;
        size += static_cast<unsigned char>(real.toUtf8[byte][3]);
    }
    return size;
}

bool Encode(Encoding page, const std::u32string& text, Units& out)
{
    if (page == Encoding::Utf8)
        return false;
    const SinglePage& single = Page(page);
    for (const char32_t point : text) {
        if (point == Replacement) {
            out.push_back(LostUnit);
            continue;
        }
        const std::uint16_t byte = ByteOf(single, point);
        if (byte == NoByte)
            return false;
        out.push_back(byte);
    }
    return true;
}

std::size_t Decode(Encoding page, const Units& units, std::u32string& out, std::size_t maxLost, std::uint16_t missing,
                   std::uint16_t noBreak, DroppedControls dropped, std::size_t* droppedLost)
{
    if (page != Encoding::Utf8) {
        const SinglePage& single = Page(page);
        for (const std::uint16_t unit : units)
            out.push_back(unit == LostUnit ? Replacement : single.toPoint[unit]);
        return 0;
    }
    std::size_t lost = 0;
    for (std::size_t i = 0; i < units.size();) {
        if (units[i] == LostUnit) {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        const bool lead = LeadOf(units[i]).length > 0;
        std::size_t used = 0;
        bool valid = false;
        out.push_back(ReadSequence(units.data(), units.size(), i, used, valid));
        // A sequence cut short where a unit stands for a lost byte, or a
        // sequence of two bytes cut short before the next character, lost the
        // one byte the shown page could not show (see Completed). Before a
        // space it may as well have lost a no-break space, which a program
        // turned into that space (see LostBeforeSpace): the letter the two
        // made is rebuilt then, and the space goes.
        if (!valid && lead && missing != 0) {
            std::size_t taken = 0;
            const char32_t completed = Completed(units, i, used, missing, taken);
            const bool beforeSpace = i + used < units.size() && units[i + used] == ' ';
            const char32_t letter = beforeSpace && used == 1 ? WithNoBreak(units, i, noBreak) : Replacement;
            if (completed != Replacement && (!beforeSpace || LostBeforeSpace(out, units, i, completed, letter))) {
                out.back() = completed;
                i += taken;
                continue;
            }
            if (letter != Replacement) {
                out.back() = letter;
                i += 2;
                continue;
            }
        }
        // A Russian letter whose second byte a program dropped (see
        // DroppedControls), with the mark the program left of it, if any.
        const bool marked = i + used < units.size() &&
                            (units[i + used] == '?' || (units[i + used] == ' ' && !dropped.spacesAreReal));
        if (!valid && dropped.dropped && used == 1 && IsRussianLead(units[i]) && droppedLost != nullptr) {
            ++*droppedLost;
            i += 1 + marked;
            continue;
        }
        i += used;
        if (valid)
            continue;
        // A sequence cut short by a unit lost before is that one lost
        // character, counted where it was lost.
        if (lead && i < units.size() && units[i] == LostUnit) {
            ++i;
            continue;
        }
        // The marks a program left of the bytes it lost, one for each at
        // most (â?? is — with its two last bytes shown as question marks).
        if (lead) {
            const std::size_t length = std::size_t(LeadOf(units[i - used]).length);
            for (std::size_t marks = 0; marks + used < length && i < units.size() &&
                                        (units[i] == '?' || (units[i] == ' ' && !dropped.spacesAreReal));
                 ++marks)
                ++i;
        }
        if (++lost > maxLost)
            return lost;
    }
    return lost;
}

} // namespace Glyphmill::Repair::detail
