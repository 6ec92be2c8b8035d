// SPDX-License-Identifier: MIT
#include "clipboard/TextForms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Glyphmill::Selection;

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
    EXPECT_EQ(IsValidUtf8(c.bytes), c.count == 0);
    EXPECT_EQ(ReplaceInvalidUtf8(text), c.count);
    EXPECT_EQ(text, c.replaced);
    EXPECT_TRUE(IsValidUtf8(text));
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
