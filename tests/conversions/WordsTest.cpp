// SPDX-License-Identifier: MIT
#include "conversions/Words.h"

#include "conversions/TranslitSimd.h"
#include "tests/support/WordsModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using Str::detail::TranslitPath;

namespace Str::detail {

// Names the path in test failures and test names.
static const char* Name(TranslitPath path)
{
    // The instantiation below needs a distinct name for each path, so a further path needs its own
    // case here.
    return path == TranslitPath::Scalar ? "Scalar" : "Avx512Vbmi2";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// TranslitPath.
static void PrintTo(TranslitPath path, std::ostream* out) { *out << Name(path); }

} // namespace Str::detail

namespace {

// Windows-1251 bytes of a UTF-8 text made of U+0000..U+00FF (as the bytes
// of the same value), the Russian letters and І.
std::string Win(std::string_view utf8)
{
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += utf8[i];
            continue;
        }
        // Any byte from 0x80 up is taken as the lead of a two-byte character, so the text must
        // hold no longer ones and must not end in a lead. For Я, the bytes D0 AF give 0x10 << 6 |
        // 0x2F = 0x42F.
        const auto trail = static_cast<unsigned char>(utf8[++i]);
        const unsigned cp = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
        if (cp < 0x100) {
            bytes += static_cast<char>(cp);
        } else if (cp >= 0x410 && cp <= 0x44F) {
            // А..я run without a gap in both encodings: я is 0x44F, and 0x44F - 0x410 + 0xC0 =
            // 0xFF.
            bytes += static_cast<char>(cp - 0x410 + 0xC0);
        } else if (cp == 0x401 || cp == 0x451 || cp == 0x406) {
            // Ё, ё and І lie outside that run and need bytes of their own.
            bytes += cp == 0x401 ? '\xA8' : cp == 0x451 ? '\xB8' : '\xB2';
        } else {
            // The failure is recorded and the character left out, while the rest of the text is
            // still converted.
            ADD_FAILURE() << "no Windows-1251 byte for U+" << std::hex << cp;
        }
    }
    return bytes;
}

Str::CharSet SetOf(std::string_view bytes)
{
    Str::CharSet set;
    for (char c : bytes) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed.
        set.set(static_cast<unsigned char>(c));
    }
    return set;
}

const Str::CharSet SpaceOnly = SetOf(" ");

// An input and what must be left after trimming its right end, its left end and both.
struct TrimCase {
    std::string in, right, left, both;
};

// The trims are template parameters so that plain functions and lambdas holding a set both fit.
// They edit in place, hence a fresh copy of the input for each.
template <typename Right, typename Left, typename Both>
void CheckTrims(const std::vector<TrimCase>& cases, Right trimRight, Left trimLeft, Both trimBoth)
{
    for (const TrimCase& c : cases) {
        std::string right = c.in, left = c.in, both = c.in;
        trimRight(right);
        trimLeft(left);
        trimBoth(both);
        EXPECT_EQ(right, c.right) << '"' << c.in << '"';
        EXPECT_EQ(left, c.left) << '"' << c.in << '"';
        EXPECT_EQ(both, c.both) << '"' << c.in << '"';
    }
}

// A tab, no-break space, line break or zero byte stops the trim and shields the spaces behind it:
// " \t a \t " loses just its outermost space on each side.
TEST(Trim, OnlyTheSpaceByteGoesAndOnlyAtTheEnds)
{
    CheckTrims(
        {
            {"", "", "", ""},
            {"    ", "", "", ""},
            {"  a  b  ", "  a  b", "a  b  ", "a  b"},
            {"\tab\t", "\tab\t", "\tab\t", "\tab\t"},
            {" \t a \t ", " \t a \t", "\t a \t ", "\t a \t"},
            {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
            {" \r\n ", " \r\n", "\r\n ", "\r\n"},
            {std::string(" \0 ", 3), std::string(" \0", 2), std::string("\0 ", 2),
             std::string(1, '\0')},
        },
        Str::TrimRightSpaces, Str::TrimLeftSpaces, Str::TrimSpaces);
}

// Members go in any mixture, but only up to the first other byte: "xyaxby" becomes "axb" and keeps
// its inner x. The space is no member here, so " xa " stays whole.
TEST(Trim, SetTrimsRemoveEveryMemberAtTheEnds)
{
    const Str::CharSet xy = SetOf("xy");
    CheckTrims(
        {
            {"", "", "", ""},
            {"xyyx", "", "", ""},
            {"xyaxby", "xyaxb", "axby", "axb"},
            {" xa ", " xa ", " xa ", " xa "},
        },
        [&xy](std::string& s) { Str::TrimRightSet(xy, s); },
        [&xy](std::string& s) { Str::TrimLeftSet(xy, s); },
        [&xy](std::string& s) { Str::TrimSet(xy, s); });
}

// One call and its three expected results. The position counts from 1 in the trimmed working text,
// not in the text passed in; it is 0 for a missing word and for word 0, which is the entire
// working text.
struct ExtractCase {
    std::string delimiters;
    std::string text;
    std::uint8_t number;
    std::int32_t position;
    std::string word;
    std::uint16_t status;
};

// A run of delimiters separates words just once, so "a,,,b" has two words and word 3 is missing.
// In "one two  three" the second word starts at 5 and the third at 10, after both spaces.
TEST(ExtractWordEx, FindsTheNthWordAndItsPositionInTheWorkingText)
{
    const std::vector<ExtractCase> cases = {
        // Working text "one two  three".
        {" ", "  one two  three ", 0, 0, "one two  three", Str::WordFound},
        {" ", "  one two  three ", 1, 1, "one", Str::WordFound},
        {" ", "  one two  three ", 2, 5, "two", Str::WordFound},
        {" ", "  one two  three ", 3, 10, "three", Str::WordFound},
        {" ", "  one two  three ", 4, 0, "", Str::WordMissing},
        {" ", "  one two  three ", 255, 0, "", Str::WordMissing},
        // Tabs, no-break spaces and zero bytes belong to words.
        {" ", "a\tb \xA0 c", 1, 1, "a\tb", Str::WordFound},
        {" ", "a\tb \xA0 c", 2, 5, "\xA0", Str::WordFound},
        {" ", std::string("x \0y", 4), 2, 3, std::string("\0y", 2), Str::WordFound},
        // The three trims run once each: the working text of ", ,a" is ",a".
        {",", ", ,a", 0, 0, ",a", Str::WordFound},
        {",", ", ,a", 1, 2, "a", Str::WordFound},
        // With the space no delimiter, a word keeps its inner spaces only;
        // one made of spaces comes back empty yet found, at its run's position.
        {",", "a,  ,b c", 2, 3, "", Str::WordFound},
        {",", "a,  ,b c", 3, 6, "b c", Str::WordFound},
        {",", "a, x ,b", 2, 3, "x", Str::WordFound},
        {",", "a,,,b", 3, 0, "", Str::WordMissing},
        {",;", "a;,b", 2, 4, "b", Str::WordFound},
    };
    for (const ExtractCase& c : cases) {
        // No case expects -1 or "stale", so an output the call leaves unwritten fails the
        // comparison.
        std::int32_t position = -1;
        std::string word = "stale";
        std::uint16_t status = 99;
        Str::ExtractWordEx(SetOf(c.delimiters), c.text, c.number, position, word, status);
        const std::string where = '"' + c.text + "\" word " + std::to_string(c.number);
        EXPECT_EQ(position, c.position) << where;
        EXPECT_EQ(word, c.word) << where;
        EXPECT_EQ(status, c.status) << where;
    }
}

TEST(ExtractWordEx, EmptyWorkingTextGivesStatus6ForEveryWordNumberButZero)
{
    for (const std::string text : {"", "   "}) {
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // not end.
        for (int n = 0; n <= 255; ++n) {
            std::int32_t position = -1;
            std::string word = "stale";
            std::uint16_t status = 99;
            Str::ExtractWordEx(SpaceOnly, text, static_cast<std::uint8_t>(n), position, word,
                               status);
            // Word 0 is the working text itself, which counts as found even when it is empty.
            EXPECT_EQ(status, n == 0 ? Str::WordFound : Str::WordTextEmpty) << n;
            EXPECT_EQ(word, "");
            EXPECT_EQ(position, 0);
        }
    }
}

// Unlike ExtractWordEx, which reports word 0 of an empty text as found, this answers false for it.
// The word is emptied whenever the answer is false.
TEST(ExtractWord, AnswersWhetherTheWordWasFound)
{
    struct Case {
        std::string text;
        std::uint8_t number;
        bool found;
        std::string word;
    };
    const std::vector<Case> cases = {
        {"", 0, false, ""},
        {"", 1, false, ""},
        {"    ", 0, false, ""},
        {"    ", 255, false, ""},
        {" a  b ", 0, true, "a  b"},
        {" a  b ", 2, true, "b"},
        {" a  b ", 3, false, ""},
    };
    for (const Case& c : cases) {
        std::string word = "stale";
        EXPECT_EQ(Str::ExtractWord(SpaceOnly, c.text, c.number, word), c.found)
            << '"' << c.text << "\" " << int{c.number};
        EXPECT_EQ(word, c.word);
    }
}

// The mapping can't be reversed: е, ё and э share one Latin letter, ш and щ share "sh", and ь
// gives nothing. A capital with two Latin bytes has only the first in upper case, as in "Ch" and
// "Ja".
TEST(Translit, EachRussianLetterHasItsLatinText)
{
    std::string small = Win("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    std::string capital = Win("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    Str::TranslitWord(small);
    Str::TranslitWord(capital);
    EXPECT_EQ(small, "abvgdeegziijklmnoprstufhcchshsh`ieuja");
    EXPECT_EQ(capital, "ABVGDEEGZIIjKLMNOPRSTUFHCChShSh`IEUJa");
}

TEST(Translit, EveryOtherByteStandsForItself)
{
    const std::string letters = Win("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    // The 33 letters in two cases must make 66 distinct places in the string; a letter lost in
    // conversion would be tested below as a byte that stands for itself.
    ASSERT_EQ(letters.size(), 66u);
    for (int b = 0; b <= 255; ++b) {
        const char c = static_cast<char>(b);
        if (letters.find(c) == std::string::npos) {
            EXPECT_EQ(Str::TranslitChar(static_cast<unsigned char>(b)), std::string(1, c)) << b;
        }
    }
}

// The tab between the letters stays, and the soft sign after it disappears, which leaves "g\t".
TEST(Translit, WordIsTrimmedOfSpacesFirst)
{
    std::string word = Win("  ж\tь ");
    Str::TranslitWord(word);
    EXPECT_EQ(word, "g\t");
    std::string spaces = "   ";
    Str::TranslitWord(spaces);
    EXPECT_EQ(spaces, "");
}

// Words are joined by one space however many stood between them. A word of soft signs becomes
// empty but keeps its place, so "а ь б" has two spaces in the result. At the ends such spaces go
// too: "ь а ь" gives just "a".
TEST(TranslitLine, Examples)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"     ", ""},
        {"Жёлтый щенок", "Geltiij shenok"},
        {"Йод и йогурт", "Ijod i ijogurt"},
        {"Юля", "Ulja"},
        {"Мышь", "Mish"},
        {"Шхуна", "Shhuna"},
        {"Дал 2 кг. яблок", "Dal 2 kg. jablok"},
        {"ЧАЩА", "ChAShA"},
        {"Объём", "Ob`em"},
        {"  Привет,   world!  ", "Privet, world!"},
        {"я Я", "ja Ja"},
        {"Іван", "Іvan"},
        // A word of soft signs still brings its space between two words.
        {"а ь б", "a  b"},
        {"а ь Ь б", "a   b"},
        {"а  ьЬ   б", "a  b"},
        {"ь а ь", "a"},
        {"ь ь", ""},
        {"Ь", ""},
        // Tabs and no-break spaces are no delimiters.
        {"а\tб", "a\tb"},
        {" \tа ", "\ta"},
        {"\u00A0я\u00A0", "\u00A0ja\u00A0"},
    };
    for (const auto& [in, out] : cases) {
        // The expected text goes through Win as well, because І and the no-break space must come
        // out as their single Windows-1251 bytes.
        std::string line = Win(in);
        Str::TranslitLine(line);
        EXPECT_EQ(line, Win(out)) << in;
    }
    std::string zero("\xE0\0\xE1", 3);
    Str::TranslitLine(zero);
    EXPECT_EQ(zero, std::string("a\0b", 3));
}

using WordsModel::CountWords;
using WordsModel::TranslitLineByWords;

// Pieces weighted toward what trips word splitting: runs of spaces, soft
// signs, tabs, bytes 0x80..0xBF, letters of one and two Latin bytes, zero bytes.
const std::vector<std::string> Pieces = {
    " ", " ", "   ", "\xFC", "\xDC", "\xFC\xDC", "\t", "\xA0", "\xB8", "\xA8", "\x80",
    "\x98", "\xBF", "\xB2", "\xE9", "\xC9", "\xF7", "\xFF", "\xFA", "a", "Z", "1", ".",
    std::string(1, '\0'), "\r", "\n",
};

// The fixed seed makes a failing round repeatable. Each piece is all spaces or has none, so 120
// pieces make at most 60 words, well below the 254 the definition can take.
TEST(TranslitLine, MatchesTheWordByWordDefinitionOnRandomLines)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, Pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 120);
    for (int round = 0; round < 4000; ++round) {
        std::string line;
        for (int n = length(random); n > 0; --n) {
            line += Pieces[pick(random)];
        }
        ASSERT_LE(CountWords(line), 254u);
        std::string fast = line;
        Str::TranslitLine(fast);
        ASSERT_EQ(fast, TranslitLineByWords(line)) << "round " << round;
    }
}

TEST(TranslitLine, MatchesTheWordByWordDefinitionOnLongLines)
{
    // Lines of many kilobytes, but at most 254 words, where the definition ends.
    std::vector<std::string> lines = {
        std::string(20000, '\xFF'),                    // every byte two Latin bytes
        std::string(9000, '\xFC') + " \xE0 " + std::string(9000, '\xDC'),
        " " + std::string(5000, '\xC9') + std::string(5000, ' ') + "\xF7",
    };
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> pick(0, Pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 100);
    for (int round = 0; round < 12; ++round) {
        std::string line;
        for (int word = 0; word < 254; ++word) {
            line += ' ';
            for (int n = length(random); n > 0; --n) {
                const std::string& piece = Pieces[pick(random)];
                // A piece with spaces would split the word and push the count past 254, so a soft
                // sign takes its place. A length of 0 merely makes a longer run of spaces.
                line += piece.find(' ') == std::string::npos ? piece : "\xFC";
            }
        }
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        ASSERT_LE(CountWords(line), 254u);
        std::string fast = line;
        Str::TranslitLine(fast);
        ASSERT_EQ(fast, TranslitLineByWords(line)) << line.size() << " bytes";
    }
}

// The expected text is built along with the line, since the word-by-word definition can't reach
// this many words. The soft signs count as words too: 254 numbered words bring 84 more, 338 in
// all.
TEST(TranslitLine, LinesOf255WordsOrMoreGetEveryWordOnceInOrder)
{
    for (int words : {254, 255, 256, 300, 1000}) {
        std::string line = "  ";
        std::string expected;
        for (int i = 1; i <= words; ++i) {
            line += Win("ж") + std::to_string(i) + (i % 3 == 0 ? Win("  ь  ") : "  ");
            // A soft sign follows each third word, so words 4, 7, 10 and so on have two spaces
            // before them. With 255 or 300 words the last soft sign ends the line, and its space
            // is trimmed away.
            expected += (i > 1 ? (i % 3 == 1 ? "  " : " ") : "") + ("g" + std::to_string(i));
        }
        Str::TranslitLine(line);
        EXPECT_EQ(line, expected) << words << " words";
    }
}

// Every path against the word-by-word definition and against the scalar path.
class TranslitLinePath : public ::testing::TestWithParam<TranslitPath> {
protected:
    // Skipping in SetUp keeps the test body from running, and with it instructions this processor
    // may not have.
    void SetUp() override
    {
        if (!Str::detail::TranslitPathAvailable(GetParam())) {
            GTEST_SKIP() << "not available on this processor";
        }
    }

    // The line is taken by value because the conversion works in place and the caller still needs
    // the original to compare.
    std::string Translit(std::string line, TranslitPath path) const
    {
        Str::detail::TranslitLineWith(path, line);
        return line;
    }

    // For lines of at most 254 words.
    void ExpectLikeDefinition(const std::string& line) const
    {
        // A failed ASSERT leaves only this helper, so the loops that call it go on with their next
        // line.
        ASSERT_LE(CountWords(line), 254u);
        const std::string latin = Translit(line, GetParam());
        ASSERT_EQ(latin, TranslitLineByWords(line)) << Printable(line);
        ASSERT_EQ(latin, Translit(line, TranslitPath::Scalar)) << Printable(line);
    }

    // Long lines are described by their size alone, and bytes outside printable ASCII appear as
    // dots, which keeps failure messages readable.
    static std::string Printable(const std::string& line)
    {
        if (line.size() > 400) {
            return std::to_string(line.size()) + " bytes";
        }
        std::string shown = '"' + line + '"';
        for (char& c : shown) {
            c = c == '"' || (c >= ' ' && c <= '~') ? c : '.';
        }
        return shown;
    }
};

// Bytes of every value, spaces and soft signs more often than the rest, so
// that runs of spaces and words that transliterate to nothing turn up.
std::string RandomBytes(std::mt19937& random, std::size_t length)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 9);
    std::string line(length, '\0');
    for (char& c : line) {
        const int k = kind(random);
        // Of ten equally likely kinds, three give a space, one each a small and a capital soft
        // sign, and five any byte value.
        c = k < 3 ? ' ' : k == 3 ? '\xFC' : k == 4 ? '\xDC' : static_cast<char>(byte(random));
    }
    return line;
}

// Words need a space between them, so even 300 bytes hold at most 150 words and the definition
// applies to each line.
TEST_P(TranslitLinePath, MatchesOnRandomLinesOfEveryByteValue)
{
    std::mt19937 random(77);
    for (std::size_t length = 0; length <= 300; ++length) {
        for (int round = 0; round < 8; ++round) {
            ExpectLikeDefinition(RandomBytes(random, length));
        }
    }
}

TEST_P(TranslitLinePath, MatchesWithSpaceRunsAroundBlockBoundaries)
{
    // Letters of zero, one and two Latin bytes, a byte of each half and a tab.
    const std::string filler = "\xE0\xFF\xFC\x41\xC9\x09\xB2\xDC\xF7\x7E";
    // Lengths just below, at and just above multiples of 64 end the line inside, at and just past
    // a 64-byte block.
    for (const std::size_t length : {63u, 64u, 65u, 127u, 128u, 129u, 130u, 191u, 192u, 200u}) {
        std::string base(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // The ten filler bytes don't divide 64 evenly, so blocks start on different ones: byte
            // 64 is filler[4], byte 128 filler[8].
            base[i] = filler[i % filler.size()];
        }
        for (const std::size_t at : {0u, 1u, 62u, 63u, 64u, 65u, 66u, 126u, 127u, 128u, 129u}) {
            // A run of 3 from place 62 covers 62 to 64 and so crosses the boundary. Runs that
            // would pass the end are left out, but one may end exactly there.
            for (std::size_t run = 1; run <= 3 && at + run <= length; ++run) {
                std::string line = base;
                line.replace(at, run, run, ' ');
                ExpectLikeDefinition(line);
                // The same run after a word of soft signs.
                if (at > 0) {
                    line[at - 1] = '\xFC';
                    ExpectLikeDefinition(line);
                }
            }
        }
    }
}

// Lines counted to their exact room, between short lines that reuse a
// buffer of another size. Spaces stand only at 200 random places, so that
// the 254 words the definition can take stretch over many kilobytes.
TEST_P(TranslitLinePath, MatchesOnLongLinesBetweenShortOnes)
{
    std::mt19937 random(2024);
    std::string previous;
    for (const std::size_t length : {40000u, 70u, 150000u, 3u, 40000u, 100000u, 64u * 1024 + 1}) {
        std::string line = RandomBytes(random, length);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // The random spaces, about three in ten bytes, would make far too many words. With
            // them gone, the 200 places below give at most 201 words, fewer if some coincide.
            if (line[i] == ' ') {
                line[i] = '\xFC';
            }
        }
        std::uniform_int_distribution<std::size_t> at(0, length - 1);
        for (int word = 0; word < 200; ++word) {
            line[at(random)] = ' ';
        }
        ExpectLikeDefinition(line);
        // The start of the line before, at most 90 bytes, runs right after a long one, so
        // leftovers from the longer line would show. In the first round it is empty.
        ExpectLikeDefinition(previous);
        previous = line.substr(0, 90);
    }
}

TEST_P(TranslitLinePath, LineBeyondTheKeptBufferGetsABufferOfItsOwn)
{
    // 17 Mi two-byte letters need 34 MiB, more than is kept between calls.
    constexpr std::size_t Letters = std::size_t{17} << 20;
    std::string line = " \xFC " + std::string(Letters, '\xFF') + "  \xDC ";
    Str::detail::TranslitLineWith(GetParam(), line);
    // The soft signs and spaces at both ends leave nothing, so only the two bytes for each я
    // remain.
    ASSERT_EQ(line.size(), 2 * Letters);
    // Only j and a, with no two alike side by side, means the letters alternate throughout; this
    // needs no second string of 34 MiB to compare with.
    EXPECT_EQ(line.find_first_not_of("ja"), std::string::npos);
    EXPECT_EQ(line.find("jj"), std::string::npos);
    EXPECT_EQ(line.find("aa"), std::string::npos);
    // A short line must still come out right after the oversized one.
    EXPECT_EQ(Translit("\xDF  \xFC", GetParam()), "Ja");
}

// Each buffer is exactly as long as it must be, so that a read or a write
// past its end shows under AddressSanitizer.
TEST_P(TranslitLinePath, CountsAndWritesWithinExactBuffers)
{
    std::mt19937 random(3);
    for (std::size_t length = 0; length <= 200; ++length) {
        const std::string text = RandomBytes(random, length);
        const std::unique_ptr<char[]> in(new char[length]);
        std::copy(text.begin(), text.end(), in.get());

        // Every byte's Latin text, but nothing for a space after a space or first.
        std::size_t latin = 0;
        // The room counts a byte for each space, even those the writer drops, plus 2 more. For two
        // spaces and я that is 1 + 1 + 2 + 2 = 6, while only "ja" is written. A space at the end
        // or after a leading soft sign is still written here, as this step does not trim.
        std::string expected;
        for (std::size_t i = 0; i < length; ++i) {
            const std::string letter = Str::TranslitChar(static_cast<unsigned char>(in[i]));
            latin += letter.size();
            expected += in[i] == ' ' && (i == 0 || in[i - 1] == ' ') ? "" : letter;
        }
        const std::size_t room = Str::detail::LatinRoom(GetParam(), in.get(), length);
        ASSERT_EQ(room, latin + 2) << length;

        const std::unique_ptr<char[]> out(new char[room]);
        const char* const end = Str::detail::PutLatinLine(GetParam(), in.get(), length, out.get());
        // The returned pointer marks the end of the text, which may lie well before the end of the
        // buffer.
        ASSERT_EQ(std::string(out.get(), static_cast<std::size_t>(end - out.get())), expected) << length;
    }
}

// GoogleTest appends this to the test names, so it may hold only letters, digits and underscores.
std::string PathName(const ::testing::TestParamInfo<TranslitPath>& info)
{
    return Str::detail::Name(info.param);
}

// Paths this processor lacks are instantiated too and show up as skipped.
INSTANTIATE_TEST_SUITE_P(AllPaths, TranslitLinePath, ::testing::ValuesIn(Str::detail::AllTranslitPaths),
                         PathName);

// The scalar path has to be available everywhere, since the tests above compare the other paths
// with it.
TEST(TranslitLineDispatch, ChoosesAnAvailablePath)
{
    EXPECT_TRUE(Str::detail::TranslitPathAvailable(TranslitPath::Scalar));
    EXPECT_TRUE(Str::detail::TranslitPathAvailable(Str::detail::FastestTranslitPath()));
}

} // namespace
