// SPDX-License-Identifier: MIT
// The boundary between the field's Unicode text and Windows-1251 bytes.
//
// Input: read twice. As text (fuzz/FuzzText.h: bit 0 of the first byte
// chooses raw UTF-16 units or units drawn from the ranges that matter; bits
// 1..2 choose a code-page pass), and as a byte string, whole.
//
// Oracle: Unicode -> bytes -> Unicode gives back the same text for any UTF-16
// string, lone surrogates, U+0000, U+0098, U+001A and pairs included: each
// character becomes its one Windows-1251 byte, or one placeholder byte with
// the character recorded (an empty record for a genuine U+001A). After a
// code-page pass, which keeps every byte's place, each character outside
// Windows-1251 comes back where it was and every other one is recoded. Any
// byte string survives bytes -> Unicode -> bytes, one character per byte.
#include "conversions/CodePages.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzText.h"
#include "boundary/TextBoundary.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using Glyphmill::Cp1251ByteOf;
using Glyphmill::Cp1251CharOf;
using Glyphmill::DecodeCp1251;
using Glyphmill::EncodeCp1251;
using Glyphmill::ForeignChars;
using Glyphmill::ForeignPlaceholder;
using Fuzz::CharLength;

void (*const Passes[])(std::string&) = {Str::WinToKoi, Str::KoiToWin, Str::WinToDos,
                                        Str::DosToWin};

std::size_t Placeholders(const std::string& bytes)
{
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), ForeignPlaceholder));
}

void CheckTextRoundTrip(const QString& text, void (*pass)(std::string&))
{
    ForeignChars foreign{{QStringLiteral("stale")}};
    const std::string bytes = EncodeCp1251(text, &foreign);
    Fuzz::Check(EncodeCp1251(text, nullptr) == bytes, "encoding without a record");
    Fuzz::Check(foreign.chars.size() == Placeholders(bytes), "one record per placeholder");

    // Character by character against the table.
    std::size_t at = 0;
    std::size_t record = 0;
    for (qsizetype i = 0; i < text.size(); i += CharLength(text, i), ++at) {
        Fuzz::Check(at < bytes.size(), "a byte for every character", at);
        const QStringView ch = QStringView(text).mid(i, CharLength(text, i));
        const int byte = ch.size() == 1 ? Cp1251ByteOf(ch[0].unicode()) : -1;
        if (byte >= 0 && byte != ForeignPlaceholder) {
            Fuzz::Check(static_cast<unsigned char>(bytes[at]) == byte, "the character's byte", at);
            Fuzz::Check(Cp1251CharOf(static_cast<unsigned char>(byte)) == ch[0].unicode(),
                        "the byte's character", at);
            continue;
        }
        Fuzz::Check(bytes[at] == ForeignPlaceholder, "a placeholder byte", at);
        Fuzz::Check(record < foreign.chars.size(), "a record for the placeholder", at);
        const QString& recorded = foreign.chars[record++];
        Fuzz::Check(byte == ForeignPlaceholder ? recorded.isEmpty() : recorded == ch,
                    "the recorded character", at);
    }
    Fuzz::Check(at == bytes.size(), "one byte per character", at);
    Fuzz::Check(DecodeCp1251(bytes, &foreign) == text, "Unicode -> bytes -> Unicode");

    std::string recoded = bytes;
    pass(recoded);
    QString expected;
    std::size_t k = 0;
    for (qsizetype i = 0; i < text.size(); i += CharLength(text, i), ++k) {
        if (bytes[k] == ForeignPlaceholder)
            expected += QStringView(text).mid(i, CharLength(text, i));
        else
            expected += QChar(Cp1251CharOf(static_cast<unsigned char>(recoded[k])));
    }
    Fuzz::Check(DecodeCp1251(recoded, &foreign) == expected,
                "foreign characters in place after a code-page pass");
}

void CheckBytesRoundTrip(const std::string& bytes)
{
    const QString text = DecodeCp1251(bytes);
    Fuzz::Check(static_cast<std::size_t>(text.size()) == bytes.size(), "one character per byte");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        Fuzz::Check(text[static_cast<qsizetype>(i)].unicode()
                        == Cp1251CharOf(static_cast<unsigned char>(bytes[i])),
                    "the byte's character", i);
    ForeignChars foreign;
    Fuzz::Check(EncodeCp1251(text, &foreign) == bytes, "bytes -> Unicode -> bytes");
    Fuzz::Check(foreign.chars.size() == Placeholders(bytes), "one record per U+001A");
    Fuzz::Check(std::all_of(foreign.chars.begin(), foreign.chars.end(),
                            [](const QString& c) { return c.isEmpty(); }),
                "a U+001A is recorded as itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pass = Passes[size > 0 ? data[0] >> 1 & 3 : 0];
    CheckTextRoundTrip(Fuzz::TextFrom(data, size), pass);
    CheckBytesRoundTrip(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
