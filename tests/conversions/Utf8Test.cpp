// SPDX-License-Identifier: MIT
// The UTF-8 check names the offset of the first bad byte wherever it stands,
// on every path: inside the runs that the vector path checks 32 bytes at a
// time, at their edges, and where the exact reading takes over. The lenient
// reader marks each fault as Unicode recommends, and the encoder writes what
// the reader reads back.
#include "conversions/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/Utf8Faults.h"

namespace {

using namespace Str::Utf8;

// Offsets where a character starts.
std::vector<std::size_t> Starts(const std::string& text)
{
    // The end of the text counts as a start too, so that a fault is also tried after the last
    // character: for "aЖ" the result is 0, 1, 3.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

const std::vector<std::string> Texts = {
    "Съешь же этих мягких французских булок, да выпей чаю. Съешь же этих булок!",
    "Plain ASCII text, long enough for several blocks of 32 bytes each, and more.",
    "Мир — «world» № 5, 😀 and ÿ; Ёж\r\nещё строка",
};

// The first invalid offset as the character-at-a-time reading finds it.
std::optional<std::size_t> FirstInvalidBySequences(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        // A length of 0 means that no valid sequence starts here. It has to return at once, since
        // adding it would leave i where it is for good.
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::nullopt;
}

class CheckPaths : public testing::TestWithParam<CheckPath> {};

TEST_P(CheckPaths, FindEveryFaultWhereverItStands)
{
    // The path is forced by the parameter, so one that the processor lacks must be skipped before
    // the first call.
    if (!CheckPathAvailable(GetParam()))
        GTEST_SKIP() << "this processor lacks the path";
    for (const std::string& text : Texts) {
        // The untouched text must pass first, or an offset found below could come from the text
        // and not from the inserted fault.
        ASSERT_EQ(FirstInvalid(text, GetParam()), std::nullopt) << text;
        for (const std::size_t at : Starts(text))
            for (const Utf8Faults::Fault& fault : Utf8Faults::All()) {
                // Inserting at a character's start keeps both halves well formed, so the first bad
                // byte is exactly at. In the ASCII text each offset is a start, which puts the
                // fault on every place of a 32-byte block.
                const std::string bad = text.substr(0, at) + fault.bytes + text.substr(at);
                ASSERT_EQ(FirstInvalid(bad, GetParam()), at) << fault.name << " in " << text << " at " << at;
            }
        for (const std::string& cut : Utf8Faults::CutShortAtTheEnd())
            ASSERT_EQ(FirstInvalid(text + cut, GetParam()), text.size()) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, CheckPaths, testing::ValuesIn(AllCheckPaths),
                         [](const testing::TestParamInfo<CheckPath>& info) {
                             // Test names must be unique within the suite, so a further path needs
                             // a name of its own here.
                             return info.param == CheckPath::Scalar ? "Scalar" : "Avx2";
                         });

TEST(Utf8Checks, EveryCheckAgreesOnEveryFault)
{
    for (const std::string& text : Texts)
        for (const Utf8Faults::Fault& fault : Utf8Faults::All()) {
            // Byte 7 need not start a character: in the first text it splits ш, which takes bytes
            // 6 and 7. So the readings are compared with each other and not with a fixed offset.
            const std::string bad = text.substr(0, 7) + fault.bytes + text.substr(7);
            const std::optional<std::size_t> first = FirstInvalid(bad);
            EXPECT_EQ(FirstInvalidBySequences(bad), first) << fault.name;
            EXPECT_FALSE(IsValid(bad)) << fault.name;
            std::u32string points;
            EXPECT_GT(Read(bad, points), 0u) << fault.name;
        }
}

TEST(Utf8Read, MarksEachFaultOnceForItsValidStart)
{
    for (const Utf8Faults::Fault& fault : Utf8Faults::All()) {
        std::u32string points;
        // The letters on both sides show that the reader neither swallows a valid neighbour nor
        // loses its place after the fault.
        const std::size_t marks = Read("a" + fault.bytes + "b", points);
        EXPECT_EQ(marks, fault.marksRead) << fault.name;
        EXPECT_EQ(std::count(points.begin(), points.end(), Replacement), std::ptrdiff_t(fault.marksRead))
            << fault.name;
        EXPECT_EQ(points.front(), U'a') << fault.name;
        EXPECT_EQ(points.back(), U'b') << fault.name;
    }
    // A sequence cut by the end gets a single mark, however many of its bytes were there.
    for (const std::string& cut : Utf8Faults::CutShortAtTheEnd()) {
        std::u32string points;
        EXPECT_EQ(Read("a" + cut, points), 1u);
        EXPECT_EQ(points, (std::u32string{U'a', Replacement}));
    }
}

TEST(Utf8Encode, WritesWhatTheReaderReadsBackAtEveryLengthsEdge)
{
    struct Case {
        char32_t point;
        std::string utf8;
    };
    // The last and first code points of neighbouring lengths, such as U+07FF in two bytes and
    // U+0800 in three, the two neighbours of the surrogates, and the highest code point.
    const std::vector<Case> cases = {
        {0x0000, std::string(1, '\0')}, {0x007F, "\x7F"},      {0x0080, "\xC2\x80"},
        {0x0416, "Ж"},                  {0x07FF, "\xDF\xBF"},  {0x0800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},       {0xE000, "\xEE\x80\x80"}, {0xFFFD, std::string(ReplacementUtf8)},
        {0xFFFF, "\xEF\xBF\xBF"},       {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "😀"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char bytes[4] = {};
        ASSERT_EQ(std::string(bytes, Encode(c.point, bytes)), c.utf8) << std::hex << c.point;
        // Starting from "x" shows that Append adds to the string and does not replace it.
        std::string appended = "x";
        Append(std::u32string(1, c.point), appended);
        EXPECT_EQ(appended, "x" + c.utf8);
        EXPECT_EQ(SequenceLength(c.utf8, 0), c.utf8.size());
        std::size_t length = 0;
        EXPECT_EQ(ReadValid(reinterpret_cast<const unsigned char*>(c.utf8.data()), length), c.point);
        EXPECT_EQ(length, c.utf8.size());
        std::u32string points;
        // U+FFFD written in the text itself is valid, so it must not be counted as a mark.
        EXPECT_EQ(Read(c.utf8, points), 0u);
        EXPECT_EQ(points, std::u32string(1, c.point));
        // The first of the four chars holds the length, which leaves room for three bytes, enough
        // up to U+FFFF. Ж gives 2, D0, 96.
        if (c.point < 0x10000) {
            const std::array<char, 4> table = LengthAndUtf8(c.point);
            EXPECT_EQ(std::string(table.data() + 1, std::size_t(table[0])), c.utf8);
        }
    }
}

TEST(Utf8CharStart, GoesBackToTheStartOfTheCharacterAByteBelongsTo)
{
    // The literal is split before b, which would otherwise be read as another hex digit of \x80.
    const std::string text = "a\xD0\x96\xF0\x9F\x98\x80" "b"; // a, Ж, 😀, b
    const std::vector<std::size_t> starts = {0, 1, 1, 3, 3, 3, 3, 7};
    for (std::size_t at = 0; at < text.size(); ++at)
        EXPECT_EQ(CharStart(text, at), starts[at]) << at;
    // Stray continuation bytes at the start go back to 0, never before.
    EXPECT_EQ(CharStart("\x80\x80", 1), 0u);
}

TEST(Utf8Read, MarkEachInvalidByteLeavesValidTextAsItIs)
{
    for (const std::string& text : Texts)
        EXPECT_EQ(MarkEachInvalidByte(text), text);
    // E2 82 lacks its third byte, and here each of the two gets its own U+FFFD, where Read marks a
    // cut sequence once.
    EXPECT_EQ(MarkEachInvalidByte("a\xE2\x82" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

} // namespace
