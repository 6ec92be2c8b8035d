// SPDX-License-Identifier: MIT
// The tool's progress line: a share for a known size, the bytes so far
// otherwise, and a name cut from its beginning, never the line, to fit the
// terminal's width.
#include "cli/Progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Glyphmill::Cli::Progress;

TEST(ProgressLine, SaysTheShareOrTheBytesAndFitsTheWidth)
{
    const struct {
        const char* name;
        const char* stage;
        std::uint64_t done;
        std::optional<std::uint64_t> total;
        std::size_t columns;
        const char* line;
    } cases[] = {
        {"big.txt", "", 42, 100, 79, "glyphmill-recode: big.txt: 42%"},
        {"big.txt", "", 999, 1000, 79, "glyphmill-recode: big.txt: 99%"},
        {"big.txt", "", 7, 0, 79, "glyphmill-recode: big.txt: 100%"},
        {"big.txt", "", (std::uint64_t{1} << 40) - 1, std::uint64_t{1} << 40, 79, "glyphmill-recode: big.txt: 99%"},
        {"standard input", "reading", 1536, std::nullopt, 79, "glyphmill-recode: standard input: reading 1.5 KiB"},
        {"mail.txt", "repairing", 60129542, std::nullopt, 79, "glyphmill-recode: mail.txt: repairing 57.3 MiB"},
        // Characters count, not bytes: exactly the width.
        {"письмо.txt", "", 5, 10, 37, "glyphmill-recode: письмо.txt: 50%"},
        {"длинное-имя/письмо.txt", "", 5, 10, 34, "glyphmill-recode: …письмо.txt: 50%"},
        {"a\nb\rc\x1b" "d", "", 1, 2, 79, "glyphmill-recode: a?b?c?d: 50%"},
        {"big.txt", "reading", 1, 2, 20, "reading 50%"},
        {"big.txt", "reading", 1, 2, 5, "g 50%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Progress::Line("glyphmill-recode", c.name, c.stage, c.done, c.total, c.columns), c.line) << c.name;
}

TEST(ProgressLine, BytesInBinaryUnits)
{
    EXPECT_EQ(Progress::Bytes(0), "0 B");
    EXPECT_EQ(Progress::Bytes(1023), "1023 B");
    EXPECT_EQ(Progress::Bytes(1024), "1.0 KiB");
    EXPECT_EQ(Progress::Bytes(std::uint64_t{5} << 30), "5.0 GiB");
    EXPECT_EQ(Progress::Bytes(~std::uint64_t{0}), "16777216.0 TiB");
}

} // namespace
