// SPDX-License-Identifier: MIT
#include "repair/Codecs.h"
#include "repair/Repair.h"
#include "tests/repair/Garble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Glyphmill::Repair;
using E = Encoding;
using RepairTest::Garble;
using RepairTest::Garblings;

const Chain Utf8As1251 = {{E::Windows1251, E::Utf8}};
const std::string Lost = "\xEF\xBF\xBD"; // U+FFFD

std::string Describe(const Chain& chain)
{
    return DescribeChain(chain);
}

// Sentences written for these tests, apart from the evaluation corpus; the
// last holds characters that KOI8-R and some other code pages lack, so it
// cannot be garbled through them.
const std::vector<std::string> Sentences = {
    "Приходите завтра к девяти, обсудим план работ.",
    "Ваш код подтверждения: 7731. Никому его не сообщайте!",
    "Шеф уехал в Тверь, вернётся в четверг вечером.",
    "Ёлочные игрушки лежат на антресоли — достань, пожалуйста, «шары» и гирлянду № 2.",
};

// The engine's code pages, generated once, against the C library's iconv
// read now: every byte both ways, undefined bytes as the same number.
TEST(RepairCodePages, MatchIconvByteForByte)
{
    for (const E page : {E::Windows1251, E::Windows1252, E::Koi8R, E::Dos866, E::MacCyrillic, E::Iso8859_5}) {
        SCOPED_TRACE(EncodingName(page));
        detail::Units bytes;
        for (std::uint16_t b = 0; b < 256; ++b)
            bytes.push_back(b);
        std::u32string points;
        EXPECT_EQ(detail::Decode(page, bytes, points, 0), 0u);
        const auto& reference = RepairTest::Table(page);
        EXPECT_EQ(points, std::u32string(reference.begin(), reference.end()));
        detail::Units back;
        ASSERT_TRUE(detail::Encode(page, points, back));
        EXPECT_EQ(back, bytes);
        if (page == E::Windows1251) {
            EXPECT_EQ(points[0x98], U'\u0098');
        }
    }
}

TEST(RepairLayers, EveryGarblingOfOurSentencesIsUndone)
{
    std::size_t garbled = 0;
    for (const std::string& sentence : Sentences)
        for (const Chain& chain : Garblings()) {
            SCOPED_TRACE(sentence + " garbled as " + Describe(chain));
            const std::optional<std::string> text = Garble(sentence, chain);
            if (!text)
                continue;
            ++garbled;
            const Result result = RepairText(*text);
            EXPECT_EQ(result.text, sentence);
            EXPECT_EQ(result.lost, 0u);
            EXPECT_EQ(result.changed(), *text != sentence);
            // The repair of a repair leaves it as it is.
            EXPECT_FALSE(RepairText(result.text).changed());
        }
    EXPECT_GE(garbled, Garblings().size() * 3);
}

// The looks of the garblings, each undone by its chain.
TEST(RepairLayers, TheCommonLooksOfOneWordAreUndoneByTheirChains)
{
    const struct {
        const char* garbled;
        Chain chain;
    } cases[] = {
        {"РџСЂРёРІРµС‚", Utf8As1251},
        {"ÐŸÑ€Ð¸Ð²ÐµÑ‚", {{E::Windows1252, E::Utf8}}},
        {"п÷я─п╦п╡п╣я┌", {{E::Koi8R, E::Utf8}}},
        {"╨Я╤А╨╕╨▓╨╡╤В", {{E::Dos866, E::Utf8}}},
        {"Ïðèâåò", {{E::Windows1252, E::Windows1251}}},
        {"оПХБЕР", {{E::Koi8R, E::Windows1251}}},
        {"╧ЁштхЄ", {{E::Dos866, E::Windows1251}}},
        {"рТЙЧЕФ", {{E::Windows1251, E::Koi8R}}},
        {"ЏаЁўҐв", {{E::Windows1251, E::Dos866}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.garbled);
        const Result result = RepairText(c.garbled);
        EXPECT_EQ(result.text, "Привет");
        EXPECT_EQ(Describe(result.chain), Describe(c.chain));
        ASSERT_EQ(result.parts.size(), 1u);
        EXPECT_EQ(result.parts[0].size, std::string(c.garbled).size());
    }
    const std::string twice = *Garble("Привет", {Utf8As1251[0], Utf8As1251[0]});
    EXPECT_EQ(RepairText(twice).text, "Привет");
    EXPECT_EQ(RepairText(twice).chain.size(), 2u);
}

// Garblings that other readings once won over, each undone by its chain:
// small letters of ISO-8859-5 shown as Windows-1251 look as capitals of
// Windows-1251 shown as ISO-8859-5 do, which hardly any program shows text
// as, and the common garbling wins; a text whose only characters outside
// ASCII are typographic signs, shown as their three UTF-8 bytes, is garbled
// all the same; a text of small letters with one capital, shown as Mac
// Cyrillic, which changes that capital alone, is repaired whole; a letter
// alone read from the characters its UTF-8 was shown as is a repair.
TEST(RepairLayers, LooksThatAnotherReadingOnceWonAreUndone)
{
    const Chain iso = {{E::Windows1251, E::Iso8859_5}};
    const Chain mac = {{E::MacCyrillic, E::Windows1251}};
    const struct {
        const char* text;
        Chain chain;
    } cases[] = {
        {"привет, ты где щас?", iso}, {"нет", iso},         {"объявление", iso},
        {"1941—1945", Utf8As1251},    {"10–15 €", Utf8As1251}, {"“OK” …", Utf8As1251},
        {"хз, спроси у Вадима, он шарит в этом", mac},
        {"я", Utf8As1251}, {"я", {Utf8As1251[0], Utf8As1251[0]}}, {"я", {{E::Dos866, E::Utf8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result result = RepairText(*Garble(c.text, c.chain));
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(Describe(result.chain), Describe(c.chain));
    }
}

TEST(RepairLeaveAsIs, CorrectTextComesBackUnchanged)
{
    const char* const texts[] = {
        "Привет, как дела? Всё хорошо, спасибо.",
        "Привіт, як справи? Усе добре, дякую, ще побачимось у неділю.",
        "Добры дзень! Усё добра, дзякуй, што ўспомніў пра мяне.",
        "The café’s naïve “quick” fix — it worked, at 23°C.",
        "for (int i = 0; i < n; ++i) { sum += a[i] * 2; } // done",
        "3.14159 2.71828 1 000 000 -42",
        "Файл config.yaml не найден (код 2), см. https://example.org/faq.",
        "Цена 5 € за штуку, а √2 ≈ 1,41 — «примерно».",
        "Привет",
        "Ёлка",
        "Ёлка и ёжик",
        "Японский: 日本語のテキスト, китайский: 中文.",
        // Capitals, title case and abbreviations keep their case.
        "ВНИМАНИЕ! ЛИФТ НЕ РАБОТАЕТ ДО ПОНЕДЕЛЬНИКА",
        "ВНИМАНИЕ! ЛИФТ НЕ РАБОТАЕТ ДО ПОНЕДЕЛЬНИКА. ПРОСИМ ПРОЩЕНИЯ ЗА НЕУДОБСТВА, УПРАВЛЯЮЩАЯ КОМПАНИЯ",
        "Договор Поставки Оборудования",
        "Нужно подать декларацию 3-НДФЛ через личный кабинет ФНС.",
        // Other languages, in Latin and Cyrillic letters.
        "Übermorgen fahre ich nach München.",
        "Ça va très bien, merci beaucoup.",
        "Mañana iré a la playa con mis niños.",
        "Our naïve approach took O(n²) time on large inputs.",
        "Ђорђе и Јелена живе у Крагујевцу.",
        "Здравейте, как сте? Благодаря, добре съм.",
        "Сәлеметсіз бе! Қалайсыз? Рахмет, жақсы.",
        "Η γρήγορη καφέ αλεπού πηδάει.",
        // Dashes between words, which Mac Cyrillic would read as С, beside
        // a word with я, which it would read as Я.
        "Wait — what? No — never. Yes — always. Maybe — later. Now — go.\nзаявление",
        // Dashes between words, which KOI8-R read as Windows-1251 makes ≈,
        // beside a word that it makes a word in capitals.
        "We waited — nobody came.\nWe waited — nobody came. цирк",
        // One word again and again, which a chain between two Cyrillic
        // pages changes in one letter only (ё for о).
        "ёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nx ∈ A ∩ B",
        "Voici la liste.\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж\nёж",
        "я",
        "Ё",
        "№",
        "",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Result result = RepairText(text);
        EXPECT_EQ(result.text, text);
        EXPECT_FALSE(result.changed());
        EXPECT_EQ(result.lost, 0u);
        for (const Part& part : result.parts)
            EXPECT_TRUE(part.chain.empty());
        EXPECT_TRUE(Candidates(text, 2).front().chain.empty());
    }
}

// A mail whose header is right and whose body is garbled, and the other way
// round: each part is repaired on its own.
TEST(RepairParts, AMailIsRepairedPartByPart)
{
    const std::string right = "Тема: отчёт за март\nОт: Ирина Котова\n\n";
    const std::string body = "Добрый день! Отчёт во вложении, посмотрите, пожалуйста.\n"
                             "Продажи выросли на 12%, подробности в таблице.\n"
                             "С уважением, Ирина.\n";
    const std::string garbled = *Garble(body, Utf8As1251);

    const Result result = RepairText(right + garbled);
    EXPECT_EQ(result.text, right + body);
    EXPECT_EQ(Describe(result.chain), Describe(Utf8As1251));
    ASSERT_EQ(result.parts.size(), 2u);
    EXPECT_TRUE(result.parts[0].chain.empty());
    EXPECT_EQ(result.parts[0].offset, 0u);
    EXPECT_EQ(result.parts[0].size, right.size());
    EXPECT_EQ(Describe(result.parts[1].chain), Describe(Utf8As1251));
    EXPECT_EQ(result.parts[1].offset, right.size());
    EXPECT_EQ(result.parts[1].size, garbled.size());

    const Chain koi = {{E::Windows1251, E::Koi8R}};
    const std::string first = *Garble(body, koi);
    const Result reversed = RepairText(first + "\n" + right);
    EXPECT_EQ(reversed.text, body + "\n" + right);
    ASSERT_EQ(reversed.parts.size(), 2u);
    EXPECT_EQ(Describe(reversed.parts[0].chain), Describe(koi));
    EXPECT_TRUE(reversed.parts[1].chain.empty());
}

// A correct line between garbled ones keeps every character, though a
// word of it ("Я ", "А4") could be read through their chain at the cost of
// a lost character.
TEST(RepairParts, ACorrectLineBetweenGarbledOnesKeepsEveryCharacter)
{
    const std::string garbled = *Garble("Добрый день! Высылаю договор на подпись, проверьте реквизиты.\n", Utf8As1251);
    for (const std::string line : {"Я В ШОКЕ ОТ ЭТОГО СЕРИАЛА\n", "я\n", "Сумка вмещает документы формата А4.\n"}) {
        SCOPED_TRACE(line);
        const Result result = RepairText(garbled + line + garbled);
        const std::string repaired = "Добрый день! Высылаю договор на подпись, проверьте реквизиты.\n";
        EXPECT_EQ(result.text, repaired + line + repaired);
        EXPECT_EQ(result.lost, 0u);
    }
}

// A line with a correct part and a garbled one: the garbled part is
// repaired and the correct one kept, letter for letter.
TEST(RepairParts, ACorrectPartOfALineIsKeptBesideAGarbledOne)
{
    const Chain koi = {{E::Windows1251, E::Koi8R}};
    const struct {
        std::string correct, original;
        Chain chain;
        bool correctFirst;
    } cases[] = {
        {"Тема: ", "Счёт на оплату", Utf8As1251, true},
        {"Спасибо, получил.", "Добрый день! Высылаю документы. ", koi, false},
        {"Ответ: ", "Отчёт за квартал готов", {{E::Windows1252, E::Windows1251}}, true},
        // Mac Cyrillic shows small letters as Windows-1251 does: the chain
        // would change only the capital of the correct word.
        {"Тираж 10 000 экз. ", "ТОВАР НАДЛЕЖАЩЕГО КАЧЕСТВА ОБМЕНУ И ВОЗВРАТУ НЕ ПОДЛЕЖИТ", {{E::MacCyrillic, E::Windows1251}},
         true},
    };
    for (const auto& c : cases) {
        const std::string garbled = *Garble(c.original, c.chain);
        const std::string text = c.correctFirst ? c.correct + garbled : garbled + c.correct;
        SCOPED_TRACE(text);
        const Result result = RepairText(text);
        EXPECT_EQ(result.text, c.correctFirst ? c.correct + c.original : c.original + c.correct);
        EXPECT_EQ(result.lost, 0u);
        EXPECT_EQ(Describe(result.chain), Describe(c.chain));
        ASSERT_EQ(result.parts.size(), 2u);
        EXPECT_EQ(result.parts[c.correctFirst ? 0 : 1].chain.empty(), true);
    }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A text put together from paragraphs garbled apart: a short line at the
// end of a paragraph (a word, a letter, a number range), too short for the
// model to tell how it reads best, goes with its own paragraph, garbled or
// correct, and not with the one after the blank line.
TEST(RepairParts, AShortLineGoesWithItsParagraph)
{
    const std::string garbledPart = "Добрый вечер! Собрание завтра в девять, просьба не опаздывать.\n"
                                    "Повестка прежняя: бюджет, ремонт крыши и уборка двора.\n";
    const std::string correctPart = "СОБРАНИЕ ЖИЛЬЦОВ ДОМА\nПриходите все, вопросы важные.\n";
    const Chain chains[] = {
        {{E::Windows1251, E::Koi8R}}, {{E::Koi8R, E::Windows1251}}, {{E::Windows1252, E::Windows1251}}, Utf8As1251};
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        const auto ended = [&](const std::string& text) { return ReplaceAll(text, "\n", lineEnd); };
        for (const Chain& chain : chains) {
            for (const std::string shortLine : {"я", "кот", "Шапка", "1941—1945", "Формат А4."}) {
                const std::string paragraph = ended(garbledPart + shortLine + "\n");
                const std::optional<std::string> garbled = Garble(paragraph, chain);
                if (!garbled) // KOI8-R has no dash
                    continue;
                SCOPED_TRACE(Describe(chain) + ": " + shortLine + (lineEnd == "\n" ? "" : ", CR LF"));
                // The garbled paragraph first, then the correct one.
                const Result first = RepairText(*garbled + lineEnd + ended(correctPart));
                EXPECT_EQ(first.text, paragraph + lineEnd + ended(correctPart));
                // A correct paragraph that ends with the short line, then a
                // garbled one.
                const std::string correct = ended(correctPart + shortLine + "\n");
                const Result second = RepairText(correct + lineEnd + *Garble(ended(garbledPart), chain));
                EXPECT_EQ(second.text, correct + lineEnd + ended(garbledPart));
            }
        }
    }
}

// A clipboard that dropped a control character of the garbled form: the
// rest is repaired, the lost letters are U+FFFD and counted. One that made
// the no-break space of Windows-1251 a space left no doubt: a space after
// Р (D0) stands for the A0 of Р, or for the space after an И that lost its
// 0x98, and the words around tell which ("Р абота" is Работа).
TEST(RepairLostBytes, WhatCanBeRebuiltIsAndTheRestIsCounted)
{
    const struct {
        const char* sentence;
        Chain chain;
        const char* lostForm;   // what the clipboard lost
        const char* keptForm;   // and what it kept in its place
        const char* lostLetter; // the letter of the original that cannot be rebuilt
        const char* shownAs;    // and what the repair gives in its place
        std::size_t lost;
    } cases[] = {
        {"Спасибо, всё получил, завтра отвечу подробно.", {{E::Windows1252, E::Utf8}}, "\xC2\x81", "", "с", "\xEF\xBF\xBD", 2},
        {"Работа в Риге, переезд в мае.", Utf8As1251, "\xC2\xA0", " ", "Р", "Р", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        const std::string garbled = ReplaceAll(*Garble(c.sentence, c.chain), c.lostForm, c.keptForm);
        const Result result = RepairText(garbled);
        EXPECT_EQ(result.text, ReplaceAll(c.sentence, c.lostLetter, c.shownAs));
        EXPECT_EQ(result.lost, c.lost);
        EXPECT_EQ(Describe(result.chain), Describe(c.chain));
    }
}

// Windows-1251 leaves one byte undefined, 0x98, the last byte of И in
// UTF-8: a program that drops it, or shows U+FFFD or a question mark for
// it, leaves no doubt what it was. Before a space it may as well have been
// a no-break space that became the space (Р, above): the words around tell.
// UTF-8 shown as ISO-8859-1 by a program that dropped the controls
// 0x80-0x9F, or turned them into spaces or question marks: the letters whose
// second byte was one (Н, П, р, с, т, ...), and the dash that lost two, are
// U+FFFD each, counted, with the marks the program left of them; every
// other letter and sign comes back, the text's own spaces and question
// marks too.
TEST(RepairLostBytes, LettersThatLostAControlAreMarkedAndTheRestComesBack)
{
    const std::string sentence = "Привет! Как дела, что нового? Пишу с дачи — здесь тихо.";
    std::string latin1; // each byte as the character of ISO-8859-1
    for (const unsigned char byte : sentence)
        latin1 += byte < 0x80 ? std::string(1, char(byte)) : std::string{char(0xC0 | byte >> 6), char(0x80 | (byte & 0x3F))};
    // The characters of U+0080..U+009F, and the letters of the sentence
    // with a byte among them.
    std::vector<std::string> controls;
    for (unsigned byte = 0x80; byte < 0xA0; ++byte)
        controls.push_back(std::string{char(0xC2), char(byte)});
    std::size_t lostLetters = 0;
    std::string expected;
    for (std::size_t i = 0; i < sentence.size();) {
        const unsigned char first = static_cast<unsigned char>(sentence[i]);
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : 3;
        const std::string letter = sentence.substr(i, length);
        const bool lost = std::any_of(letter.begin() + 1, letter.end(),
                                      [](char byte) { return static_cast<unsigned char>(byte) < 0xA0; });
        lostLetters += lost;
        expected += lost ? Lost : letter;
        i += length;
    }
    ASSERT_GE(lostLetters, 8u);
    for (const std::string mark : {"", " ", "?"}) {
        SCOPED_TRACE("controls shown as '" + mark + "'");
        std::string garbled = latin1;
        for (const std::string& control : controls)
            garbled = ReplaceAll(garbled, control, mark);
        const Result result = RepairText(garbled);
        EXPECT_EQ(result.text, expected);
        EXPECT_EQ(result.lost, lostLetters);
        EXPECT_EQ(Describe(result.chain), Describe({{E::Windows1252, E::Utf8}}));
    }
}

TEST(RepairLostBytes, TheLoneUndefinedByteOfTheShownPageIsRebuilt)
{
    const std::string sentence = "ВНИМАНИЕ: Иван из Ижевска придёт в 10:00.";
    // 😊 lacks it in the middle of four bytes: a mark says where, and the
    // faces of U+1F600 to U+1F64F are what a dropped one most likely was.
    const std::string emoji = " Жду 😊 😂";
    const std::string shown = "\xC2\x98"; // 0x98 of Windows-1251 as U+0098
    const struct {
        const char* kept;
        std::string sentence;
    } cases[] = {
        {"", sentence + emoji},
        {"\xEF\xBF\xBD", sentence + emoji},
        {"?", sentence + emoji},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        const std::string garbled = ReplaceAll(*Garble(c.sentence, Utf8As1251), shown, c.kept);
        ASSERT_EQ(garbled.find(shown), std::string::npos);
        const Result result = RepairText(garbled);
        EXPECT_EQ(result.text, c.sentence);
        EXPECT_EQ(result.lost, 0u);
        EXPECT_EQ(Describe(result.chain), Describe(Utf8As1251));
    }
    for (const std::string beforeSpace : {"ЕСЛИ КЛЮЧА НЕТ, СОЗДАЁМ ЗАПИСЬ ПО УМОЛЧАНИЮ.",
                                          "ТЫ КУПИЛ ХЛЕБ? И МОЛОКО ЕЩЁ ВОЗЬМИ, ЕСЛИ НЕ СЛОЖНО",
                                          "И туман, как шаль льняная, лёг на поле."}) {
        SCOPED_TRACE(beforeSpace);
        const Result result = RepairText(ReplaceAll(*Garble(beforeSpace, Utf8As1251), shown, ""));
        EXPECT_EQ(result.text, beforeSpace);
        EXPECT_EQ(result.lost, 0u);
    }
    // Repaired part by part after a correct line: И before a space goes
    // with the word after it, and the no-break spaces that the text keeps
    // after its Р say that its spaces are spaces.
    const std::string correct = "Сегодня всё спокойно, работаем по плану.\n";
    const std::string capitals = "ТОВАР НАДЛЕЖАЩЕГО КАЧЕСТВА ОБМЕНУ И ВОЗВРАТУ НЕ ПОДЛЕЖИТ, ЕСЛИ СОХРАНЁН ЕГО ВИД И УПАКОВКА.\n"
                                 "КАТЕГОРИЧЕСКИ ЗАПРЕЩАЕТСЯ КУПАТЬСЯ ВБЛИЗИ ПРИЧАЛА И НА ПЛЯЖЕ ПОСЛЕ ЗАКАТА.\n";
    const Result parts = RepairText(correct + ReplaceAll(*Garble(capitals, Utf8As1251), shown, ""));
    EXPECT_EQ(parts.text, correct + capitals);
    EXPECT_EQ(parts.lost, 0u);
}

TEST(RepairLostBytes, InvalidInputIsReadAsReplacementCharacters)
{
    const Result result = RepairText("Привет\xFF мир\xD0");
    EXPECT_EQ(result.text, "Привет" + Lost + " мир" + Lost);
    EXPECT_EQ(result.lost, 2u);
    EXPECT_FALSE(result.changed());

    const std::string garbled = *Garble("Отчёт готов, проверяйте.", Utf8As1251) + "\xFF";
    const Result repaired = RepairText(garbled);
    EXPECT_EQ(repaired.text, "Отчёт готов, проверяйте." + Lost);
    EXPECT_EQ(repaired.lost, 1u);

    // An invalid byte where Windows-1251's undefined one would complete a
    // sequence is no such byte: it stays lost, and counted.
    const Result cut = RepairText(*Garble("Отчёт готов, проверяйте.", Utf8As1251) + " \xD0\xB2\xD0\x82\x9F");
    EXPECT_EQ(cut.text.compare(0, std::string("Отчёт готов, проверяйте.").size(), "Отчёт готов, проверяйте."), 0);
    EXPECT_NE(cut.text.find(Lost), std::string::npos);
    EXPECT_EQ(cut.lost, 1u);
}

// A long text is repaired piece by piece as a short one is: DecideChain
// names the chain of most of it from samples, and a line in its middle that
// the chain cannot undo stays as it is.
TEST(RepairLongText, IsRepairedPieceByPieceWithALineLeftAsItIs)
{
    const std::string line = "Сервер перезапущен, резервная копия создана в 03:00, ошибок нет.\n";
    std::string original;
    while (original.size() < 300 * 1024)
        original += line;
    const std::string foreign = "Ελληνικά γράμματα\n"; // not in Windows-1251
    original.insert(original.size() / 2 / line.size() * line.size(), foreign);
    std::string garbled;
    for (std::size_t at = 0; at < original.size();) {
        const std::size_t end = original.find('\n', at) + 1;
        const std::string one = original.substr(at, end - at);
        garbled += one == foreign ? one : *Garble(one, Utf8As1251);
        at = end;
    }

    EXPECT_EQ(Describe(DecideChain(garbled)), Describe(Utf8As1251));
    const Result result = RepairText(garbled);
    EXPECT_EQ(result.text, original);
    EXPECT_EQ(result.lost, 0u);
    ASSERT_EQ(result.parts.size(), 3u);
    EXPECT_TRUE(result.parts[1].chain.empty());
    EXPECT_EQ(garbled.substr(result.parts[1].offset, result.parts[1].size), foreign);
}

void ExpectSameResult(const Result& fast, const Result& plain)
{
    // Long texts: the place where they part, rather than the whole of them.
    const std::size_t common = std::min(fast.text.size(), plain.text.size());
    const std::size_t parting = static_cast<std::size_t>(
        std::mismatch(fast.text.begin(), fast.text.begin() + std::ptrdiff_t(common), plain.text.begin()).first
        - fast.text.begin());
    EXPECT_EQ(parting, std::max(fast.text.size(), plain.text.size())) << "the texts part here";
    EXPECT_EQ(fast.lost, plain.lost);
    EXPECT_EQ(Describe(fast.chain), Describe(plain.chain));
    ASSERT_EQ(fast.parts.size(), plain.parts.size());
    for (std::size_t i = 0; i < fast.parts.size(); ++i) {
        EXPECT_EQ(fast.parts[i].offset, plain.parts[i].offset) << i;
        EXPECT_EQ(fast.parts[i].size, plain.parts[i].size) << i;
        EXPECT_EQ(Describe(fast.parts[i].chain), Describe(plain.parts[i].chain)) << i;
    }
}

// The repair handed on a run at a time, put together.
Result Streamed(const std::string& text)
{
    std::string pieces;
    Result result = RepairText(text, [&pieces](std::string_view piece) { pieces += piece; });
    EXPECT_TRUE(result.text.empty());
    result.text = pieces;
    return result;
}

// A long text goes straight from UTF-8 to UTF-8 where it can and through
// the code points where it cannot; both give the same repair, whatever the
// garbling and whatever stands in the way: ASCII, a character the shown
// page lacks, U+FFFD, invalid bytes, a clipboard's lost byte, a line
// garbled once more.
// A text of correct lines and garbled ones is repaired line by line: a
// garbled line is repaired to its ends, though its first or last word alone
// reads as well either way, and a few letters of correct lines that a chain
// between two Cyrillic pages would turn into other letters stay as they are.
TEST(RepairLongText, GarbledLinesAmidCorrectOnesAreRepairedWholeAndNoMore)
{
    const std::string correct = "Сегодня всё спокойно, работаем по плану, без происшествий.\n"
                                "Завтра проверим отчёты и отправим их в бухгалтерию до обеда.\n";
    const struct {
        const char* line;
        Chain chain;
    } cases[] = {
        {"Я ОПАЗДЫВАЮ МИНУТ НА 15, ПРОБКИ ЖУТКИЕ(((\n", {{E::Windows1251, E::Koi8R}}},
        {"г. Москва, ул. Тверская, д. 12, кв. 45\n", {{E::Windows1252, E::Windows1251}}},
        {"Удобная сумка вмещает ноутбук и документы формата А4.\n", {{E::Windows1252, E::Windows1251}}},
        {"Газонокосилка бензиновая, ширина скоса 46 см\n", {{E::Koi8R, E::Windows1251}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Result result = RepairText(correct + *Garble(c.line, c.chain) + correct);
        EXPECT_EQ(result.text, correct + c.line + correct);
    }
    const std::string untouched = correct + "УДОБНАЯ СУМКА ВМЕЩАЕТ ДОКУМЕНТЫ ФОРМАТА А4.\nхз, спроси у Вадима, он шарит в этом\n" + correct;
    EXPECT_FALSE(RepairText(untouched).changed());

    // Between garbled lines, a correct line keeps its first word, and one
    // that the chain of the lines around would make no Russian of is kept whole.
    const struct {
        const char* before;
        const char* line;
        const char* after;
        Chain chain;
    } amid[] = {
        {"КАТЕГОРИЧЕСКИ ЗАПРЕЩАЕТСЯ КУПАТЬСЯ ВБЛИЗИ ПРИЧАЛА\n", "Я В ШОКЕ ОТ ЭТОГО СЕРИАЛА, ДОСМОТРЕЛ ЗА ДВА ДНЯ\n",
         "ТОВАР НАДЛЕЖАЩЕГО КАЧЕСТВА ОБМЕНУ НЕ ПОДЛЕЖИТ\n", {{E::Koi8R, E::Windows1251}}},
        {"СТОРОНЫ ДОГОВОРИЛИСЬ О НИЖЕСЛЕДУЮЩЕМ:\n", "ИНН 7712345678, КПП 771201001\n",
         "Режим работы с 9:00 до 18:00, без выходных\n", {{E::Windows1251, E::Iso8859_5}}},
        {"Утечка памяти обнаружена в модуле парсера, Исправление будет завтра\n",
         "Коллеги, напоминаю про отчёты за квартал — срок до 10-го числа.\n",
         "Тираж 10 000 экз. Заказ оформлен Вчера\n", {{E::MacCyrillic, E::Windows1251}}},
    };
    for (const auto& c : amid) {
        SCOPED_TRACE(c.line);
        const Result result = RepairText(*Garble(c.before, c.chain) + c.line + *Garble(c.after, c.chain));
        EXPECT_EQ(result.text, std::string(c.before) + c.line + c.after);
    }
}

TEST(RepairLongText, StraightRepairIsTheRepairThroughCodePoints)
{
    const std::string ascii = "if (total > 0) return total; // 42 items, see http://example.org/a?b=c\n";
    const std::vector<std::string> obstacles = {
        "Ελληνικά γράμματα\n", "Знак " + Lost + " потерян\n", "Байт \xFF\xC0 испорчен\n",
        ReplaceAll(*Garble("Спасибо, всё получил, отвечу.\n", {{E::Windows1252, E::Utf8}}), "\xC2\x81", ""),
        *Garble(*Garble("Второй раз показан как 1251.\n", Utf8As1251), Utf8As1251),
    };
    std::string mixed; // every garbling one after another
    for (const Chain& chain : Garblings()) {
        SCOPED_TRACE(Describe(chain));
        std::string garbled;
        for (std::size_t i = 0; garbled.size() < 36 * 1024; ++i) {
            if (const auto line = Garble(Sentences[i % Sentences.size()] + "\n", chain))
                garbled += *line;
            if (i % 7 == 0)
                garbled += ascii;
        }
        mixed += garbled.substr(0, 8 * 1024);
        const Result fast = RepairText(garbled);
        EXPECT_EQ(Describe(fast.chain), Describe(chain));
        ExpectSameResult(fast, detail::RepairThroughCodePoints(garbled));
        ExpectSameResult(Streamed(garbled), fast);
        std::string disturbed = garbled;
        for (std::size_t k = 0; k < obstacles.size(); ++k)
            disturbed.insert(disturbed.find('\n', disturbed.size() / (k + 2)) + 1, obstacles[k]);
        const Result repaired = RepairText(disturbed);
        ExpectSameResult(repaired, detail::RepairThroughCodePoints(disturbed));
        ExpectSameResult(Streamed(disturbed), repaired);
    }
    ExpectSameResult(RepairText(mixed), detail::RepairThroughCodePoints(mixed));
    ExpectSameResult(Streamed(mixed), RepairText(mixed));
}

// Handed on a run at a time, a long text gets the repair that RepairText
// makes whole: when a second round changes it (a text garbled three times,
// a shrinking repair whose text ends up short enough to be decided whole),
// when it is left as it is, and when its runs fall back to lines.
TEST(RepairLongText, HandedOnInRunsIsTheWholeRepair)
{
    const auto repeated = [](const std::string& line, std::size_t size) {
        std::string text;
        while (text.size() < size)
            text += line;
        return text;
    };
    const std::string line = "Сервер перезапущен, резервная копия создана в 03:00, ошибок нет.\n";
    const std::string thrice = *Garble(*Garble(*Garble(line, Utf8As1251), Utf8As1251), Utf8As1251);
    const std::string shrinking = *Garble(*Garble(line, Utf8As1251), Utf8As1251);
    const std::vector<std::string> texts = {
        repeated(thrice, 3 << 20),
        repeated(shrinking, 40 * 1024),
        repeated(line, 2 << 20),
        repeated(*Garble(line, {{E::Windows1251, E::Koi8R}}), 2 << 20) + "Ελληνικά\n" +
            repeated(*Garble(line, {{E::Windows1251, E::Koi8R}}), 1 << 20),
        repeated("Байт \xFF\xC0 испорчен, " + *Garble(line, Utf8As1251), 1 << 20),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        ExpectSameResult(Streamed(text), RepairText(text));
    }
    EXPECT_EQ(RepairText(texts[0]).chain.size(), 3u);
}

// A check on the way sees the whole text once, in order, before anything is
// handed on, and stops the repair with nothing handed on.
TEST(RepairLongText, CheckSeesTheWholeTextBeforeAnythingIsHandedOn)
{
    const std::string line = "Сервер перезапущен, резервная копия создана в 03:00, ошибок нет.\n";
    std::string right;
    while (right.size() < 3 << 20)
        right += line;
    for (const std::string& text : {*Garble(right, {{E::Windows1251, E::Koi8R}}), right, right.substr(0, 1000)}) {
        std::string seen, handed;
        const auto check = [&](std::size_t offset, std::string_view run) {
            EXPECT_EQ(offset, seen.size());
            EXPECT_TRUE(handed.empty());
            seen += run;
            return true;
        };
        const auto repaired = RepairText(text, [&handed](std::string_view piece) { handed += piece; }, check);
        ASSERT_TRUE(repaired.has_value());
        EXPECT_TRUE(seen == text);
        EXPECT_TRUE(handed == right.substr(0, text.size() == 1000 ? 1000 : right.size()));

        // Stopped at the last run.
        handed.clear();
        const auto stopped = RepairText(
            text, [&handed](std::string_view piece) { handed += piece; },
            [&text](std::size_t offset, std::string_view run) { return offset + run.size() < text.size(); });
        EXPECT_FALSE(stopped.has_value());
        EXPECT_TRUE(handed.empty());
    }
}

TEST(RepairCandidates, AreRankedDistinctAndKeepLeaveAsIs)
{
    const std::string sentence = "Встреча переносится на вторник, 14:00.";
    const std::string garbled = *Garble(sentence, Utf8As1251);
    const std::vector<Candidate> candidates = Candidates(garbled, 4);
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0].text, sentence);
    EXPECT_EQ(Describe(candidates[0].chain), Describe(Utf8As1251));
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end(),
                               [](const Candidate& a, const Candidate& b) { return a.score > b.score; }));
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (std::size_t j = i + 1; j < candidates.size(); ++j)
            EXPECT_NE(candidates[i].text, candidates[j].text);
    const auto leave = [](const Candidate& c) { return c.chain.empty(); };
    EXPECT_EQ(std::count_if(candidates.begin(), candidates.end(), leave), 1);
    const auto one = Candidates(garbled, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, garbled);
    EXPECT_TRUE(Candidates(garbled, 0).empty());
}

// Previews keep the list of a huge text small: the same candidates, each
// text cut at a character's start, and each whole text built again on
// demand as the full list has it.
TEST(RepairCandidates, PreviewsAreTheBeginningsOfTheWholeCandidates)
{
    std::string sentences;
    for (int i = 0; sentences.size() < 100 * 1024; ++i)
        sentences += "Строка " + std::to_string(i) + ": встреча переносится на вторник, «14:00».\n";
    for (const std::string& text : {*Garble(sentences, Utf8As1251), "Коротко: " + *Garble(sentences, Utf8As1251)}) {
        const std::vector<Candidate> whole = Candidates(text, 4);
        for (const std::size_t previewBytes : {std::size_t{1}, std::size_t{1001}, std::size_t{4096}}) {
            const std::vector<Candidate> previews = Candidates(text, 4, previewBytes);
            ASSERT_EQ(previews.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(Describe(previews[i].chain), Describe(whole[i].chain));
                EXPECT_EQ(previews[i].lost, whole[i].lost);
                EXPECT_TRUE(previews[i].preview);
                EXPECT_LE(previews[i].text.size(), previewBytes);
                EXPECT_GT(previews[i].text.size() + 4, previewBytes);
                EXPECT_EQ(whole[i].text.compare(0, previews[i].text.size(), previews[i].text), 0);
                EXPECT_EQ(CandidateText(text, previews[i]), whole[i].text);
                EXPECT_EQ(CandidateText(text, whole[i]), whole[i].text);
            }
        }
    }
    const std::vector<Candidate> shortOnes = Candidates("Привет", 2, 1000);
    ASSERT_FALSE(shortOnes.empty());
    EXPECT_FALSE(shortOnes[0].preview);
    EXPECT_EQ(shortOnes[0].text, "Привет");
}

TEST(RepairDescribe, SaysTheChainInEnglishAndRussian)
{
    const Layer koi = {E::Windows1251, E::Koi8R};
    const struct {
        Chain chain;
        const char* english;
        const char* russian;
    } cases[] = {
        {{}, "left as is", "оставлен как есть"},
        {Utf8As1251, "UTF-8 shown as Windows-1251", "UTF-8, прочитанный как Windows-1251"},
        {{Utf8As1251[0], Utf8As1251[0]}, "UTF-8 shown as Windows-1251, then UTF-8 shown as Windows-1251",
         "UTF-8, дважды прочитанный как Windows-1251"},
        // Outermost first, as the layers are undone: the text was last KOI8-R
        // read as Windows-1251, and before that ISO-8859-5 read as Mac Cyrillic.
        {{koi, {E::MacCyrillic, E::Iso8859_5}},
         "KOI8-R shown as Windows-1251, then ISO-8859-5 shown as Mac Cyrillic",
         "KOI8-R, прочитанный как Windows-1251, а до того ISO-8859-5, прочитанный как Mac Cyrillic"},
        {{Utf8As1251[0], koi, koi, {E::Windows1252, E::Utf8}},
         "UTF-8 shown as Windows-1251, then KOI8-R shown as Windows-1251, then KOI8-R shown as Windows-1251, "
         "then UTF-8 shown as Windows-1252",
         "UTF-8, прочитанный как Windows-1251, а до того KOI8-R, дважды прочитанный как Windows-1251, "
         "а ещё раньше UTF-8, прочитанный как Windows-1252"},
        {{{E::Windows1252, E::Dos866}}, "DOS 866 shown as Windows-1252", "DOS 866, прочитанный как Windows-1252"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeChain(c.chain), c.english);
        EXPECT_EQ(DescribeChainRu(c.chain), c.russian);
    }
}

// The beginning that LooksGarbled judges is counted in the field's UTF-16
// units: a character beyond U+FFFF takes two, and each byte that is not
// UTF-8 one, as the field shows it.
TEST(RepairLooks, JudgeTheBeginningThatTheFieldShows)
{
    std::string correct;
    for (const std::string& sentence : Sentences)
        correct += sentence + " ";
    const std::string garbled = *Garble(Sentences[0] + " " + Sentences[2], Utf8As1251);
    const auto times = [](const std::string& piece, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    const std::size_t room = 60; // units of garbled text that still fall inside
    struct Case {
        const char* name;
        std::string text;
        bool looksGarbled;
    };
    const std::vector<Case> cases = {
        {"garbled text", garbled, true},
        {"correct text", correct, false},
        {"garbled text just inside the beginning", times(" ", JudgedUnits - room) + garbled, true},
        {"garbled text past the beginning", times(" ", JudgedUnits) + garbled, false},
        {"past it behind characters of two units", times("😀", JudgedUnits / 2) + garbled, false},
        {"inside it behind characters of two units", times("😀", (JudgedUnits - room) / 2) + garbled, true},
        {"past it behind bad bytes, a unit each",
         times(" ", JudgedUnits - 2 * room) + times("\xE2\x82", room) + garbled, false},
        {"inside it behind bad bytes",
         times(" ", JudgedUnits - 3 * room) + times("\xE2\x82", room) + garbled, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksGarbled(c.text), c.looksGarbled) << c.name;
}

} // namespace
