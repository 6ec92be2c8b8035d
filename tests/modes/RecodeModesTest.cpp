// SPDX-License-Identifier: MIT
#include "modes/RecodeModes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Glyphmill::RecodeModes;

// Each string is written out in full because none follows from another: the third mode's item has
// "Windows -> DOS", its title "WIN  ->  DOS", and its caption adds two spaces before the bracket.
TEST(RecodeModes, TextsAreExactlyTheWindowsOwn)
{
    struct Texts {
        std::string item, spoken, caption, title;
    };
    const std::vector<Texts> expected = {
        {"KOI8-R  ->  Windows", "из KOI8-R в Windows", "Перекодировка текста в Clipboard (KOI8-R  ->  WIN)",
         "KOI8-R  ->  WIN"},
        {"Windows -> KOI8-R", "из Windows в KOI8-R", "Перекодировка текста в Clipboard (WIN  ->  KOI8-R  )",
         "WIN  ->  KOI8-R"},
        {"Windows -> DOS", "из Windows в DOS", "Перекодировка текста в Clipboard (WIN  ->  DOS  )", "WIN  ->  DOS"},
        {"DOS -> Windows", "из DOS в Windows", "Перекодировка текста в Clipboard (DOS  ->  WIN  )", "DOS  ->  WIN"},
        {"Windows->\"Птичий\"", "из Windows в «Птичий»", "Перекодировка текста в Clipboard (WIN  ->  \"Птичий\"  )",
         "WIN  ->  \"Птичий\""},
    };
    // Stops the test on a size mismatch, since the loop below reads both tables with the same
    // index.
    ASSERT_EQ(RecodeModes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(RecodeModes[i].index, static_cast<int>(i));
        EXPECT_EQ(RecodeModes[i].item, expected[i].item) << i;
        EXPECT_EQ(RecodeModes[i].spoken, expected[i].spoken) << i;
        EXPECT_EQ(RecodeModes[i].caption, expected[i].caption) << i;
        EXPECT_EQ(RecodeModes[i].title, expected[i].title) << i;
    }
}

TEST(RecodeModes, IndexOutside1To4IsMode0)
{
    // Both edges of the range are here, 0 and 1 below, 4 and 5 above, with the extremes of int.
    const std::vector<std::pair<int, int>> cases = {
        {INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {INT_MAX, 0},
    };
    for (auto [index, mode] : cases) {
        // Compares addresses, so ModeForIndex must return a reference to the table's own element;
        // an equal copy would fail.
        EXPECT_EQ(&Glyphmill::ModeForIndex(index), &RecodeModes[static_cast<std::size_t>(mode)])
            << index;
    }
}

// A line list that counts what the pass asks of it.
class CountingList final : public Str::TStrings {
public:
    explicit CountingList(std::vector<std::string> lines) : lines(std::move(lines)) {}

    int count() const override
    {
        ++counts;
        return static_cast<int>(lines.size());
    }
    // A negative index turns into a huge one in the cast, so at() throws for it as it does past
    // the end.
    std::string get(int i) const override { return lines.at(static_cast<std::size_t>(i)); }
    void replace(int i, const std::string& s) override
    {
        // Kept in call order, so a test can check the sequence of the writes as well as which
        // lines they hit.
        replaced.push_back(i);
        lines.at(static_cast<std::size_t>(i)) = s;
    }
    void clear() override { lines.clear(); }
    void append(const std::string& s) override { lines.push_back(s); }

    std::vector<std::string> lines;
    mutable int counts = 0;
    std::vector<int> replaced;
};

// "Привет" in each code page, and a line without Russian letters.
const std::string Koi = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string Win = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string Dos = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string Plain = "abc 123";

TEST(RecodeLines, ConvertsAndReplacesEveryLineInEachMode)
{
    struct Case {
        int mode;
        std::vector<std::string> in, out;
    };
    // Mode -3 expects the same result as mode 0. Mode 4 expects Latin letters, with outer spaces
    // gone and inner runs cut to one; the soft signs (0xFC) vanish too, so "ь Привет ь" comes back
    // as "Privet".
    const std::vector<Case> cases = {
        {-3, {Koi, "", Plain, ""}, {Win, "", Plain, ""}},
        {0, {Koi, "", Plain, ""}, {Win, "", Plain, ""}},
        {1, {Win, "", Plain, ""}, {Koi, "", Plain, ""}},
        {2, {Win, "", Plain, ""}, {Dos, "", Plain, ""}},
        {3, {Dos, "", Plain, ""}, {Win, "", Plain, ""}},
        {4, {"  " + Win + ",   world!  ", "", "  ", "\xFC " + Win + " \xFC"},
         {"Privet, world!", "", "", "Privet"}},
    };
    for (const Case& c : cases) {
        CountingList list(c.in);
        int asked = 0;
        Glyphmill::RecodeLines(list, [&] {
            ++asked;
            return c.mode;
        });
        EXPECT_EQ(list.lines, c.out) << "mode " << c.mode;
        // The length is read once for the whole pass, while the mode is asked for once a line,
        // empty lines included.
        EXPECT_EQ(list.counts, 1) << "mode " << c.mode;
        EXPECT_EQ(asked, 4) << "mode " << c.mode;
        // Lines that come out unchanged are written back too, in ascending order.
        EXPECT_EQ(list.replaced, (std::vector<int>{0, 1, 2, 3})) << "mode " << c.mode;
    }
}

TEST(RecodeLines, EmptyListIsLeftAlone)
{
    CountingList list({});
    int asked = 0;
    Glyphmill::RecodeLines(list, [&] { return ++asked; });
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(list.replaced.empty());
}

TEST(RecodeLines, AsksForTheModeAfreshForEachLine)
{
    // Each line is in the source page of the mode at the same position below, so one mode kept for
    // the whole pass would spoil the others.
    CountingList list({Win, Koi, Win, Win + " ", Dos});
    const std::vector<int> modes = {1, 0, 2, 4, 3};
    std::size_t asked = 0;
    // A sixth request would make at() throw.
    Glyphmill::RecodeLines(list, [&] { return modes.at(asked++); });
    EXPECT_EQ(list.lines, (std::vector<std::string>{Koi, Win, Dos, "Privet", Win}));
}

} // namespace
