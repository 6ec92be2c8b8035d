// SPDX-License-Identifier: MIT
// Byte sequences that are not UTF-8 (RFC 3629, section 4), each with the
// U+FFFD that the lenient reader makes of it: one for the maximal valid
// start of every ill-formed sequence. Every check of UTF-8 and every reader
// runs over them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Utf8Faults {

struct Fault {
    const char* name;
    std::string bytes;       // ill-formed from its first byte on
    std::size_t marksRead;   // U+FFFD of the maximal valid starts
};

inline const std::vector<Fault>& All()
{
    static const std::vector<Fault> faults = {
        {"a stray continuation byte", "\x80", 1},
        {"two stray continuation bytes", "\xBF\x80", 2},
        {"an overlong slash, C0", "\xC0\xAF", 2},
        {"an overlong DEL, C1", "\xC1\xBF", 2},
        {"an overlong three-byte form", "\xE0\x80\xAF", 3},
        {"a surrogate", "\xED\xA0\x80", 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 4},
        {"a lead of five bytes' worth, F5", "\xF5\x80\x80\x80", 4},
        {"FF, never in UTF-8", "\xFF", 1},
        {"a two-byte lead before a space", "\xD0 ", 1},
        {"a two-byte lead before another lead", "\xD0\xD0\x9F", 1},
        {"a three-byte sequence cut short by a space", "\xE2\x80 ", 1},
        {"a four-byte sequence cut short by a lead", "\xF0\x9F\x98\xC3\xA9", 1},
    };
    return faults;
}

// Sequences cut short by the end of the text: each is one U+FFFD read.
inline const std::vector<std::string>& CutShortAtTheEnd()
{
    static const std::vector<std::string> cut = {"\xD0", "\xE2\x80", "\xF0\x9F\x98"};
    return cut;
}

} // namespace Utf8Faults
