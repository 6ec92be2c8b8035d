// SPDX-License-Identifier: MIT
// What a reader makes of a text's bytes before the caller sees them: how
// many bytes of a UTF-8 form a reader of it sees as U+FFFD, and the one
// terminating NUL that is no part of the text.
#include <gtest/gtest.h>

#include <string>

#include "clipboard/TextForms.h"

namespace {

using Glyphmill::Selection::DropTerminator;
using Glyphmill::Selection::InvalidUtf8Bytes;

struct InvalidCase {
    const char* name;
    std::string bytes;
    std::size_t invalid;
};

// Each ill-formed byte counts once; a lead byte cut short counts with the
// continuation bytes it had, and the byte that cut it is read afresh.
const InvalidCase InvalidCases[] = {
    {"ASCII and Cyrillic", "caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8", 0},
    {"Latin-1 byte", "caf\xe9 au lait", 1},
    {"Windows-1251 word", "\xcf\xf0\xe8\xe2\xe5\xf2", 6},
    {"lone continuation", "a\x80" "b", 1},
    {"lead cut by ASCII", "\xe2\x82" "A", 2},
    {"lead cut at the end", "ok\xf0\x9f\x98", 3},
    {"overlong slash", "\xc0\xaf", 2},
    {"overlong three bytes", "\xe0\x80\xaf", 3},
    {"surrogate", "\xed\xa0\x80", 3},
    {"above U+10FFFF", "\xf4\x90\x80\x80", 4},
    {"four bytes well formed", "\xf0\x9f\x98\x80", 0},
    {"byte F5", "\xf5", 1},
    {"empty", "", 0},
};

TEST(InvalidUtf8Bytes, CountsEachBytePastReading)
{
    for (const InvalidCase& c : InvalidCases)
        EXPECT_EQ(InvalidUtf8Bytes(c.bytes), c.invalid) << c.name;
}

TEST(DropTerminator, DropsOneNulAtTheEndOnly)
{
    const struct {
        std::string text, expected;
    } cases[] = {
        {std::string("text\0", 5), "text"},
        {std::string("text\0\0", 6), std::string("text\0", 5)},
        {std::string("te\0xt", 5), std::string("te\0xt", 5)},
        {std::string("\0", 1), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        DropTerminator(text);
        EXPECT_EQ(text, c.expected) << testing::PrintToString(c.text);
    }
}

} // namespace
