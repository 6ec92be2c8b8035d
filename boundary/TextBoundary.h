// SPDX-License-Identifier: MIT
// The boundary between the field's Unicode text and the Windows-1251 bytes
// that the conversions work on.
//
// Every byte 0x00..0xFF has exactly one Unicode character (0x98 is U+0098),
// so any byte a conversion produces shows in the field and comes back.
// Characters that Windows-1251 lacks (and lone UTF-16 surrogates) are never
// replaced: each becomes one placeholder byte that no conversion changes,
// and is put back in its place when the line returns to the field.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

namespace Glyphmill {

// SUB: below 0x20, not a space and not a Russian letter, so the code-page
// maps, the transliteration and the cipher all pass it unchanged.
constexpr char ForeignPlaceholder = '\x1A';

// What a line's placeholder bytes stood for, in order of appearance: a
// character outside Windows-1251 (one code point, or one lone surrogate),
// or an empty string for a genuine U+001A.
struct ForeignChars {
    std::vector<QString> chars;
};

// Windows-1251 byte of a character, or -1 when Windows-1251 lacks it.
int Cp1251ByteOf(char16_t ch);
// The character of a Windows-1251 byte.
char16_t Cp1251CharOf(unsigned char byte);

// Encodes text; each character outside Windows-1251 becomes ForeignPlaceholder
// and is recorded in *foreign (which is cleared first), and each U+001A
// becomes the same byte with an empty entry. *foreign stays empty when the
// result holds no placeholder byte. With a null foreign nothing is recorded.
std::string EncodeCp1251(QStringView text, ForeignChars* foreign);
// Writes the Windows-1251 bytes of text to out, which has room for
// text.size() bytes, and returns true when Windows-1251 has every character
// of text (U+001A included); returns false, with out written in part, at
// the first character it lacks.
bool EncodeCp1251Whole(QStringView text, char* out);
// Decodes bytes; the k-th placeholder byte becomes the k-th recorded entry
// of *foreign while there is one (U+001A for an empty entry), and U+001A
// after that or without a record; records beyond the last placeholder are
// left unused. DecodeCp1251(EncodeCp1251(text, &f), &f) == text for every
// text, and EncodeCp1251(DecodeCp1251(bytes), ...) == bytes for every bytes.
QString DecodeCp1251(std::string_view bytes, const ForeignChars* foreign = nullptr);

// The same boundary for text that stays UTF-8, for the command-line tool:
// valid UTF-8 in and out, and the same bytes and characters as the UTF-16
// forms. Encodes; each character outside Windows-1251 becomes the
// placeholder, recorded as its UTF-8 bytes (a view into utf8), and each
// U+001A the same byte with an empty record.
std::string EncodeCp1251Utf8(std::string_view utf8, std::vector<std::string_view>& foreign);
// The size of the UTF-8 of bytes, with no placeholder records.
std::size_t Utf8SizeOfCp1251(std::string_view bytes);
// Writes the UTF-8 of bytes, with no placeholder records, to `to`, which has
// room for Utf8SizeOfCp1251(bytes) + 2 bytes (three are written at a time);
// returns the end of what it wrote.
char* WriteUtf8OfCp1251(std::string_view bytes, char* to);
// Writes the Windows-1251 bytes of valid UTF-8 to out, which has room for
// utf8.size() bytes, and returns how many it wrote; npos, with out written
// in part, at the first character that Windows-1251 lacks.
std::size_t EncodeCp1251WholeUtf8(std::string_view utf8, char* out);
// Appends the UTF-8 of bytes to out; the k-th placeholder byte becomes the
// k-th record while there is one (U+001A for an empty one).
void AppendUtf8OfCp1251(std::string_view bytes, const std::vector<std::string_view>& foreign, std::string& out);

} // namespace Glyphmill
