// SPDX-License-Identifier: MIT
// Whole files in the encodings that Russian text is saved in: the Cyrillic
// code pages (KOI8-U among them) and UTF-16 and UTF-32, with or without a byte-order mark,
// told apart by the model of Russian text and decoded to UTF-8.
#pragma once

#include "repair/Repair.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Glyphmill::Repair {

enum class FileEncoding {
    Utf8,
    Windows1251,
    Koi8R,
    Koi8U,
    Dos866,
    MacCyrillic,
    Iso8859_5,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
};

// "UTF-8", "Windows-1251", ..., "UTF-16LE", "UTF-32BE".
const char* FileEncodingName(FileEncoding encoding);
// The encoding a name says, as iconv and mail spell them (case aside:
// "cp1251", "koi8-r", "ibm866", "utf-16", ...), or nothing. "UTF-16" and
// "UTF-32" with no order are big-endian unless a byte-order mark says
// otherwise.
std::optional<FileEncoding> FileEncodingNamed(std::string_view name);

// Whether bytes that are valid UTF-8 are all the same UTF-16 or UTF-32
// text (the letters of Russian text are U+04xx, whose bytes are UTF-8's
// control characters): told from a sample, in a moment whatever the size.
bool LooksWide(std::string_view bytes);

// The encoding the bytes read best in: the one a byte-order mark names,
// else the one whose text of a bounded sample the model finds most
// Russian-looking, for each byte.
FileEncoding GuessFileEncoding(std::string_view bytes);

// The bytes decoded to UTF-8 (a byte-order mark dropped), or, where they
// are no text in that encoding (a UTF-16 text of an odd length, a lone
// surrogate), nothing, with the offset of the first bad unit in bad.
std::optional<std::string> DecodeFile(std::string_view bytes, FileEncoding encoding, std::size_t* bad = nullptr);

} // namespace Glyphmill::Repair
