// SPDX-License-Identifier: MIT
#include "repair/FileEncodings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace Glyphmill::Repair;

// The text in an encoding, as the C library's iconv writes it.
std::string Iconv(const std::string& utf8, const char* to)
{
    const std::string command = std::string("printf '%s' '") + utf8 + "' | iconv -f UTF-8 -t " + to;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.append(buffer, n);
    return out;
}

const std::string Letter =
    "Добрый день! Высылаю протокол вчерашнего совещания и список задач на неделю. "
    "Прошу до пятницы прислать замечания, в понедельник утверждаем окончательный вариант.";

// Each encoding of a letter, as iconv writes it, is told and read back.
TEST(FileEncodings, TellsAndDecodesEachEncoding)
{
    const struct {
        const char* iconv;
        FileEncoding encoding;
    } cases[] = {
        {"CP1251", FileEncoding::Windows1251}, {"KOI8-R", FileEncoding::Koi8R},
        {"CP866", FileEncoding::Dos866},       {"MAC-CYRILLIC", FileEncoding::MacCyrillic},
        {"ISO-8859-5", FileEncoding::Iso8859_5}, {"UTF-16LE", FileEncoding::Utf16LE},
        {"UTF-16BE", FileEncoding::Utf16BE},   {"UTF-32LE", FileEncoding::Utf32LE},
        {"UTF-32BE", FileEncoding::Utf32BE},
    };
    for (const auto& c : cases) {
        const std::string bytes = Iconv(Letter, c.iconv);
        ASSERT_FALSE(bytes.empty()) << c.iconv;
        EXPECT_EQ(GuessFileEncoding(bytes), c.encoding) << c.iconv;
        EXPECT_EQ(DecodeFile(bytes, c.encoding), Letter) << c.iconv;
        EXPECT_EQ(FileEncodingNamed(c.iconv), c.encoding) << c.iconv;
    }
}

// KOI8-U differs from KOI8-R in eight bytes, Ukrainian letters in place of
// box drawing: a Russian text is KOI8-R, one with those letters KOI8-U.
TEST(FileEncodings, KnowsKoi8UByItsUkrainianLetters)
{
    const std::string ukrainian = "Київ, ґанок і Єва, їжак. Іван і Ґалаґан!";
    const std::string bytes = Iconv(ukrainian, "KOI8-U");
    EXPECT_EQ(DecodeFile(bytes, FileEncoding::Koi8U), ukrainian);
    EXPECT_EQ(GuessFileEncoding(bytes), FileEncoding::Koi8U);
    EXPECT_EQ(GuessFileEncoding(Iconv(Letter, "KOI8-U")), FileEncoding::Koi8R);
}

TEST(FileEncodings, ByteOrderMarksDecideAndGo)
{
    const std::string le = Iconv("Да", "UTF-16");  // glibc writes a mark, then little-endian
    ASSERT_EQ(le.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(GuessFileEncoding(le), FileEncoding::Utf16LE);
    EXPECT_EQ(DecodeFile(le, FileEncoding::Utf16LE), "Да");
    EXPECT_TRUE(LooksWide(Iconv(Letter, "UTF-16LE")));
    EXPECT_TRUE(LooksWide(Iconv("plain ascii text", "UTF-32BE")));
    EXPECT_FALSE(LooksWide(Letter));
    EXPECT_FALSE(LooksWide("plain ascii text"));
}

TEST(FileEncodings, WhatIsNoTextSaysWhere)
{
    std::size_t bad = 99;
    EXPECT_EQ(DecodeFile(std::string("\x1f\x04\x20", 3), FileEncoding::Utf16LE, &bad), std::nullopt);
    EXPECT_EQ(bad, 2u);
    EXPECT_EQ(DecodeFile(std::string("\x1f\x04\x00\xd8\x41\x00", 6), FileEncoding::Utf16LE, &bad), std::nullopt);
    EXPECT_EQ(bad, 2u); // a high surrogate with no low one after it
    EXPECT_EQ(DecodeFile(std::string("\x00\x00\x11\x00", 4), FileEncoding::Utf32LE, &bad), std::nullopt);
    EXPECT_EQ(FileEncodingNamed("no-such-page"), std::nullopt);
}

} // namespace
