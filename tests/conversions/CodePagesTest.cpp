// SPDX-License-Identifier: MIT
#include "conversions/ByteMap.h"
#include "conversions/CodePageTables.h"
#include "conversions/CodePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;
using Str::detail::ByteTable;
using Str::detail::Path;

namespace Str::detail {

// Checks the conversions between Windows-1251, KOI8-R and DOS, and the table-driven byte mapper
// with its processor-specific paths. The letter table is the reference for the one-byte maps; the
// string passes are then compared with those maps, and round trips show which bytes do not come
// back. Directions lists each conversion once, so the same loops serve them all. The mapper's
// tests run once for each path, skip those the processor lacks, and compare the result with a
// plain lookup per byte. The path names made here label those runs and their failures.
static const char* Name(Path path)
{
    switch (path) {
    case Path::Scalar:
        return "Scalar";
    case Path::Avx2:
        return "Avx2";
    case Path::Avx512Vbmi:
        return "Avx512Vbmi";
    }
    // Reached only by a value that is none of the enumerators. With no default branch in the
    // switch, a compiler can warn when a new path has no name.
    return "Unknown";
}

// Names the path in test failures.
static void PrintTo(Path path, std::ostream* out)
{
    *out << Name(path);
}

} // namespace Str::detail

namespace {

// Written out from the published tables: Windows-1251 (Microsoft code page
// 1251), KOI8-R (RFC 1489) and DOS (IBM code page 866); Ё and ё are not in it.
struct Letter {
    const char* name;
    unsigned char winCapital, winSmall, koiCapital, koiSmall, dosCapital, dosSmall;
};

// The pages order the letters differently, so no single added number converts them. KOI8-R has its
// capitals above the small letters, А 0xE1 and а 0xC1, and the small DOS letters come in two runs:
// п is 0xAF and р is 0xE0.
constexpr std::array<Letter, 32> Letters = {{
    {"А а", 0xC0, 0xE0, 0xE1, 0xC1, 0x80, 0xA0},
    {"Б б", 0xC1, 0xE1, 0xE2, 0xC2, 0x81, 0xA1},
    {"В в", 0xC2, 0xE2, 0xF7, 0xD7, 0x82, 0xA2},
    {"Г г", 0xC3, 0xE3, 0xE7, 0xC7, 0x83, 0xA3},
    {"Д д", 0xC4, 0xE4, 0xE4, 0xC4, 0x84, 0xA4},
    {"Е е", 0xC5, 0xE5, 0xE5, 0xC5, 0x85, 0xA5},
    {"Ж ж", 0xC6, 0xE6, 0xF6, 0xD6, 0x86, 0xA6},
    {"З з", 0xC7, 0xE7, 0xFA, 0xDA, 0x87, 0xA7},
    {"И и", 0xC8, 0xE8, 0xE9, 0xC9, 0x88, 0xA8},
    {"Й й", 0xC9, 0xE9, 0xEA, 0xCA, 0x89, 0xA9},
    {"К к", 0xCA, 0xEA, 0xEB, 0xCB, 0x8A, 0xAA},
    {"Л л", 0xCB, 0xEB, 0xEC, 0xCC, 0x8B, 0xAB},
    {"М м", 0xCC, 0xEC, 0xED, 0xCD, 0x8C, 0xAC},
    {"Н н", 0xCD, 0xED, 0xEE, 0xCE, 0x8D, 0xAD},
    {"О о", 0xCE, 0xEE, 0xEF, 0xCF, 0x8E, 0xAE},
    {"П п", 0xCF, 0xEF, 0xF0, 0xD0, 0x8F, 0xAF},
    {"Р р", 0xD0, 0xF0, 0xF2, 0xD2, 0x90, 0xE0},
    {"С с", 0xD1, 0xF1, 0xF3, 0xD3, 0x91, 0xE1},
    {"Т т", 0xD2, 0xF2, 0xF4, 0xD4, 0x92, 0xE2},
    {"У у", 0xD3, 0xF3, 0xF5, 0xD5, 0x93, 0xE3},
    {"Ф ф", 0xD4, 0xF4, 0xE6, 0xC6, 0x94, 0xE4},
    {"Х х", 0xD5, 0xF5, 0xE8, 0xC8, 0x95, 0xE5},
    {"Ц ц", 0xD6, 0xF6, 0xE3, 0xC3, 0x96, 0xE6},
    {"Ч ч", 0xD7, 0xF7, 0xFE, 0xDE, 0x97, 0xE7},
    {"Ш ш", 0xD8, 0xF8, 0xFB, 0xDB, 0x98, 0xE8},
    {"Щ щ", 0xD9, 0xF9, 0xFD, 0xDD, 0x99, 0xE9},
    {"Ъ ъ", 0xDA, 0xFA, 0xFF, 0xDF, 0x9A, 0xEA},
    {"Ы ы", 0xDB, 0xFB, 0xF9, 0xD9, 0x9B, 0xEB},
    {"Ь ь", 0xDC, 0xFC, 0xF8, 0xD8, 0x9C, 0xEC},
    {"Э э", 0xDD, 0xFD, 0xFC, 0xDC, 0x9D, 0xED},
    {"Ю ю", 0xDE, 0xFE, 0xE0, 0xC0, 0x9E, 0xEE},
    {"Я я", 0xDF, 0xFF, 0xF1, 0xD1, 0x9F, 0xEF},
}};

// WinToDosChar changes its argument in place; returning the copy gives it the shape that
// Direction::map needs.
unsigned char WinToDosValue(unsigned char c)
{
    Str::WinToDosChar(c);
    return c;
}

unsigned char DosToWinValue(unsigned char c)
{
    Str::DosToWinChar(c);
    return c;
}

enum class Page { Win, Koi, Dos };

unsigned char Capital(const Letter& l, Page page)
{
    return page == Page::Win ? l.winCapital : page == Page::Koi ? l.koiCapital : l.dosCapital;
}

unsigned char Small(const Letter& l, Page page)
{
    return page == Page::Win ? l.winSmall : page == Page::Koi ? l.koiSmall : l.dosSmall;
}

// One conversion in two forms, map for a single byte and pass for a whole string in place. The
// tests hold pass to what map gives, so both entries of a row must belong to the same direction.
struct Direction {
    const char* name;
    Page from, to;
    unsigned char (*map)(unsigned char);
    void (*pass)(std::string&);
};

const std::array<Direction, 4> Directions = {{
    {"WinToKoi", Page::Win, Page::Koi, Str::WinToKoiChar, Str::WinToKoi},
    {"KoiToWin", Page::Koi, Page::Win, Str::KoiToWinChar, Str::KoiToWin},
    {"WinToDos", Page::Win, Page::Dos, WinToDosValue, Str::WinToDos},
    {"DosToWin", Page::Dos, Page::Win, DosToWinValue, Str::DosToWin},
}};

// Each byte equals its index, so after a pass s[b] is what byte b became.
std::string AllBytes()
{
    std::string s(256, '\0');
    for (std::size_t b = 0; b < s.size(); ++b)
        s[b] = static_cast<char>(b);
    return s;
}

TEST(CodePageMaps, AgreeWithThePublishedTablesOnEveryLetter)
{
    for (const Direction& d : Directions) {
        for (const Letter& l : Letters) {
            SCOPED_TRACE(std::string(d.name) + " " + l.name);
            EXPECT_EQ(d.map(Capital(l, d.from)), Capital(l, d.to));
            EXPECT_EQ(d.map(Small(l, d.from)), Small(l, d.to));
        }
    }
}

TEST(CodePageMaps, PassEveryOtherByteUnchanged)
{
    for (const Direction& d : Directions) {
        // Marked by the source page, since each page keeps its letters at other bytes: 0xA0 is a
        // letter in DOS but not in Windows-1251.
        std::array<bool, 256> isLetter{};
        for (const Letter& l : Letters)
            isLetter[Capital(l, d.from)] = isLetter[Small(l, d.from)] = true;
        // The counter is wider than a byte; an unsigned char would wrap from 255 to 0 and the loop
        // would not end.
        for (unsigned b = 0; b < 256; ++b) {
            const auto c = static_cast<unsigned char>(b);
            if (!isLetter[b]) {
                EXPECT_EQ(d.map(c), c) << d.name << " byte " << b;
            }
        }
    }
}

TEST(CodePageMaps, DosToWinLooksUpOnce)
{
    // DOS а is 0xA0 and Windows-1251 а is 0xE0, which is DOS р: a second
    // lookup would give 0xF0.
    EXPECT_EQ(DosToWinValue(0xA0), 0xE0);
    EXPECT_EQ(DosToWinValue(0xE0), 0xF0);
}

TEST(CodePagePasses, LeaveTheEmptyStringUntouched)
{
    for (const Direction& d : Directions) {
        std::string s;
        // The extra capacity makes a swapped or reallocated buffer visible, which comparing the
        // contents of an empty string could not do.
        s.reserve(40);
        const char* data = s.data();
        const std::size_t capacity = s.capacity();
        d.pass(s);
        EXPECT_TRUE(s.empty()) << d.name;
        EXPECT_EQ(s.data(), data) << d.name;
        EXPECT_EQ(s.capacity(), capacity) << d.name;
    }
}

TEST(CodePagePasses, MapEachOfTheByteValuesInPlace)
{
    for (const Direction& d : Directions) {
        SCOPED_TRACE(d.name);
        std::string s = AllBytes();
        d.pass(s);
        ASSERT_EQ(s.size(), 256u);
        for (unsigned b = 0; b < 256; ++b)
            EXPECT_EQ(static_cast<unsigned char>(s[b]), d.map(static_cast<unsigned char>(b))) << b;
        // Only DosToWin changes bytes below 0xC0.
        if (d.from != Page::Dos) {
            EXPECT_EQ(s.substr(0, 0xC0), AllBytes().substr(0, 0xC0));
        }
    }
}

TEST(CodePagePasses, ConvertLettersAroundYoZeroBytesAndLineBreaks)
{
    const struct {
        const char* what;
        void (*pass)(std::string&);
        // The literals carry the s suffix because some hold zero bytes, where a plain C string
        // would end.
        std::string input, expected;
    } cases[] = {
        // Windows-1251 Ё and ё stay: KOI8-R ╗ ╦, DOS и ╕.
        {"WinToKoi Ёлка ё", Str::WinToKoi, "\xA8\xEB\xEA\xE0 \xB8"s, "\xA8\xCC\xCB\xC1 \xB8"s},
        {"WinToDos Ёлка ё", Str::WinToDos, "\xA8\xEB\xEA\xE0 \xB8"s, "\xA8\xAB\xAA\xA0 \xB8"s},
        // KOI8-R ё and Ё stay: Windows-1251 Ј and і.
        {"KoiToWin ёлка Ё", Str::KoiToWin, "\xA3\xCC\xCB\xC1 \xB3"s, "\xA3\xEB\xEA\xE0 \xB3"s},
        {"WinToKoi zero bytes", Str::WinToKoi, "\xCF\x00\xF0\x00"s, "\xF0\x00\xD2\x00"s},
        {"DosToWin zero bytes and CR LF", Str::DosToWin, "\x00\xA0\x00\r\n\xE0\xEF"s,
         "\x00\xE0\x00\r\n\xF0\xFF"s},
    };
    for (const auto& c : cases) {
        std::string s = c.input;
        c.pass(s);
        EXPECT_EQ(s, c.expected) << c.what;
    }
}

TEST(CodePageRoundTrips, KoiMapsUndoEachOtherOnEveryByte)
{
    std::string s = AllBytes();
    Str::WinToKoi(s);
    Str::KoiToWin(s);
    EXPECT_EQ(s, AllBytes());
    // The second trip takes the maps in the other order and starts from the result of the first.
    Str::KoiToWin(s);
    Str::WinToKoi(s);
    EXPECT_EQ(s, AllBytes());
}

// Bytes first..last come back from the round trip shifted by shift; every
// other byte comes back unchanged.
struct Irreversible {
    unsigned first, last;
    int shift;
};

std::string AllBytesAfterRoundTrip(const std::vector<Irreversible>& lost)
{
    std::string s = AllBytes();
    for (const Irreversible& range : lost)
        for (unsigned b = range.first; b <= range.last; ++b)
            s[b] = static_cast<char>(static_cast<int>(b) + range.shift);
    return s;
}

TEST(CodePageRoundTrips, WinToDosThenDosToWinRaisesBytes80ToAF)
{
    // Not letters in Windows-1251, so passed unchanged, but DOS А..п.
    // 0xA8 Ё comes back as и, 0xAB « as л, 0x97 — as Ч, 0xA0 no-break space as а.
    const std::string expected = AllBytesAfterRoundTrip({{0x80, 0xAF, +0x40}});
    std::string s = AllBytes();
    Str::WinToDos(s);
    Str::DosToWin(s);
    EXPECT_EQ(s, expected);
}

TEST(CodePageRoundTrips, DosToWinThenWinToDosLowersBytesC0ToDFAndF0ToFF)
{
    // DOS box drawing 0xC0..0xDF comes back as А..Я, and 0xF0..0xFF (Ё, ё,
    // …, no-break space) as р..я.
    const std::string expected = AllBytesAfterRoundTrip({{0xC0, 0xDF, -0x40}, {0xF0, 0xFF, -0x10}});
    std::string s = AllBytes();
    Str::DosToWin(s);
    Str::WinToDos(s);
    EXPECT_EQ(s, expected);
}

// Swaps the upper half end for end: 0x80 becomes 0xFF and 0xFF becomes 0x80. As 0x17F is odd, no
// byte there maps to itself.
constexpr ByteTable UpperReversed()
{
    ByteTable map = Str::detail::IdentityMap();
    for (std::size_t b = 0x80; b < 0x100; ++b)
        map[b] = static_cast<unsigned char>(0x17F - b);
    return map;
}

// Moves 0x90..0x9F to 0xE0..0xEF and leaves the other rows alone, so a path that picks the wrong
// row of sixteen shows.
constexpr ByteTable OnlyRow90Changed()
{
    ByteTable map = Str::detail::IdentityMap();
    for (std::size_t b = 0x90; b < 0xA0; ++b)
        map[b] = static_cast<unsigned char>(b + 0x50);
    return map;
}

struct NamedTable {
    const char* name;
    ByteTable table;
};

// The four code-page maps, one that changes every row 0x80..0xF0 and one
// that changes a single row.
const std::array<NamedTable, 6> Tables = {{
    {"WinToKoi", Str::detail::WinToKoiMap},
    {"KoiToWin", Str::detail::KoiToWinMap},
    {"WinToDos", Str::detail::WinToDosMap},
    {"DosToWin", Str::detail::DosToWinMap},
    {"UpperReversed", UpperReversed()},
    {"OnlyRow90Changed", OnlyRow90Changed()},
}};

// The reference for the mapper: one lookup per byte with no use of ApplyMap. It works on its own
// copy, so the caller's source stays unmapped.
std::vector<unsigned char> Mapped(const ByteTable& table, std::vector<unsigned char> bytes)
{
    for (unsigned char& b : bytes)
        b = table[b];
    return bytes;
}

// A byte the table changes, so that a stray write shows.
unsigned char GuardFor(const ByteTable& table)
{
    // The search has no upper bound, so the table must change some byte from 0x80 up, as all of
    // Tables do. WinToKoi gives 0xC0 and OnlyRow90Changed gives 0x90.
    unsigned b = 0x80;
    while (table[b] == b)
        ++b;
    return static_cast<unsigned char>(b);
}

// Random text: in every 16 bytes about lettersIn16 Windows-1251 letters, 2
// bytes of any value and the rest ASCII.
std::vector<unsigned char> RandomText(std::size_t n, unsigned seed, unsigned lettersIn16 = 12)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes) {
        const unsigned kind = byte(random) % 16;
        const unsigned value = byte(random);
        // kind runs evenly over 0..15 and picks the sort of byte. Value 0x95 becomes 0xD5 as a
        // letter, stays 0x95 as any value and becomes 0x15 as ASCII. With lettersIn16 at 0, about
        // 14 in 16 are ASCII.
        b = static_cast<unsigned char>(kind < lettersIn16 ? 0xC0 | value : kind < lettersIn16 + 2 ? value : value & 0x7F);
    }
    return bytes;
}

class ByteMapPath : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no instruction is executed that
        // this processor does not have.
        if (!Str::detail::PathAvailable(GetParam()))
            GTEST_SKIP() << "not available on this processor";
    }

    void Apply(const ByteTable& table, unsigned char* data, std::size_t n) const
    {
        // The path is named outright, so the slower ones are tested even where a faster one is
        // available.
        Str::detail::ApplyMap(table, data, n, GetParam());
    }
};

TEST_P(ByteMapPath, MapsEveryByteValueInEveryLane)
{
    for (const NamedTable& t : Tables) {
        // Sixty-four rotations carry each value through every position of a 64-byte block: 0x85
        // stands at position 5 with rotation 0, at 4 with rotation 1, and so on round. The array
        // is aligned to 64, so index and position in the block agree.
        for (unsigned rotation = 0; rotation < 64; ++rotation) {
            alignas(64) std::array<unsigned char, 256> bytes;
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<unsigned char>(i + rotation);
            // ApplyMap overwrites its input, so the original is kept to work out the expected
            // bytes.
            const std::vector<unsigned char> before(bytes.begin(), bytes.end());
            Apply(t.table, bytes.data(), bytes.size());
            ASSERT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.end()), Mapped(t.table, before))
                << t.name << " rotation " << rotation;
        }
    }
}

TEST_P(ByteMapPath, MapsEveryLengthAtEveryAlignmentAndWritesNothingElse)
{
    constexpr std::size_t Guard = 64;
    constexpr std::size_t MaxLength = 200;
    const std::vector<unsigned char> source = RandomText(MaxLength, 1);
    for (const NamedTable& t : Tables) {
        const unsigned char guard = GuardFor(t.table);
        for (std::size_t offset = 0; offset < 64; ++offset) {
            for (std::size_t length = 0; length <= MaxLength; ++length) {
                // Room for the largest case with a full guard behind it: 64 guard bytes, an offset
                // of up to 63, 200 bytes of text and 64 more come to 391 of the 392.
                alignas(64) std::array<unsigned char, Guard + 64 + MaxLength + Guard> buffer;
                buffer.fill(guard);
                unsigned char* data = buffer.data() + Guard + offset;
                std::copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length), data);

                Apply(t.table, data, length);

                // The expected buffer is all guard except for the mapped text, so one comparison
                // covers the result and the untouched bytes on both sides.
                std::vector<unsigned char> expected(buffer.size(), guard);
                const std::vector<unsigned char> mapped = Mapped(
                    t.table, std::vector<unsigned char>(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length)));
                std::copy(mapped.begin(), mapped.end(), expected.begin() + static_cast<std::ptrdiff_t>(Guard + offset));
                ASSERT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.end()), expected)
                    << t.name << " offset " << offset << " length " << length;
            }
        }
    }
}

// Each buffer is exactly as long as its text, so that a read past the end
// shows under AddressSanitizer.
TEST_P(ByteMapPath, ReadsNothingPastTheEnd)
{
    // Length 0 is included: data() of an empty vector may be null, and the mapper has to accept
    // that with a count of zero.
    for (std::size_t length = 0; length <= 200; ++length) {
        const std::vector<unsigned char> source = RandomText(length, static_cast<unsigned>(length));
        std::vector<unsigned char> bytes = source;
        Apply(Str::detail::WinToKoiMap, bytes.data(), bytes.size());
        ASSERT_EQ(bytes, Mapped(Str::detail::WinToKoiMap, source)) << length;
    }
}

TEST_P(ByteMapPath, MapsLargeRandomBuffers)
{
    const struct {
        std::size_t length, offset;
        unsigned lettersIn16;
    } sizes[] = {{4097, 0, 12}, {65536 + 63, 1, 0}, {(1u << 20) + 37, 3, 12}};
    for (const NamedTable& t : Tables) {
        for (const auto& size : sizes) {
            const std::vector<unsigned char> source = RandomText(size.offset + size.length, 7, size.lettersIn16);
            std::vector<unsigned char> bytes = source;
            Apply(t.table, bytes.data() + size.offset, size.length);
            std::vector<unsigned char> expected = Mapped(t.table, source);
            // Mapped converts the whole vector, but Apply starts at the offset; the bytes ahead of
            // it are put back to their source values, as they must not change.
            std::copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(size.offset), expected.begin());
            ASSERT_EQ(bytes, expected) << t.name << " length " << size.length;
        }
    }
}

std::string PathName(const ::testing::TestParamInfo<Path>& info)
{
    // GoogleTest accepts only letters, digits and underscores in these names and wants each to be
    // unique, so a path added without a name of its own could clash.
    return Str::detail::Name(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, ByteMapPath, ::testing::ValuesIn(Str::detail::AllPaths), PathName);

TEST(ByteMapDispatch, ChoosesAnAvailablePath)
{
    // The scalar path has to be available on every processor, so there is one to fall back on.
    EXPECT_TRUE(Str::detail::PathAvailable(Path::Scalar));
    EXPECT_TRUE(Str::detail::PathAvailable(Str::detail::FastestPath()));
}

} // namespace
