// SPDX-License-Identifier: MIT
// UTF-16 text from fuzz input, for the fuzzers of the Qt Core units.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace Fuzz {

// Units that a uniform pick would hardly ever meet.
constexpr std::initializer_list<char16_t> SpecialUnits = {
    u'\r', u'\n', 0x2029, 0xFDD0, 0xFDD1, 0x2028, 0x0085, 0x000B, 0x000C,
    0x001A, 0x0000, 0x0098, 0x00A0, 0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF,
};

// Each pair of bytes (selector, value) gives one unit. Selectors 0 to 6
// pick a range that matters to Windows-1251 and to line breaks; selector 7
// takes the pair as a raw unit of the upper part of the range. A lone last
// byte is ignored.
//
// selector & 7 | unit
// 0, 1         | U+0000..U+00FF: ASCII, control bytes, Latin-1
// 2            | U+0400..U+04FF: Cyrillic
// 3            | U+2000..U+21FF: punctuation, the euro sign, №, ™
// 4            | a high surrogate
// 5            | a low surrogate
// 6            | one of SpecialUnits
// 7            | (selector << 8 | value), raw
inline QString UnitsFrom(const std::uint8_t* data, std::size_t size)
{
    QString text;
    text.reserve(static_cast<qsizetype>(size / 2));
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned selector = data[i];
        const unsigned value = data[i + 1];
        const unsigned wide = value | (selector & 0x30u) << 4; // 10 bits
        unsigned unit = 0;
        switch (selector & 7u) {
        case 0:
        case 1:
            unit = value;
            break;
        case 2:
            unit = 0x0400 | value;
            break;
        case 3:
            unit = 0x2000 | value | (selector & 0x08u) << 5;
            break;
        case 4:
            unit = 0xD800 | wide;
            break;
        case 5:
            unit = 0xDC00 | wide;
            break;
        case 6:
            unit = SpecialUnits.begin()[value % SpecialUnits.size()];
            break;
        default:
            unit = selector << 8 | value;
            break;
        }
        text.append(QChar(static_cast<char16_t>(unit)));
    }
    return text;
}

// Each pair of bytes is one unit, low byte first: every UTF-16 string.
inline QString RawUnitsFrom(const std::uint8_t* data, std::size_t size)
{
    QString text;
    text.reserve(static_cast<qsizetype>(size / 2));
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.append(QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8)));
    return text;
}

// Raw units when bit 0 of the first byte is set, UnitsFrom's otherwise.
inline QString TextFrom(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return QString();
    return (data[0] & 1) != 0 ? RawUnitsFrom(data + 1, size - 1) : UnitsFrom(data + 1, size - 1);
}

// The length of the character at i: 2 for a surrogate pair, else 1.
inline qsizetype CharLength(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
}

} // namespace Fuzz
