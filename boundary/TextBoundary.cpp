#include "boundary/TextBoundary.h"

#include "boundary/Cp1251Table.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Glyphmill {
namespace {

constexpr auto Placeholder = static_cast<unsigned char>(ForeignPlaceholder);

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
        if (ByteOfChar[CharOfByte[b]] != b)
            return false;
    }
    return true;
}

static_assert(RoundTripsEveryByte(), "the two directions must agree on every byte");

} // namespace

int Cp1251ByteOf(char16_t ch)
{
    const unsigned char b = ByteOfChar[ch];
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
        if (foreign) {
            foreign->chars.push_back(units[i] == ForeignPlaceholder
                    ? QString()
                    : QStringView(units + i, static_cast<qsizetype>(length)).toString());
        }
        i += length - 1;
    }
    bytes.resize(out);
    return bytes;
}

QString DecodeCp1251(std::string_view bytes, const ForeignChars* foreign)
{
    const std::vector<QString> noRecords;
    const std::vector<QString>& records = foreign ? foreign->chars : noRecords;
    qsizetype longest = static_cast<qsizetype>(bytes.size());
    for (const QString& record : records)
        longest += std::max<qsizetype>(record.size() - 1, 0);

    QString text(longest, Qt::Uninitialized);
    QChar* const begin = text.data();
    QChar* out = begin;
    std::size_t next = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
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

} // namespace Glyphmill
