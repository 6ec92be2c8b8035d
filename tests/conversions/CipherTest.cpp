// SPDX-License-Identifier: MIT
#include "conversions/Cipher.h"

#include "conversions/CodePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks the line cipher from the bottom up. The key table is pinned by sample cells and a hash,
// positions are then checked against the table, and the shift of a single byte against worked
// results. The whole pass over a list is compared with those smaller functions, with and without
// the DOS conversion. Crypt runs the pass on an ordinary string list, while ProbeList takes its
// place where the calls made on the list, or a failure inside it, matter.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// Takes the lines by value, so a caller's list stays as it was and can serve as the expected side.
// Each use also checks that the pass reports as many lines as the list holds.
std::vector<std::string> Crypt(bool decrypt, bool viaDos, std::vector<std::string> lines)
{
    Str::TStringList list(std::move(lines));
    EXPECT_EQ(Str::CryptLines(decrypt, viaDos, list), list.count());
    return list.lines();
}

// A line whose byte at position p is (p - 1) mod 256: over 255 * 256
// positions it puts every byte value at every column of its row once.
std::string EveryByteAtEveryColumn()
{
    // 255 and 256 have no common factor, so the pair of column and byte value first repeats after
    // 255 * 256 positions. Column 1 gets byte 0 at position 1, byte 255 at position 256 and byte
    // 254 at position 511.
    std::string line(255 * 256, '\0');
    for (std::size_t i = 0; i < line.size(); ++i) {
        line[i] = static_cast<char>(i % 256);
    }
    return line;
}

// A line list that records what the pass asks of it and can misbehave on replace.
class ProbeList final : public Str::TStrings {
public:
    explicit ProbeList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    int count() const override { return static_cast<int>(lines_.size()); }
    std::string get(int i) const override
    {
        ++gets;
        return lines_.at(static_cast<std::size_t>(i));
    }
    void replace(int i, const std::string& s) override
    {
        // The hook runs before the count goes up and before the line is written, so when it
        // throws, both are left as they were.
        if (beforeReplace) {
            beforeReplace(i, lines_);
        }
        ++replaces;
        // at() throws when the hook has shortened the list below this index.
        lines_.at(static_cast<std::size_t>(i)) = s;
    }
    void clear() override { lines_.clear(); }
    void append(const std::string& s) override { lines_.push_back(s); }

    std::function<void(int, std::vector<std::string>&)> beforeReplace;
    // Mutable because get is const and still has to count its calls.
    mutable int gets = 0;
    int replaces = 0;
    std::vector<std::string> lines_;
};

// The table is the format of every encrypted text: a change must be seen.
TEST(KeyTable, IsTheFixedTableOfEveryRun)
{
    struct Cell {
        int row, column, offset;
    };
    const std::vector<Cell> cells = {
        {1, 1, 8},   {1, 2, 1},    {1, 3, 14},  {1, 255, 7}, {2, 1, 8},
        {2, 128, 11}, {3, 7, 3},   {4, 200, 10}, {5, 1, 15},  {5, 255, 13},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(Str::KeyTableCell(c.row, c.column), c.offset) << c.row << ", " << c.column;
    }
    // FNV-1a over rows 1..5, columns 1..255.
    std::uint32_t hash = 2166136261u;
    // The hash depends on the order of the walk, row by row and column by column, so two differing
    // cells that change places show up as well as a changed value.
    for (int row = 1; row <= Str::KeyTableRows; ++row) {
        for (int column = 1; column < Str::KeyTableColumns; ++column) {
            const std::uint8_t offset = Str::KeyTableCell(row, column);
            ASSERT_GE(offset, 1) << row << ", " << column;
            ASSERT_LE(offset, 15) << row << ", " << column;
            // The product wraps modulo 2^32, which is well defined for this unsigned type and part
            // of the hash.
            hash = (hash ^ offset) * 16777619u;
        }
    }
    EXPECT_EQ(hash, 0xE8E35E31u);
}

TEST(KeyTable, HasNoCellOutsideRows1To5AndColumns1To255)
{
    // A cell outside the table reads as 0, which as an offset means no shift.
    for (auto [row, column] : {std::pair{0, 1}, {6, 1}, {-1, 1}, {1, 0}, {1, 256}, {3, -7}}) {
        EXPECT_EQ(Str::KeyTableCell(row, column), 0) << row << ", " << column;
    }
}

TEST(KeyOffset, ColumnsRepeatAfter255)
{
    struct Case {
        std::size_t position;
        int column;
    };
    // Positions count from 1, so 256 wraps to column 1 and not to 0. Position 100000 is 392 full
    // rounds of 255, or 99960, plus 40.
    const std::vector<Case> cases = {
        {1, 1}, {2, 2}, {255, 255}, {256, 1}, {257, 2}, {510, 255}, {511, 1}, {100000, 40},
    };
    for (int row = 1; row <= Str::KeyTableRows; ++row) {
        for (const Case& c : cases) {
            EXPECT_EQ(Str::KeyOffset(row, c.position), Str::KeyTableCell(row, c.column))
                << row << ", " << c.position;
        }
        // There is no position 0; it gives offset 0 instead of wrapping back to column 255.
        EXPECT_EQ(Str::KeyOffset(row, 0), 0);
    }
}

TEST(ShiftRule, BytesUpTo32StayAndOthersStopAtTheBounds)
{
    struct Case {
        int byte, offset, encrypted, decrypted;
    };
    // Encrypting stops at 255: 240 + 15 just fits, 241 + 15 is held. Decrypting stops at 0, which
    // the table's offsets cannot reach, as 33 - 15 is still 18; the offsets 40, 200 and 255 are
    // there to reach it. Whether a byte is shifted depends on the byte that comes in, so 33 may
    // drop to 32.
    const std::vector<Case> cases = {
        {0, 15, 0, 0},      {9, 15, 9, 9},       {32, 15, 32, 32},   {33, 1, 34, 32},
        {33, 15, 48, 18},   {240, 15, 255, 225}, {241, 15, 255, 226}, {250, 6, 255, 244},
        {255, 1, 255, 254}, {40, 40, 80, 0},     {41, 40, 81, 1},    {33, 200, 233, 0},
        {200, 255, 255, 0},
    };
    for (const Case& c : cases) {
        const auto b = static_cast<std::uint8_t>(c.byte);
        const auto o = static_cast<std::uint8_t>(c.offset);
        EXPECT_EQ(Str::EncryptByte(b, o), c.encrypted) << c.byte << " + " << c.offset;
        EXPECT_EQ(Str::DecryptByte(b, o), c.decrypted) << c.byte << " - " << c.offset;
    }
}

TEST(CryptLines, ShiftsEachByteByItsRowAndPosition)
{
    // Row 1: a letter, a space, a letter: the second letter takes column 3.
    EXPECT_EQ(Crypt(false, false, {"a b"})[0],
              std::string({static_cast<char>('a' + Str::KeyTableCell(1, 1)), ' ',
                            static_cast<char>('b' + Str::KeyTableCell(1, 3))}));

    // The empty lines move the later ones on by a row, so the second Hello, at index 6, falls on
    // row 2 and not on row 1. The 700 tildes pass column 255 twice.
    const std::vector<std::string> lines = {
        "Hello", "", "\t \x01 ", EveryByteAtEveryColumn(), "x", "", "Hello", std::string(700, '~'),
    };
    for (bool decrypt : {false, true}) {
        const std::vector<std::string> out = Crypt(decrypt, false, lines);
        ASSERT_EQ(out.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Rows go by the line's index in the list: index 0 takes row 1, index 4 row 5 and
            // index 5 row 1 again.
            const int row = static_cast<int>(i % 5) + 1;
            ASSERT_EQ(out[i].size(), lines[i].size());
            for (std::size_t p = 1; p <= lines[i].size(); ++p) {
                const auto b = static_cast<std::uint8_t>(lines[i][p - 1]);
                const std::uint8_t o = Str::KeyOffset(row, p);
                ASSERT_EQ(Byte(out[i][p - 1]),
                          decrypt ? Str::DecryptByte(b, o) : Str::EncryptByte(b, o))
                    << "line " << i << " position " << p;
            }
        }
    }
}

TEST(CryptLines, RowsRepeatEveryFiveLinesEmptyLinesIncluded)
{
    // Indexes 0 and 5 share row 1 while index 1 has row 2, so equal text encrypts alike in the
    // first two and differently in the third.
    const std::vector<std::string> out = Crypt(false, true, {"Hello", "Hello", "", "", "", "Hello"});
    EXPECT_EQ(out[5], out[0]);
    EXPECT_NE(out[1], out[0]);
    EXPECT_EQ(out[2], "");

    // An empty line ahead of a line moves it to the next row; five more keep it there.
    const std::string encrypted = Crypt(false, true, {"", "Hello"})[1];
    // The text was encrypted on row 2; alone in a list it is decrypted with row 1 and does not
    // come back.
    EXPECT_NE(Crypt(true, true, {encrypted})[0], "Hello");
    EXPECT_EQ(Crypt(true, true, {"", encrypted})[1], "Hello");
    // Six empty lines put it at index 6, and 6 % 5 + 1 is row 2 again.
    EXPECT_EQ(Crypt(true, true, {"", "", "", "", "", "", encrypted})[6], "Hello");
}

TEST(CryptLines, ConvertsToDosBeforeEncryptingAndBackAfterDecrypting)
{
    // 0xBF passes WinToDos, я (0xFF) becomes 0xEF; shifting first would give
    // other bytes (0xBF + o is a letter that WinToDos moves, 0xFF is held at 255).
    const std::string encrypted = Crypt(false, true, {"\xBF\xFF"})[0];
    // With the offsets 8 and 1 of these two cells the bytes are 0xC7 and 0xF0.
    EXPECT_EQ(encrypted, std::string({static_cast<char>(0xBF + Str::KeyTableCell(1, 1)),
                                      static_cast<char>(0xEF + Str::KeyTableCell(1, 2))}));
    EXPECT_EQ(Crypt(true, true, {encrypted})[0], "\xBF\xFF");
}

// Windows-1251 bytes 0x80..0xAF pass WinToDos unchanged and DosToWin moves
// them 0x40 up; no byte reaches 255, since WinToDos leaves at most 0xEF and
// the offsets are at most 15. Every other byte comes back.
unsigned char AfterRoundTripViaDos(unsigned char b)
{
    return b >= 0x80 && b <= 0xAF ? static_cast<unsigned char>(b + 0x40) : b;
}

TEST(CryptLines, RoundTripViaDosGivesBackAllButBytes0x80To0xAF)
{
    // Five copies, one for each row of the table, so that every byte value meets every cell.
    const std::vector<std::string> lines(5, EveryByteAtEveryColumn());
    const std::vector<std::string> back = Crypt(true, true, Crypt(false, true, lines));
    ASSERT_EQ(back.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(back[i].size(), lines[i].size());
        for (std::size_t k = 0; k < lines[i].size(); ++k) {
            ASSERT_EQ(Byte(back[i][k]), AfterRoundTripViaDos(Byte(lines[i][k])))
                << "line " << i << " position " << k + 1;
        }
    }
}

TEST(CryptLines, RoundTripWithoutDosLosesOnlyTheBytesHeldAt255)
{
    const std::vector<std::string> lines(5, EveryByteAtEveryColumn());
    const std::vector<std::string> back = Crypt(true, false, Crypt(false, false, lines));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        for (std::size_t p = 1; p <= lines[i].size(); ++p) {
            const int b = Byte(lines[i][p - 1]);
            const int o = Str::KeyOffset(row, p);
            // A held byte was stored as 255, and decrypting takes the offset off that. With offset
            // 15, byte 250 comes back as 240, while byte 240 reaches exactly 255 and comes back
            // whole.
            const int expected = b > 32 && b + o > 255 ? 255 - o : b;
            ASSERT_EQ(Byte(back[i][p - 1]), expected) << "line " << i << " position " << p;
        }
    }
}

TEST(CryptLines, LongLineComesBackAndKeepsItsSpacesAndLength)
{
    // A fixed seed keeps the line the same from run to run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string line(100000, '\0');
    for (char& c : line) {
        c = static_cast<char>(byte(random));
    }
    const std::string encrypted = Crypt(false, true, {line})[0];
    ASSERT_EQ(encrypted.size(), line.size());
    std::string dos = line;
    // The pass converts before it shifts, so the encrypted bytes have to be measured against the
    // converted line: я falls from 0xFF to 0xEF first and would seem lowered next to the original.
    Str::WinToDos(dos);
    for (std::size_t k = 0; k < line.size(); ++k) {
        // Never lowered, never carried across 32.
        ASSERT_GE(Byte(encrypted[k]), Byte(dos[k])) << k;
        // The unconverted line will do here, since WinToDos moves no byte across 32.
        ASSERT_EQ(Byte(encrypted[k]) <= 32, Byte(line[k]) <= 32) << k;
    }
    const std::string back = Crypt(true, true, {encrypted})[0];
    ASSERT_EQ(back.size(), line.size());
    for (std::size_t k = 0; k < line.size(); ++k) {
        ASSERT_EQ(Byte(back[k]), AfterRoundTripViaDos(Byte(line[k]))) << k;
    }
}

TEST(CryptLines, CountsTheLinesTreatedAndReplacesEachOne)
{
    for (bool decrypt : {false, true}) {
        ProbeList none({});
        EXPECT_EQ(Str::CryptLines(decrypt, true, none), 0);
        // An empty list is neither read nor written.
        EXPECT_EQ(none.gets + none.replaces, 0);

        ProbeList oneEmpty({""});
        EXPECT_EQ(Str::CryptLines(decrypt, true, oneEmpty), 1);
        EXPECT_EQ(oneEmpty.replaces, 1);
        EXPECT_EQ(oneEmpty.lines_, std::vector<std::string>{""});

        // Spaces are not shifted, so these lines come out equal to what went in, and still each
        // one has to be written back and counted.
        ProbeList seven(std::vector<std::string>(7, "   "));
        EXPECT_EQ(Str::CryptLines(decrypt, true, seven), 7);
        EXPECT_EQ(seven.replaces, 7);
        EXPECT_EQ(seven.lines_, std::vector<std::string>(7, "   "));
    }
}

TEST(CryptLines, ReadsTheCountAfreshBeforeEachLine)
{
    ProbeList list({"a", "b", "c", "d"});
    // The last line goes while the first is being replaced, so three of the four are left to
    // treat. A pass that kept the count from the start would ask for index 3, and at() would
    // throw.
    list.beforeReplace = [](int i, std::vector<std::string>& lines) {
        if (i == 0) {
            lines.pop_back();
        }
    };
    EXPECT_EQ(Str::CryptLines(false, true, list), 3);
    EXPECT_EQ(list.lines_.size(), 3u);
}

TEST(CryptLines, FailureOfTheListReachesTheCallerWithEarlierLinesTreated)
{
    const std::vector<std::string> lines = {"one", "two", "three", "four"};
    ProbeList list(lines);
    list.beforeReplace = [](int i, std::vector<std::string>&) {
        if (i == 2) {
            throw std::runtime_error("field gone");
        }
    };
    EXPECT_THROW(Str::CryptLines(false, true, list), std::runtime_error);
    // A separate full run gives the expected text of the first two lines, as they have the same
    // rows there.
    const std::vector<std::string> encrypted = Crypt(false, true, lines);
    EXPECT_EQ(list.lines_,
              (std::vector<std::string>{encrypted[0], encrypted[1], "three", "four"}));
}

} // namespace
