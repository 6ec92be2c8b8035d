// SPDX-License-Identifier: MIT
#include "repair/Repair.h"
#include "repair/Shapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace Glyphmill::Repair;
using Decoder = std::optional<std::string> (*)(std::string_view);

// One row of the tables below: the decoder is called directly, without the engine's search around
// it, so a row pins down when that decoder alone accepts or declines a text.
struct ShapeCase {
    const char* name;
    Decoder decode;
    std::string in;
    std::optional<std::string> out; // nothing: left as it is
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShapeCase. Without it a failing row would be printed as the raw bytes of the struct instead of
// its name.
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodesShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(DecodesShape, OnlyWhereEscapesAreTheLetters)
{
    const ShapeCase& c = GetParam();
    // Two optionals are compared, so a decoder that declines must return nothing: handing back the
    // input unchanged fails a row that expects std::nullopt.
    EXPECT_EQ(c.decode(c.in), c.out);
}

using namespace Glyphmill::Repair::detail;

// Rows come in pairs that mark a limit: two escaped Cyrillic letters decode, one beside a no-break
// space does not. The surrogate pair gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, while a lone
// half stays spelled out and the rest still decodes. Octal \320\224 is the bytes D0 94, "Д". Byte
// F0 is "р" in the 1251 row and "П" in the KOI8-R row, so the code page has to be chosen from more
// than a single byte.
INSTANTIATE_TEST_SUITE_P(Escapes, DecodesShape, testing::Values(
    ShapeCase{"json", DecodeUnicodeEscapes, R"({"error": "\u041e\u0448\u0438\u0431\u043a\u0430"})", R"({"error": "Ошибка"})"},
    ShapeCase{"surrogate_pair", DecodeUnicodeEscapes, R"(\u041e\u043a \ud83d\ude00)", "Ок 😀"},
    ShapeCase{"lone_surrogate_stays", DecodeUnicodeEscapes, R"(\u041e\u043a \ud83d)", R"(Ок \ud83d)"},
    ShapeCase{"python_long_form", DecodeUnicodeEscapes, R"(\U0000041f\U00000440\u0438)", "При"},
    ShapeCase{"path_stays", DecodeUnicodeEscapes, R"(C:\temp\u0041.txt)", std::nullopt},
    ShapeCase{"escaped_backslash_stays", DecodeUnicodeEscapes, R"(printf("\\u041f\\u0440");)", std::nullopt},
    ShapeCase{"one_letter_is_no_evidence", DecodeUnicodeEscapes, R"(sep = "\u00a0\u041f")", std::nullopt},
    ShapeCase{"pattern_range_stays", DecodeUnicodeEscapes, R"(regex: [\u0400-\u04FF]+)", std::nullopt},
    ShapeCase{"python_bytes", DecodeByteEscapes, R"(b'\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82')", "b'Привет'"},
    ShapeCase{"git_octal", DecodeByteEscapes, R"(modified:   "\320\224\320\276\320\272.txt")", R"(modified:   "Док.txt")"},
    ShapeCase{"bytes_in_1251", DecodeByteEscapes, R"(\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0)", "Привет, мир"},
    ShapeCase{"bytes_in_koi8", DecodeByteEscapes, R"(\xf0\xd2\xc9\xd7\xc5\xd4 \xcd\xc9\xd2)", "Привет мир"},
    ShapeCase{"byte_order_mark_stays", DecodeByteEscapes, R"(if (s[0] == '\xff' && s[1] == '\xfe'))", std::nullopt},
    ShapeCase{"ascii_bytes_stay", DecodeByteEscapes, R"(printf("\x1b[31m\x41\101");)", std::nullopt},
    ShapeCase{"numeric_references", DecodeCharReferences, "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;, &#x43C;&#x438;&#x440;!", "Привет, мир!"},
    ShapeCase{"typography", DecodeCharReferences, "&laquo;Война и мир&raquo; &mdash; роман", "«Война и мир» — роман"},
    ShapeCase{"dash_in_its_place", DecodeCharReferences, "Да &mdash; нет", "Да — нет"},
    ShapeCase{"named_in_prose_stays", DecodeCharReferences, "Неразрывный пробел в HTML — это &nbsp;.", std::nullopt},
    ShapeCase{"numeric_range_stays", DecodeCharReferences, "от &#1040; до &#1071;", std::nullopt},
    ShapeCase{"amp_in_prose_stays", DecodeCharReferences, "Пишите &amp; вместо амперсанда", std::nullopt},
    ShapeCase{"at_and_t_stays", DecodeCharReferences, "AT&T и Procter & Gamble", std::nullopt},
    ShapeCase{"markup_names_stay", DecodeCharReferences, "Тег &lt;div&gt; задаёт блок", std::nullopt}));

// The line break and space between adjacent MIME words vanish, but the space before "за май"
// stays. A soft break may fall between D0 and B0, the two bytes of "а", so breaks must go before
// UTF-8 is read. An "=" without two hex digits, as in "x=1;", makes the whole text declined. Bare
// percent text decodes %2C%20 to a comma and a space; in a URL %20, %26, %3D and %25 stay, because
// a decoded %26 would split the query.
INSTANTIATE_TEST_SUITE_P(MailWeb, DecodesShape, testing::Values(
    ShapeCase{"mime_b_utf8", DecodeMimeWords, "=?UTF-8?B?0J7RgtGH0ZHRgg==?=", "Отчёт"},
    ShapeCase{"mime_q_koi8", DecodeMimeWords, "=?koi8-r?Q?=EF=D4=DE=A3=D4?=", "Отчёт"},
    ShapeCase{"mime_adjacent_join", DecodeMimeWords, "Subject: =?utf-8?Q?=D0=9E=D1=82?=\r\n =?utf-8?Q?=D1=87=D1=91=D1=82?= за май",
              "Subject: Отчёт за май"},
    ShapeCase{"mime_unknown_charset_stays", DecodeMimeWords, "=?x-unknown?B?0J7RgtGH0ZHRgg==?=", std::nullopt},
    ShapeCase{"mime_bad_utf8_stays", DecodeMimeWords, "=?utf-8?Q?=D0=D0?=", std::nullopt},
    ShapeCase{"qp_soft_break", DecodeQuotedPrintable, "=D0=94=D0=BE=D0=B1=D1=80=D1=8B=D0=B9 =D0=B4=\n=D0=B5=D0=BD=D1=8C!", "Добрый день!"},
    ShapeCase{"qp_break_in_a_letter", DecodeQuotedPrintable, "=D0=94=D0=\r\n=B0", "Да"},
    ShapeCase{"qp_other_equals_stays", DecodeQuotedPrintable, "x=1; =D0=94=D0=B0", std::nullopt},
    ShapeCase{"percent_bare", DecodePercentEncoding, "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%2C%20%D0%BC%D0%B8%D1%80", "Привет, мир"},
    ShapeCase{"percent_url", DecodePercentEncoding, "https://ru.wikipedia.org/wiki/%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0",
              "https://ru.wikipedia.org/wiki/Москва"},
    ShapeCase{"percent_url_keeps_reserved", DecodePercentEncoding,
              "https://example.ru/?q=%D0%B4%D0%B0%20%D0%BD%D0%B5%D1%82%26x%3D1%25", "https://example.ru/?q=да%20нет%26x%3D1%25"},
    ShapeCase{"percent_url_1251", DecodePercentEncoding, "http://site.ru/search?q=%CC%EE%F1%EA%E2%E0", "http://site.ru/search?q=Москва"},
    ShapeCase{"price_stays", DecodePercentEncoding, "price=100% и скидка 5%", std::nullopt},
    ShapeCase{"ascii_url_stays", DecodePercentEncoding, "https://example.com/a%20b", std::nullopt}));

// The engine undoes a shape as the outer layer of its chain and goes on
// with the code pages from the text it gives.
TEST(RepairShapes, ShapeIsTheChainsOuterLayer)
{
    // The page the text was shown in comes first, its real encoding second. "П" is D0 9F in UTF-8,
    // which Windows-1251 shows as U+0420 U+045F, the first two escapes of garbled.
    const Layer utf8As1251{Encoding::Windows1251, Encoding::Utf8};
    // Both encodings are the same because this layer changes only the spelling, not the code page.
    const Layer escapes{Encoding::Utf8, Encoding::Utf8, Shape::UnicodeEscapes};
    const std::string garbled = R"(\u0420\u045f\u0421\u0402\u0420\u0451\u0420\u0406\u0420\u00b5\u0421\u201a)";
    const Result result = RepairText(garbled);
    EXPECT_EQ(result.text, "Привет");
    // The outermost layer stands first: the escapes are undone before the code page.
    EXPECT_EQ(result.chain, (Chain{escapes, utf8As1251}));
    // Fatal on failure, since the next check indexes parts[0].
    ASSERT_EQ(result.parts.size(), 1u);
    // A part's size is counted in the garbled input: 12 escapes of 6 bytes make 72, against the 12
    // bytes of the repaired word.
    EXPECT_EQ(result.parts[0].size, garbled.size());
    EXPECT_EQ(DescribeChain(result.chain), "\\u escapes, then UTF-8 shown as Windows-1251");
    EXPECT_EQ(DescribeChainRu(result.chain),
              "экранированные \\u-последовательности, а до того UTF-8, прочитанный как Windows-1251");

    // The overload with a callback may hand the text over in several runs, so they are appended in
    // order and compared as a whole.
    std::string handed;
    const Result sunk = RepairText(garbled, [&](std::string_view run) { handed += run; });
    EXPECT_EQ(handed, result.text);
    EXPECT_EQ(sunk.chain, result.chain);
    EXPECT_EQ(Candidates(garbled, 2).front().text, result.text);
}

TEST(RepairShapes, LayersOfShapesAndPages)
{
    // The first row's separating space comes from inside the second encoded word, whose bytes
    // start with 20; the one between the words is dropped. KOI8-R belongs to the MIME layer and
    // gets no layer of its own. In the second row %26laquo%3B becomes &laquo; and only then «, so
    // two layers are named.
    const struct {
        std::string in;
        std::string out;
        std::string said;
    } cases[] = {
        {"=?koi8-r?B?78TJzg==?= =?koi8-r?B?IMTXwQ==?=", "Один два", "MIME (RFC 2047)"},
        {"%26laquo%3B%D0%94%D0%B0%26raquo%3B", "«Да»", "URL encoding, then HTML character references"},
    };
    for (const auto& c : cases) {
        const Result result = RepairText(c.in);
        EXPECT_EQ(result.text, c.out) << c.in;
        EXPECT_EQ(DescribeChain(result.chain), c.said) << c.in;
    }
}

// Repairing a repaired text changes nothing: where the search would change
// a decoded text that reads as Russian already (a URL whose "q=" it takes
// for garbling), the text is left as it came.
TEST(RepairShapes, ARepairIsItsOwnRepair)
{
    // Only stability is asked here, not what the first repair gives: a text left as it came passes
    // too. The first input has escapes that lost a backslash or a "u", the last mixes two shapes.
    for (const std::string text : {
             R"(\u041e\u0448\u0438fu0431\u043a\0448\u0438fu0431\u043au0430)",
             "https://example.ru/search?q=%D0%A9%D0%B5%D0%BD%D0%BE%D0%BA%20%D1%81%D0%B3%D1%80%D1%8B%D0%B7",
             "=?UTF-8?B?0J7RgtGH0ZHRgg==?= =D0=94=D0=B0",
         }) {
        const std::string once = RepairText(text).text;
        EXPECT_EQ(RepairText(once).text, once) << text;
    }
}

// What only looks like a shape is no repair.
TEST(RepairShapes, LookAlikesStay)
{
    // Some of these hold no complete shape, such as a MIME word without its closing "?="; others
    // hold a valid escape or reference that belongs to a path, to code or to prose.
    for (const std::string text : {
             R"(C:\temp\u0041.txt)",
             R"(const char* esc = "\x1b[0m";)",
             "price=100%",
             "AT&T",
             "Рецепт: соль &amp; перец",
             "a=b&c=d",
             "https://ru.wikipedia.org/wiki/Москва",
             "if (x == '\\xff') return -1;",
             "=?utf-8?Q?broken",
         }) {
        const Result result = RepairText(text);
        EXPECT_EQ(result.text, text);
        // Checked apart from the text, so that a result with equal text cannot still report a
        // repair.
        EXPECT_FALSE(result.changed()) << text;
    }
}

} // namespace
