// SPDX-License-Identifier: MIT
// The tool's UTF-8 check names the offset of the first bad byte wherever it
// stands: inside the runs that are checked 32 bytes at a time, at their
// edges, and where the exact reading takes over.
#include "cli/Files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Glyphmill::Cli::FirstInvalidUtf8;

// Offsets where a character starts.
std::vector<std::size_t> Starts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

TEST(FirstInvalidUtf8, FindsEveryFaultWhereverItStands)
{
    const std::vector<std::string> texts = {
        "Съешь же этих мягких французских булок, да выпей чаю. Съешь же этих булок!",
        "Plain ASCII text, long enough for several blocks of 32 bytes each, and more.",
        "Мир — «world» № 5, 😀 and ÿ; Ёж\r\nещё строка",
    };
    const std::vector<std::string> faults = {
        "\x80",         "\xBF\x80",        "\xC0\xAF",         "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",     "\xD0 ",        "\xD0\xD0\x9F", "\xE2\x80 ",
    };
    for (const std::string& text : texts) {
        ASSERT_EQ(FirstInvalidUtf8(text), std::nullopt) << text;
        for (const std::size_t at : Starts(text))
            for (const std::string& fault : faults) {
                const std::string bad = text.substr(0, at) + fault + text.substr(at);
                ASSERT_EQ(FirstInvalidUtf8(bad), at) << text << " at " << at;
            }
        // A character cut short by the end of the text.
        for (const char* lead : {"\xD0", "\xE2\x80", "\xF0\x9F\x98"})
            ASSERT_EQ(FirstInvalidUtf8(text + lead), text.size()) << text;
    }
}

} // namespace
