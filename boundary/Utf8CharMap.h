// SPDX-License-Identifier: MIT
// A pass that maps every byte on its own (the code pages) applied to UTF-8
// text character by character, with no lines, no Unicode text of the whole
// and no byte strings: what the command-line tool does to a big file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "conversions/Utf8Letters.h"

namespace Glyphmill {

class Utf8CharMap {
public:
    // The map of convert, found by running it over every byte; none (not
    // usable) for a null convert.
    explicit Utf8CharMap(void (*convert)(std::string&));

    // Whether convert maps each byte alone, whatever its neighbours and its
    // place, and leaves LF, CR and the placeholder byte as they are. Then
    // map() gives exactly what PassUtf8 gives with convert applied to
    // every line: the same characters recoded, every break and every
    // character outside Windows-1251 as it was.
    bool usable() const { return usable_; }

    // Writes the mapped form of valid UTF-8 that ends at a character's end
    // to `to`, which has room for MappedRoom(utf8.size()) bytes; returns the
    // end of what it wrote.
    char* map(std::string_view utf8, char* to) const;
    static constexpr std::size_t MappedRoom(std::size_t size) { return 3 * size + 4; }

    // The end of the last whole character within the first size bytes, or
    // of the first character when it is longer than size: never 0 for a
    // text that is not empty.
    static std::size_t CharBoundary(std::string_view utf8, std::size_t size);

private:
    using Utf8Char = std::array<char, 4>; // its length, then up to three bytes

    std::array<unsigned char, 256> byteMap_{};
    std::array<Utf8Char, 256> mappedOfByte_{};  // the UTF-8 of the character of each byte's map
    std::array<Utf8Char, 0x800> below800_{};    // the mapped UTF-8 of U+0000..U+07FF
    Str::detail::LetterMap letters_{};          // below800_ for А..я, where ASCII stays
    bool lettersMapped_ = false;                // and every letter keeps two bytes
    bool usable_ = false;
};

} // namespace Glyphmill
