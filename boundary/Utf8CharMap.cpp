// SPDX-License-Identifier: MIT
#include "boundary/Utf8CharMap.h"

#include <cstring>

#include "boundary/TextBoundary.h"
#include "conversions/Utf8.h"

namespace Glyphmill {

Utf8CharMap::Utf8CharMap(void (*convert)(std::string&))
{
    if (convert == nullptr)
        return;
    std::string all(256, '\0');
    for (std::size_t b = 0; b < 256; ++b)
        all[b] = static_cast<char>(b);
    std::string forward = all;
    convert(forward);
    std::string backward(all.rbegin(), all.rend());
    convert(backward);

    usable_ = forward.size() == 256 && backward.size() == 256;
    for (std::size_t b = 0; usable_ && b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        convert(one);
        usable_ = one.size() == 1 && one[0] == forward[b] && backward[255 - b] == forward[b];
        byteMap_[b] = static_cast<unsigned char>(forward[b]);
    }
    usable_ = usable_ && byteMap_['\n'] == '\n' && byteMap_['\r'] == '\r'
        && byteMap_[static_cast<unsigned char>(ForeignPlaceholder)] == static_cast<unsigned char>(ForeignPlaceholder);
    if (!usable_)
        return;

    for (std::size_t b = 0; b < 256; ++b)
        mappedOfByte_[b] = Str::Utf8::LengthAndUtf8(Cp1251CharOf(byteMap_[b]));
    // A character that Windows-1251 lacks stays as it is; so does U+001A,
    // which the map leaves alone.
    for (char32_t c = 0; c < 0x800; ++c) {
        const int b = Cp1251ByteOf(static_cast<char16_t>(c));
        below800_[c] = b >= 0 ? mappedOfByte_[static_cast<std::size_t>(b)] : Str::Utf8::LengthAndUtf8(c);
    }
    lettersMapped_ = true;
    for (char32_t c = 0; c < 0x80; ++c)
        lettersMapped_ = lettersMapped_ && below800_[c] == Str::Utf8::LengthAndUtf8(c);
    for (std::size_t place = 0; place < 64; ++place) {
        const Utf8Char& mapped = below800_[0x410 + place];
        lettersMapped_ = lettersMapped_ && mapped[0] == 2;
        letters_.lead[place] = static_cast<unsigned char>(mapped[1]);
        letters_.trail[place] = static_cast<unsigned char>(mapped[2]);
    }
}

// No character grows by more than two bytes (U+0000 to a three-byte
// character at worst), and the spare bytes of MappedRoom let each write of a
// mapped character be of three bytes.
char* Utf8CharMap::map(std::string_view utf8, char* to) const
{
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        if (lettersMapped_) {
            // A stretch of ASCII and letters keeps its length.
            const std::size_t took = Str::detail::MapLetters(letters_, s + i, n - i, reinterpret_cast<unsigned char*>(to));
            i += took;
            to += took;
            if (i == n)
                break;
        }
        const unsigned char lead = s[i];
        const Utf8Char* mapped = nullptr;
        std::size_t length = 1;
        if (lead < 0x80) {
            mapped = &below800_[lead];
        } else if (lead < 0xE0) {
            length = 2;
            mapped = &below800_[std::size_t(lead & 0x1F) << 6 | (s[i + 1] & 0x3F)];
        } else if (lead < 0xF0) {
            length = 3;
            const auto c = static_cast<char16_t>((lead & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
            const int b = Cp1251ByteOf(c);
            if (b >= 0)
                mapped = &mappedOfByte_[static_cast<std::size_t>(b)];
        } else {
            length = 4;
        }
        if (mapped != nullptr) {
            std::memcpy(to, mapped->data() + 1, 3);
            to += (*mapped)[0];
        } else {
            std::memcpy(to, s + i, length);
            to += length;
        }
        i += length;
    }
    return to;
}

std::size_t Utf8CharMap::CharBoundary(std::string_view utf8, std::size_t size)
{
    if (size >= utf8.size())
        return utf8.size();
    // Back to the start of the character that the cut would split, or, when
    // that is the first one, on to its end.
    std::size_t end = Str::Utf8::CharStart(utf8, size);
    if (end == 0)
        for (end = 1; end < utf8.size() && Str::Utf8::IsContinuation(static_cast<unsigned char>(utf8[end]));)
            ++end;
    return end;
}

} // namespace Glyphmill
