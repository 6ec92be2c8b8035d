// SPDX-License-Identifier: MIT
#include "conversions/Utf8Letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

using Str::detail::LetterMap;
using Str::detail::LetterPath;

namespace {

// Every letter onto another one, and a few onto characters of other leads
// (é, ѐ, ѹ), so that a lead byte can change too.
LetterMap TestMap()
{
    LetterMap map;
    for (unsigned place = 0; place < 64; ++place) {
        unsigned point = 0x410 + (place * 7 + 3) % 64;
        if (place % 21 == 5)
            point = place == 5 ? 0xE9 : place == 26 ? 0x450 : 0x479;
        map.lead[place] = static_cast<unsigned char>(0xC0 | point >> 6);
        map.trail[place] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    }
    return map;
}

// The plain reading: character by character through the code point, up to
// the first that is neither ASCII nor one of А..я in two bytes.
std::string ModelMapped(const LetterMap& map, const std::string& in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += in[i++];
            continue;
        }
        if (b < 0xC0 || b > 0xDF || i + 1 == in.size() || (static_cast<unsigned char>(in[i + 1]) & 0xC0) != 0x80)
            break;
        const unsigned point = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
        if (point < 0x410 || point > 0x44F)
            break;
        out += static_cast<char>(map.lead[point - 0x410]);
        out += static_cast<char>(map.trail[point - 0x410]);
        i += 2;
    }
    return out;
}

class Utf8LettersPath : public ::testing::TestWithParam<LetterPath> {
protected:
    void SetUp() override
    {
        if (!Str::detail::LetterPathAvailable(GetParam()))
            GTEST_SKIP() << "not available on this processor";
    }

    // The path on a copy of in and into a buffer, each of in's exact size,
    // so that AddressSanitizer sees a byte read or written past them.
    void ExpectLikeModel(const LetterMap& map, const std::string& in) const
    {
        const std::string expected = ModelMapped(map, in);
        const std::unique_ptr<unsigned char[]> bytes(new unsigned char[in.size() + 1]);
        const std::unique_ptr<unsigned char[]> out(new unsigned char[in.size() + 1]);
        std::copy(in.begin(), in.end(), bytes.get());
        const std::size_t took = Str::detail::MapLetters(map, bytes.get(), in.size(), out.get(), GetParam());
        ASSERT_EQ(took, expected.size()) << in.size() << " bytes";
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.get()), took), expected);
        ASSERT_EQ(Str::detail::MapLetters(map, bytes.get(), in.size(), nullptr, GetParam()), took);
    }
};

// What stops a stretch, and what must not: ASCII, letters at both ends of
// both leads, Ё ё and the rest of the Cyrillic block around the letters,
// other two-byte characters, three- and four-byte ones, continuation bytes
// alone, a lead cut short, and leads before the wrong second byte.
const std::vector<std::string> Pieces = {
    "a", " ", "\n", "7", "А", "п", "р", "я", "Ж", "ш", "Ё", "ё", "Ѐ", "ѐ", "é", "—", "€", "😀",
    "\x80", "\xBF", "\xD0", "\xD1", "\xD0\x8F", "\xD1\x90", "\xD0\xC0", std::string(1, '\0'),
};

TEST_P(Utf8LettersPath, MapsTheStretchOfAsciiAndLettersAsThePlainReading)
{
    const LetterMap map = TestMap();
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> common(0, 7);  // mostly letters and ASCII
    std::uniform_int_distribution<std::size_t> any(0, Pieces.size() - 1);
    std::uniform_int_distribution<int> stopEvery(1, 200);
    for (int round = 0; round < 3000; ++round) {
        std::string in;
        const int every = stopEvery(random);
        for (int n = 0; n < 150; ++n)
            in += Pieces[n % every == every - 1 ? any(random) : common(random)];
        ExpectLikeModel(map, in);
    }
}

// A letter cut by every block boundary, and a stretch that ends at every
// place near the end of the text.
TEST_P(Utf8LettersPath, HandlesLettersAcrossBlocksAndTheEndOfTheText)
{
    const LetterMap map = TestMap();
    for (std::size_t ascii = 0; ascii < 70; ++ascii) {
        const std::string lead(ascii, 'x');
        ExpectLikeModel(map, lead + "Яя" + std::string(40, 'y') + "ёЯ");
        ExpectLikeModel(map, lead + "Ж");
        ExpectLikeModel(map, lead + "\xD0");
        ExpectLikeModel(map, lead + "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ—");
    }
    ExpectLikeModel(map, "");
}

std::string PathName(const ::testing::TestParamInfo<LetterPath>& info)
{
    const char* const names[] = {"Scalar", "Avx2", "Avx512Vbmi"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AllPaths, Utf8LettersPath, ::testing::ValuesIn(Str::detail::AllLetterPaths), PathName);

} // namespace
