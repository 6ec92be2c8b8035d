// SPDX-License-Identifier: MIT
#include "boundary/TextBoundary.h"

#include "conversions/Cp1251Table.h"
#include "conversions/Utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Glyphmill {
namespace {

// Compile-time tables carry text between Unicode and Windows-1251 both ways, and a third gives the
// UTF-8 of each byte, so converting costs one look-up per character or byte. The recording
// encoders note what each placeholder byte stood for, and the decoders use those records up in the
// same order, so the records must belong to the bytes they are decoded with. The Whole forms keep
// no records and give up at the first character without a byte. The tables are constant, so calls
// share no changing state.
constexpr auto Placeholder = static_cast<unsigned char>(ForeignPlaceholder);

// True when no two bytes share a character: no entry is ASCII, no entry is
// a surrogate and no entry repeats. The map back to bytes below needs it.
constexpr bool IsOneToOne(const std::array<char16_t, 128>& upper)
{
    for (std::size_t i = 0; i < upper.size(); ++i) {
        // An ASCII entry would give one character two bytes, and a surrogate entry would let half
        // of a pair pass as a character of its own.
        if (upper[i] < 0x80 || (upper[i] >= 0xD800 && upper[i] <= 0xDFFF))
            return false;
        for (std::size_t j = i + 1; j < upper.size(); ++j) {
            if (upper[i] == upper[j])
                return false;
        }
    }
    return true;
}

static_assert(IsOneToOne(Cp1251UpperHalf),
              "every Windows-1251 byte needs a character of its own");

constexpr std::array<char16_t, 256> BuildCharOfByte()
{
    std::array<char16_t, 256> charOf{};
    for (std::size_t b = 0; b < 0x80; ++b)
        charOf[b] = static_cast<char16_t>(b);
    for (std::size_t i = 0; i < Cp1251UpperHalf.size(); ++i)
        charOf[0x80 + i] = Cp1251UpperHalf[i];
    return charOf;
}

// Every UTF-16 unit that Windows-1251 lacks maps to the placeholder, so
// encoding needs one look-up per unit and takes its slow path only at a
// placeholder byte (a genuine U+001A, or a character to record).
constexpr std::array<unsigned char, 0x10000> BuildByteOfChar()
{
    std::array<unsigned char, 0x10000> byteOf{};
    // The fill has to come first: the loops after it overwrite just the units that do have a byte.
    for (auto& b : byteOf)
        b = Placeholder;
    for (std::size_t c = 0; c < 0x80; ++c)
        byteOf[c] = static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < Cp1251UpperHalf.size(); ++i)
        byteOf[Cp1251UpperHalf[i]] = static_cast<unsigned char>(0x80 + i);
    return byteOf;
}

constexpr std::array<char16_t, 256> CharOfByte = BuildCharOfByte();
constexpr std::array<unsigned char, 0x10000> ByteOfChar = BuildByteOfChar();

constexpr bool RoundTripsEveryByte()
{
    for (std::size_t b = 0; b < CharOfByte.size(); ++b) {
        // The placeholder passes too: 0x1A gives U+001A, whose ASCII entry is again 0x1A.
        if (ByteOfChar[CharOfByte[b]] != b)
            return false;
    }
    return true;
}

static_assert(RoundTripsEveryByte(), "the two directions must agree on every byte");

// The UTF-8 of each byte's character: its length, then up to three bytes.
constexpr std::array<std::array<char, 4>, 256> BuildUtf8OfByte()
{
    std::array<std::array<char, 4>, 256> utf8{};
    for (std::size_t b = 0; b < 256; ++b)
        utf8[b] = Str::Utf8::LengthAndUtf8(CharOfByte[b]);
    return utf8;
}

constexpr std::array<std::array<char, 4>, 256> Utf8OfByte = BuildUtf8OfByte();

} // namespace

int Cp1251ByteOf(char16_t ch)
{
    const unsigned char b = ByteOfChar[ch];
    // The table holds 0x1A both for U+001A and for every unit without a byte, so the unit itself
    // decides: U+001A gives 26, U+4E00 gives -1.
    return b != Placeholder || ch == ForeignPlaceholder ? b : -1;
}

char16_t Cp1251CharOf(unsigned char byte)
{
    return CharOfByte[byte];
}

std::string EncodeCp1251(QStringView text, ForeignChars* foreign)
{
    if (foreign)
        foreign->chars.clear();
    const char16_t* units = text.utf16();
    const auto count = static_cast<std::size_t>(text.size());
    // One byte per unit is the upper bound, since a surrogate pair shrinks to a single byte; the
    // final resize cuts the surplus.
    std::string bytes(count, '\0');
    std::size_t out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char b = ByteOfChar[units[i]];
        bytes[out++] = static_cast<char>(b);
        if (b != Placeholder)
            continue;
        // A surrogate pair is one character and so one placeholder.
        const std::size_t length = QChar::isHighSurrogate(units[i]) && i + 1 < count
                && QChar::isLowSurrogate(units[i + 1]) ? 2 : 1;
        // Genuine U+001A gets an entry as well, or later records would slip to the wrong
        // placeholder. toString() copies the units, so the records don't depend on the life of
        // text.
        if (foreign) {
            foreign->chars.push_back(units[i] == ForeignPlaceholder
                    ? QString()
                    : QStringView(units + i, static_cast<qsizetype>(length)).toString());
        }
        // Steps over the low half of a pair. The four units of "a", U+1F600, "b" become 61 1A 62
        // with one record of two units.
        i += length - 1;
    }
    bytes.resize(out);
    return bytes;
}

bool EncodeCp1251Whole(QStringView text, char* out)
{
    const char16_t* units = text.utf16();
    const auto count = static_cast<std::size_t>(text.size());
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char b = ByteOfChar[units[i]];
        if (b == Placeholder && units[i] != ForeignPlaceholder)
            return false;
        out[i] = static_cast<char>(b);
    }
    return true;
}

QString DecodeCp1251(std::string_view bytes, const ForeignChars* foreign)
{
    const std::vector<QString> noRecords;
    const std::vector<QString>& records = foreign ? foreign->chars : noRecords;
    // Each byte yields one unit, and a record of two units yields one more; the max keeps an empty
    // record from counting as -1. Three bytes with one such record need four units.
    qsizetype longest = static_cast<qsizetype>(bytes.size());
    for (const QString& record : records)
        longest += std::max<qsizetype>(record.size() - 1, 0);

    QString text(longest, Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* out = begin;
    std::size_t next = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // An empty record is used up too, then falls through to the table, which writes U+001A.
        if (b == Placeholder && next < records.size()) {
            const QString& record = records[next++];
            if (!record.isEmpty()) {
                out = std::copy(record.cbegin(), record.cend(), out);
                continue;
            }
        }
        *out++ = QChar(CharOfByte[b]);
    }
    text.truncate(out - begin);
    return text;
}

std::string EncodeCp1251Utf8(std::string_view utf8, std::vector<std::string_view>& foreign)
{
    foreign.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // A character takes at least one byte of UTF-8, so the result never outgrows the input.
    std::string bytes(n, '\0');
    char* out = bytes.data();
    for (std::size_t i = 0; i < n;) {
        std::size_t length = 1;
        const char32_t c = Str::Utf8::ReadValid(s + i, length);
        // The table ends at U+FFFF, so anything above it must be kept from indexing it.
        const unsigned char b = c < 0x10000 ? ByteOfChar[c] : Placeholder;
        *out++ = static_cast<char>(b);
        // The records are views, so the text behind utf8 must outlive them.
        if (b == Placeholder)
            foreign.push_back(c == ForeignPlaceholder ? std::string_view() : utf8.substr(i, length));
        i += length;
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

std::size_t EncodeCp1251WholeUtf8(std::string_view utf8, char* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    const char* const start = out;
    for (std::size_t i = 0; i < n;) {
        std::size_t length = 1;
        const char32_t c = Str::Utf8::ReadValid(s + i, length);
        const unsigned char b = c < 0x10000 ? ByteOfChar[c] : Placeholder;
        if (b == Placeholder && c != ForeignPlaceholder)
            return std::string_view::npos;
        *out++ = static_cast<char>(b);
        i += length;
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t Utf8SizeOfCp1251(std::string_view bytes)
{
    std::size_t size = 0;
    for (const char c : bytes)
        size += static_cast<std::size_t>(Utf8OfByte[static_cast<unsigned char>(c)][0]);
    return size;
}

char* WriteUtf8OfCp1251(std::string_view bytes, char* to)
{
    for (const char c : bytes) {
        const std::array<char, 4>& u = Utf8OfByte[static_cast<unsigned char>(c)];
        // Copying all three bytes avoids a branch on the length. For "A" the pointer moves by one
        // and the next character overwrites the other two, which after the last character land in
        // the spare room.
        to[0] = u[1];
        to[1] = u[2];
        to[2] = u[3];
        to += u[0];
    }
    return to;
}

void AppendUtf8OfCp1251(std::string_view bytes, const std::vector<std::string_view>& foreign, std::string& out)
{
    // Three bytes per input byte also leave room for the full three-byte write at the last
    // character.
    std::size_t longest = 3 * bytes.size();
    for (const std::string_view record : foreign)
        longest += record.size();
    const std::size_t start = out.size();
    // Growing out may move its buffer, so neither bytes nor the records may be views into it.
    out.resize(start + longest);
    char* to = out.data() + start;
    std::size_t next = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == Placeholder && next < foreign.size() && !foreign[next].empty()) {
            to = std::copy(foreign[next].begin(), foreign[next].end(), to);
            ++next;
            continue;
        }
        // Reached for an empty record or when none are left; counting on past the end is harmless
        // because next is compared with the size before use.
        if (b == Placeholder)
            ++next;
        const std::array<char, 4>& u = Utf8OfByte[b];
        to[0] = u[1];
        to[1] = u[2];
        to[2] = u[3];
        to += u[0];
    }
    // Measured from the start of out, so the text that was there before stays.
    out.resize(static_cast<std::size_t>(to - out.data()));
}

} // namespace Glyphmill
