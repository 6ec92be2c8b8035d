// SPDX-License-Identifier: MIT
#include "repair/FileEncodings.h"

#include "conversions/Utf8.h"
#include "repair/Codecs.h"
#include "repair/Model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <utility>

namespace Glyphmill::Repair {
namespace {

// Names, guesses and decodes the encoding of a file's bytes. The Encodings table drives the name
// lookups and sets the order in which guesses are tried. A guess takes a byte-order mark at its
// word; without one it decodes a sample in each encoding but UTF-8 and keeps the one the model
// scores highest. Decoding drops a matching mark, then takes one of three routes: a byte table for
// the single-byte code pages, DecodeWide for UTF-16 and UTF-32, or a validity check and a plain
// copy for UTF-8. The guess goes through the same tables and DecodeWide, so both read bytes alike.
struct Named {
    FileEncoding encoding;
    const char* name;                   // what --explain says
    std::array<const char*, 6> aliases; // lower case, as iconv and mail spell them
};

// KOI8-R's order first: a Russian text reads the same in KOI8-U.
constexpr std::array<Named, 11> Encodings = {{
    {FileEncoding::Utf8, "UTF-8", {"utf-8", "utf8"}},
    {FileEncoding::Windows1251, "Windows-1251", {"windows-1251", "cp1251", "1251", "x-cp1251"}},
    {FileEncoding::Koi8R, "KOI8-R", {"koi8-r", "koi8r", "koi8"}},
    {FileEncoding::Koi8U, "KOI8-U", {"koi8-u", "koi8u"}},
    {FileEncoding::Dos866, "DOS 866", {"cp866", "ibm866", "866", "dos-866"}},
    {FileEncoding::MacCyrillic, "Mac Cyrillic", {"mac-cyrillic", "maccyrillic", "x-mac-cyrillic"}},
    {FileEncoding::Iso8859_5, "ISO-8859-5", {"iso-8859-5", "iso8859-5", "cyrillic"}},
    {FileEncoding::Utf16LE, "UTF-16LE", {"utf-16le", "utf16le"}},
    {FileEncoding::Utf16BE, "UTF-16BE", {"utf-16be", "utf16be", "utf-16", "utf16", "ucs-2"}},
    {FileEncoding::Utf32LE, "UTF-32LE", {"utf-32le", "utf32le"}},
    {FileEncoding::Utf32BE, "UTF-32BE", {"utf-32be", "utf32be", "utf-32", "utf32", "ucs-4"}},
}};

// Source: RFC 2319, KOI8-U: KOI8-R but for these bytes, Ukrainian letters
// where KOI8-R has box drawing.
constexpr std::array<std::pair<unsigned char, char16_t>, 8> Koi8UFromKoi8R = {{
    {0xA4, 0x0454}, {0xA6, 0x0456}, {0xA7, 0x0457}, {0xAD, 0x0491},
    {0xB4, 0x0404}, {0xB6, 0x0406}, {0xB7, 0x0407}, {0xBD, 0x0490},
}};

// Built once, on the first call, as a copy of KOI8-R's table with eight entries replaced. An entry
// holds the UTF-8 bytes from index 0 and their count at index 3.
const detail::Utf8Table& Koi8U()
{
    static const detail::Utf8Table table = [] {
        detail::Utf8Table koi8u = detail::PageUtf8(Encoding::Koi8R);
        for (const auto& [byte, point] : Koi8UFromKoi8R) {
            std::string utf8;
            Str::Utf8::Append(std::u32string(1, point), utf8);
            // 0xA4 becomes U+0454, which is D1 94 with a count of 2. Only those two bytes are
            // overwritten, so the count has to be set along with them.
            std::copy(utf8.begin(), utf8.end(), koi8u[byte].begin());
            koi8u[byte][3] = static_cast<char>(utf8.size());
        }
        return koi8u;
    }();
    return table;
}

// The table of a single-byte encoding, or nullptr.
const detail::Utf8Table* TableOf(FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Windows1251:
        return &detail::PageUtf8(Encoding::Windows1251);
    case FileEncoding::Koi8R:
        return &detail::PageUtf8(Encoding::Koi8R);
    case FileEncoding::Koi8U:
        return &Koi8U();
    case FileEncoding::Dos866:
        return &detail::PageUtf8(Encoding::Dos866);
    case FileEncoding::MacCyrillic:
        return &detail::PageUtf8(Encoding::MacCyrillic);
    case FileEncoding::Iso8859_5:
        return &detail::PageUtf8(Encoding::Iso8859_5);
    default:
        return nullptr;
    }
}

struct Wide {
    std::size_t unit;  // 2 or 4
    bool little;
};

// Together with TableOf this sorts the encodings into routes. GuessFileEncoding dereferences the
// result unchecked for a row that has no table, so a new row in Encodings needs a case in one of
// the two functions; DecodeFile would otherwise treat it as UTF-8.
std::optional<Wide> WideOf(FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf16LE:
        return Wide{2, true};
    case FileEncoding::Utf16BE:
        return Wide{2, false};
    case FileEncoding::Utf32LE:
        return Wide{4, true};
    case FileEncoding::Utf32BE:
        return Wide{4, false};
    default:
        return std::nullopt;
    }
}

// The byte-order marks, UTF-32's first: FF FE 00 00 begins with UTF-16's.
struct Mark {
    std::string_view bytes;
    FileEncoding encoding;
};
// The UTF-32 marks need their lengths spelled out: a plain literal ends at its first zero byte,
// which would leave FF FE for one and an empty mark, matching every text, for the other.
constexpr std::array<Mark, 5> Marks = {{
    {std::string_view("\xFF\xFE\x00\x00", 4), FileEncoding::Utf32LE},
    {std::string_view("\x00\x00\xFE\xFF", 4), FileEncoding::Utf32BE},
    {"\xEF\xBB\xBF", FileEncoding::Utf8},
    {"\xFF\xFE", FileEncoding::Utf16LE},
    {"\xFE\xFF", FileEncoding::Utf16BE},
}};

std::optional<FileEncoding> MarkOf(std::string_view bytes)
{
    // The first match wins. A text shorter than a mark gives a shorter substr and just fails to
    // match, so empty input has no mark.
    for (const Mark& mark : Marks)
        if (bytes.substr(0, mark.bytes.size()) == mark.bytes)
            return mark.encoding;
    return std::nullopt;
}

// Zero unless the mark names this very encoding: EF BB BF at the start of bytes decoded as
// Windows-1251 stays and is decoded as three characters.
std::size_t MarkSize(std::string_view bytes, FileEncoding encoding)
{
    const std::optional<FileEncoding> mark = MarkOf(bytes);
    if (!mark || *mark != encoding)
        return 0;
    for (const Mark& m : Marks)
        if (m.encoding == encoding)
            return m.bytes.size();
    return 0;
}

std::optional<std::string> DecodeWide(std::string_view bytes, Wide wide, std::size_t* bad)
{
    const auto fail = [&](std::size_t at) {
        if (bad)
            *bad = at;
        return std::nullopt;
    };
    // Checked before any unit is read, since unitAt reads a whole unit without testing the end.
    // Seven bytes of UTF-16 fail at offset 6, seven of UTF-32 at offset 4.
    if (bytes.size() % wide.unit != 0)
        return fail(bytes.size() - bytes.size() % wide.unit);
    const auto unitAt = [&](std::size_t at) {
        char32_t value = 0;
        for (std::size_t i = 0; i < wide.unit; ++i) {
            // Takes the most significant byte first in either order: the little-endian bytes 1F 04
            // are read as 04, then 1F, giving U+041F.
            const auto byte = static_cast<unsigned char>(bytes[at + (wide.little ? wide.unit - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    };
    std::u32string points;
    points.reserve(bytes.size() / wide.unit);
    for (std::size_t at = 0; at < bytes.size(); at += wide.unit) {
        char32_t c = unitAt(at);
        if (wide.unit == 2 && c >= 0xD800 && c < 0xDC00 && at + 2 < bytes.size()) {
            const char32_t low = unitAt(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The offset moves on only for
                // a full pair, so a failure below still reports the unit's own start.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // A surrogate still here had no partner, or stood in UTF-32, where pairs are not joined.
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
            return fail(at);
        points.push_back(c);
    }
    std::string out;
    Str::Utf8::Append(points, out);
    return out;
}

// The guess reads this much of a text from its start.
constexpr std::size_t SampleSize = 64 * 1024;

// Where a sample cut at SampleSize ends: the whole of the wide units.
std::string_view Sample(std::string_view bytes)
{
    // A shorter text comes back whole. The limit is a multiple of four, so the cut never splits a
    // unit, though it may split a surrogate pair.
    return bytes.substr(0, SampleSize);
}

} // namespace

const char* FileEncodingName(FileEncoding encoding)
{
    for (const Named& named : Encodings)
        if (named.encoding == encoding)
            return named.name;
    // Each enumerator has a row, so this is reached only by a value outside the enum or by a new
    // one added without a row.
    return "?";
}

std::optional<FileEncoding> FileEncodingNamed(std::string_view name)
{
    std::string lower(name);
    // tolower is undefined for negative values other than EOF, hence the cast for bytes from 0x80
    // up.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& named : Encodings)
        for (const char* alias : named.aliases)
            if (alias && lower == alias)
                return named.encoding;
    return std::nullopt;
}

bool LooksWide(std::string_view bytes)
{
    // A UTF-16 or UTF-32 text of Russian or of ASCII has a zero or an 0x04
    // in (nearly) every unit's high byte; UTF-8 text has few of either.
    const std::string_view sample = Sample(bytes);
    // Counted by offset modulo 4, then folded into even and odd offsets: big-endian high bytes
    // fall on even ones, little-endian on odd. In UTF-32LE the letter 1F 04 00 00 fills both odd
    // places.
    std::array<std::size_t, 4> high{};
    for (std::size_t i = 0; i < sample.size(); ++i)
        if (sample[i] == '\0' || sample[i] == '\x04')
            ++high[i % 4];
    // The bytes of each parity that are high bytes, of a sample of whole
    // four-byte units: nine in ten of one parity or more.
    const std::size_t perParity = sample.size() / 4 * 2;
    const std::size_t even = high[0] + high[2];
    const std::size_t odd = high[1] + high[3];
    // Six Russian letters in UTF-16BE are 12 bytes: perParity is 6, even is 6, and 60 >= 54
    // passes. Under four bytes perParity is 0 and the answer is false.
    return perParity > 0 && std::max(even, odd) * 10 >= perParity * 9;
}

FileEncoding GuessFileEncoding(std::string_view bytes)
{
    if (const std::optional<FileEncoding> mark = MarkOf(bytes))
        return *mark;
    std::string_view sample = Sample(bytes);
    // DecodeWide refuses a partial unit, so a short file's odd tail would rule out the wide
    // encodings. With fewer than four bytes the sample is empty, every score ties at zero and the
    // answer is Windows-1251.
    sample = sample.substr(0, sample.size() - sample.size() % 4);
    FileEncoding best = FileEncoding::Windows1251;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (const Named& named : Encodings) {
        // UTF-8 is returned only for a mark. Unmarked UTF-8 gets some other encoding as its
        // answer, so a caller has to rule it out first.
        if (named.encoding == FileEncoding::Utf8)
            continue;
        std::optional<std::string> text;
        if (const detail::Utf8Table* table = TableOf(named.encoding)) {
            text.emplace();
            detail::AppendAsUtf8(*table, sample, *text);
        } else {
            // The sample may end inside a surrogate pair.
            text = DecodeWide(sample, *WideOf(named.encoding), nullptr);
            if (!text && sample.size() >= 4)
                text = DecodeWide(sample.substr(0, sample.size() - 4), *WideOf(named.encoding), nullptr);
        }
        if (!text)
            continue;
        std::u32string points;
        Str::Utf8::Read(*text, points);
        // Scored for each byte: a wide text has fewer characters to cost.
        const double score = detail::Score(points) / static_cast<double>(sample.size() + 1);
        // Scores are costs negated, so the best is the nearest to zero. The strict comparison
        // leaves a tie with the earlier row, so KOI8-U wins over KOI8-R only when its own letters
        // improve the score.
        if (score > bestScore) {
            bestScore = score;
            best = named.encoding;
        }
    }
    return best;
}

// The table route always returns a text and leaves bad alone; bad is written only when nothing is
// returned.
std::optional<std::string> DecodeFile(std::string_view bytes, FileEncoding encoding, std::size_t* bad)
{
    bytes.remove_prefix(MarkSize(bytes, encoding));
    if (const detail::Utf8Table* table = TableOf(encoding)) {
        std::string out;
        detail::AppendAsUtf8(*table, bytes, out);
        return out;
    }
    if (const std::optional<Wide> wide = WideOf(encoding))
        return DecodeWide(bytes, *wide, bad);
    // Neither a table nor a wide form leaves UTF-8, which is checked but needs no conversion.
    if (!Str::Utf8::IsValid(bytes)) {
        if (bad)
            *bad = 0;
        return std::nullopt;
    }
    return std::string(bytes);
}

} // namespace Glyphmill::Repair
