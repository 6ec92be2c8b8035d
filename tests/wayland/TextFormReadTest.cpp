// SPDX-License-Identifier: MIT
// Reading an offer form by form, best first, with a stand-in for the pipe.
#include "clipboard/WaylandDataControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace Glyphmill::Selection {
namespace {

struct Served {
    ReadFailure failure = ReadFailure::None;
    std::string bytes;
};

struct Case {
    const char* name;
    // The map sorts its keys bytewise, so "STRING" is offered ahead of "UTF8_STRING". The cases
    // that expect UTF8_STRING to be asked first therefore show that preference, not offer order,
    // decides.
    std::map<std::string, Served> offer;
    ReadStatus status;
    ReadFailure failure;
    std::string utf8;
    // A failed transfer still names its form here, while undecodable text and an offer without
    // text leave it empty.
    std::string format;
    std::vector<std::string> asked; // the forms read, in order
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ReadBestTextFormTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadBestTextFormTest, TakesTheFirstFormThatReads)
{
    const Case& c = GetParam();
    std::vector<std::string> offered;
    for (const auto& [form, served] : c.offer)
        offered.push_back(form);
    std::vector<std::string> asked;
    const ReadResult result = ReadBestTextForm(offered, ReadOptions(),
                                               [&](const std::string& form, const ReadOptions&, std::string& bytes,
                                                   std::string&) {
                                                   asked.push_back(form);
                                                   // Appending, not assigning, exposes a buffer carried
                                                   // over between forms: bytes left from a rejected
                                                   // form would end up in front of the next one's text
                                                   // and break the utf8 check.
                                                   bytes += c.offer.at(form).bytes;
                                                   return c.offer.at(form).failure;
                                               });
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.utf8, c.utf8);
    EXPECT_EQ(result.format, c.format);
    EXPECT_EQ(asked, c.asked);
}

// Names become test name suffixes, so they must be unique and made of letters and digits. In the
// Latin-1 case a lone E9 is not valid UTF-8, so STRING is read next and E9 becomes C3 A9. When no
// form is valid, the first one's bytes come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Offers, ReadBestTextFormTest,
    ::testing::Values(
        Case{"Utf8FirstWhenValid",
             {{"UTF8_STRING", {ReadFailure::None, "кот"}}, {"STRING", {ReadFailure::None, "k"}}},
             ReadStatus::Text, ReadFailure::None, "кот", "UTF8_STRING", {"UTF8_STRING"}},
        Case{"InvalidUtf8GivesWayToLatin1",
             {{"text/plain;charset=utf-8", {ReadFailure::None, "caf\xe9"}}, {"STRING", {ReadFailure::None, "caf\xe9"}}},
             ReadStatus::Text, ReadFailure::None, "caf\xc3\xa9", "STRING", {"text/plain;charset=utf-8", "STRING"}},
        Case{"InvalidEverywhereComesAsTheBestForm",
             {{"UTF8_STRING", {ReadFailure::None, "a\xff"}}, {"text/plain;charset=utf-8", {ReadFailure::None, "b\xff"}}},
             ReadStatus::Text, ReadFailure::None, "a\xff", "UTF8_STRING",
             {"UTF8_STRING", "text/plain;charset=utf-8"}},
        Case{"KoiCharsetDecoded",
             {{"text/plain;charset=koi8-r", {ReadFailure::None, "\xeb\xcf\xd4"}}},
             ReadStatus::Text, ReadFailure::None, "Кот", "text/plain;charset=koi8-r", {"text/plain;charset=koi8-r"}},
        Case{"UnknownCharsetOnlyIsUndecodable",
             {{"text/plain;charset=x-no-such-charset", {ReadFailure::None, "abc"}}},
             ReadStatus::Failed, ReadFailure::Undecodable, "", "", {"text/plain;charset=x-no-such-charset"}},
        Case{"AFailedTransferEndsTheRead",
             {{"UTF8_STRING", {ReadFailure::OwnerGone, "half"}}, {"STRING", {ReadFailure::None, "whole"}}},
             ReadStatus::Failed, ReadFailure::OwnerGone, "", "UTF8_STRING", {"UTF8_STRING"}},
        Case{"NoTextFormIsNoText",
             {{"image/png", {ReadFailure::None, "\x89PNG"}}},
             ReadStatus::NoText, ReadFailure::None, "", "", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Each read takes at least 120 ms of a shared 200 ms. The second is given at most 80 ms and
// overruns it, so STRING is never asked for and the result is TimedOut, although both reads
// reported no failure.
TEST(ReadBestTextForm, TheWholeLimitHoldsForAllFormsTogether)
{
    ReadOptions options;
    options.whole = std::chrono::milliseconds(200);
    std::vector<std::chrono::milliseconds> given;
    const ReadResult result = ReadBestTextForm(
        {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}, options,
        [&](const std::string&, const ReadOptions& left, std::string& bytes, std::string&) {
            given.push_back(left.whole);
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            // FF never occurs in valid UTF-8, so the first form cannot end the search.
            bytes = "\xff";
            return ReadFailure::None;
        });
    // Stops the test here on a wrong count, since the next checks index both entries.
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0], options.whole);
    // An upper bound, because a sleep may last longer than requested.
    EXPECT_LE(given[1], options.whole - std::chrono::milliseconds(120));
    EXPECT_EQ(result.status, ReadStatus::Failed);
    EXPECT_EQ(result.failure, ReadFailure::TimedOut);
}

} // namespace
} // namespace Glyphmill::Selection
