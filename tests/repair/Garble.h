// SPDX-License-Identifier: MIT
// Garbles text the way it happens to people, for the repair engine's tests
// and its accuracy benchmark: the text's bytes in one encoding shown as
// another. The byte tables are read from the C library's iconv, apart from
// the engine's own; a byte iconv leaves undefined is the code point of the
// same number.
#pragma once

#include "repair/Repair.h"

#include <iconv.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace RepairTest {

using Glyphmill::Repair::Chain;
using Glyphmill::Repair::Encoding;
using Glyphmill::Repair::Layer;

// The garblings the engine must undo, each as the chain that undoes it.
inline const std::vector<Chain>& Garblings()
{
    using E = Encoding;
    static const std::vector<Chain> chains = {
        {{E::Windows1251, E::Utf8}},
        {{E::Windows1252, E::Utf8}},
        {{E::Koi8R, E::Utf8}},
        {{E::Dos866, E::Utf8}},
        {{E::Windows1251, E::Utf8}, {E::Windows1251, E::Utf8}},
        {{E::Windows1252, E::Windows1251}},
        {{E::Koi8R, E::Windows1251}},
        {{E::Dos866, E::Windows1251}},
        {{E::MacCyrillic, E::Windows1251}},
        {{E::Windows1251, E::Koi8R}},
        {{E::Windows1251, E::Dos866}},
        {{E::Windows1251, E::Iso8859_5}},
    };
    return chains;
}

inline std::u32string Points(const std::string& utf8)
{
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

inline std::string Utf8(char32_t point)
{
    std::string out;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    return out;
}

// The code point of each byte that iconv defines in a single-byte encoding
// (its iconv name); nothing for the others.
inline std::array<std::optional<char32_t>, 256> IconvTable(const char* name)
{
    std::array<std::optional<char32_t>, 256> table;
    const iconv_t cd = iconv_open("UTF-32LE", name);
    for (unsigned b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* from = &in;
        char* to = reinterpret_cast<char*>(out);
        std::size_t left = 1, room = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && room == 0)
            table[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16);
    }
    iconv_close(cd);
    return table;
}

// The code point of each byte of a single-byte encoding, from iconv.
inline const std::array<char32_t, 256>& Table(Encoding encoding)
{
    static std::map<Encoding, std::array<char32_t, 256>> tables;
    auto [at, added] = tables.try_emplace(encoding);
    if (!added)
        return at->second;
    static const std::map<Encoding, const char*> names = {
        {Encoding::Windows1251, "CP1251"}, {Encoding::Windows1252, "CP1252"},
        {Encoding::Koi8R, "KOI8-R"},       {Encoding::Dos866, "CP866"},
        {Encoding::MacCyrillic, "MAC-CYRILLIC"}, {Encoding::Iso8859_5, "ISO-8859-5"},
    };
    const auto defined = IconvTable(names.at(encoding));
    for (unsigned b = 0; b < 256; ++b)
        at->second[b] = defined[b].value_or(b);
    return at->second;
}

// The text's bytes in encoding; nothing when a character is not in it.
inline std::optional<std::string> EncodeAs(const std::string& utf8, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return utf8;
    const auto& table = Table(encoding);
    std::string bytes;
    for (const char32_t point : Points(utf8)) {
        std::size_t b = 0;
        while (b < 256 && table[b] != point)
            ++b;
        if (b == 256)
            return std::nullopt;
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// Bytes read as a single-byte encoding, as UTF-8.
inline std::string ShowAs(const std::string& bytes, Encoding encoding)
{
    std::string out;
    for (const char byte : bytes)
        out += Utf8(Table(encoding)[static_cast<unsigned char>(byte)]);
    return out;
}

// The text garbled so that chain undoes it; nothing when the text's
// characters are not all in an encoding on the way.
inline std::optional<std::string> Garble(const std::string& utf8, const Chain& chain)
{
    std::optional<std::string> text = utf8;
    for (auto layer = chain.rbegin(); text && layer != chain.rend(); ++layer) {
        text = EncodeAs(*text, layer->real);
        if (text)
            text = ShowAs(*text, layer->shown);
    }
    return text;
}

inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The length band of a text by its characters: 0 for 10-29, 1 for 30-79, 2 for 80-200.
inline int Band(const std::string& utf8)
{
    const std::size_t n = Points(utf8).size();
    return n < 30 ? 0 : n < 80 ? 1 : 2;
}

} // namespace RepairTest
