// SPDX-License-Identifier: MIT
// What a reader makes of a text's bytes before the caller sees them: which
// forms are UTF-8 as they came, how many bytes of such a form a reader sees
// as U+FFFD and how they are marked, and the one terminating NUL that is no
// part of the text.
#include <gtest/gtest.h>

#include <string>

#include "clipboard/TextForms.h"
#include "conversions/Utf8.h"

namespace {

using namespace Glyphmill::Selection;
using Str::Utf8::IsValid;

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


struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string replaced;  // with U+FFFD for each byte that is not part of a valid sequence
    std::size_t count;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

class InvalidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(InvalidUtf8, EachBadByteBecomesOneReplacementAndTheRestStays)
{
    const Utf8Case& c = GetParam();
    std::string text = c.bytes;
    EXPECT_EQ(IsValid(c.bytes), c.count == 0);
    EXPECT_EQ(ReplaceInvalidUtf8(text), c.count);
    EXPECT_EQ(text, c.replaced);
    EXPECT_TRUE(IsValid(text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidUtf8,
    ::testing::Values(
        Utf8Case{"Valid", "caf\xC3\xA9 \xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80", 0},
        Utf8Case{"Latin1Byte", "caf\xE9!", "caf" + R + "!", 1},
        Utf8Case{"Koi8Word", "\xF0\xD2\xC9", R + R + R, 3},
        Utf8Case{"Overlong", "\xC0\xAF", R + R, 2},
        Utf8Case{"Surrogate", "\xED\xA0\x80", R + R + R, 3},
        Utf8Case{"PastMaximum", "\xF4\x90\x80\x80", R + R + R + R, 4},
        Utf8Case{"CutAtTheEnd", "ok\xD0", "ok" + R, 1},
        Utf8Case{"LoneContinuation", "\x80x", R + "x", 1},
        Utf8Case{"NulIsText", std::string("a\0b", 3), std::string("a\0b", 3), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextForms, Utf8FormsAreThoseTakenAsTheyCame)
{
    for (const char* form : {"UTF8_STRING", "text/plain", "TEXT", "text/plain;charset=utf-8", "text/plain;charset=UTF-8"})
        EXPECT_TRUE(IsUtf8Form(form)) << form;
    for (const char* form : {"STRING", "COMPOUND_TEXT", "text/plain;charset=koi8-r", "image/png"})
        EXPECT_FALSE(IsUtf8Form(form)) << form;
}

} // namespace
