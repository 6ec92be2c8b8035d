// SPDX-License-Identifier: MIT
#include "boundary/LineCodec.h"
#include "boundary/TextBoundary.h"
#include "conversions/Str.h"
#include "tests/support/SplitLinesList.h"

#include <QTest>

#include <stdexcept>
#include <string>

using namespace Glyphmill;
using namespace Qt::StringLiterals;

namespace {

// The passes of the window over the lines of a text, with what each does
// with byte places.
enum class Pass { KoiToWin, Translit, Encrypt, Decrypt };

// Copies each line out, converts it in place and stores it back by index, so the number of lines
// stays fixed while a line may grow or shrink. An empty list is left alone.
void Each(Str::TStrings& lines, void (*convert)(std::string&))
{
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines.get(i);
        convert(line);
        lines.replace(i, line);
    }
}

// The passes differ in what they promise about byte places. Transliteration can turn one byte into
// two (Щ becomes Sh), so it says Moved; the others are declared Kept.
QString Through(Pass pass, const QString& text)
{
    switch (pass) {
    case Pass::KoiToWin:
        return PassText(text, [](Str::TStrings& l) { Each(l, Str::KoiToWin); }, Str::BytePlaces::Kept);
    case Pass::Translit:
        return PassText(text, [](Str::TStrings& l) { Each(l, Str::TranslitLine); }, Str::BytePlaces::Moved);
    case Pass::Encrypt:
    case Pass::Decrypt:
        // Both directions share this call; the lambda works out the direction from pass, which it
        // captures by value.
        return PassText(
            text, [pass](Str::TStrings& l) { Str::CryptLines(pass == Pass::Decrypt, true, l); },
            Str::BytePlaces::Kept);
    }
    return {};
}

// The character whose byte decrypts to 0x1A, the placeholder byte, at a
// position of the first line.
QChar DecryptsToSub(std::size_t position)
{
    // The sum is used directly as a UTF-16 unit, which matches its CP1251 byte only while it stays
    // below 0x80.
    return QChar(char16_t(0x1A + Str::KeyOffset(1, position)));
}

} // namespace

class LineCodecTest : public QObject {
    Q_OBJECT

private slots:
    void foreignCharactersComeBackInOrder_data();
    void foreignCharactersComeBackInOrder();
    void passSeesTheLinesAndKeepsTheirBreaks();
};

// The pass sees the text's lines, not the empty piece after a final break;
// the lines it keeps keep their breaks, and those it adds end in "\n".
void LineCodecTest::passSeesTheLinesAndKeepsTheirBreaks()
{
    // A comparison that fails inside the lambda leaves only the lambda, and the outer comparison
    // then still runs.
    QCOMPARE(PassText(u"один\r\né два\rтри"_s,
                      [](Str::TStrings& lines) {
                          QCOMPARE(lines.count(), 3);
                          lines.replace(1, lines.get(1) + "!");
                          // An added line has to be CP1251 bytes already. три had no break of its
                          // own, so once it is no longer last it gets "\n" as well.
                          lines.append(EncodeCp1251(u"четыре", nullptr));
                      }),
             u"один\r\né два!\rтри\nчетыре\n"_s);
    QCOMPARE(PassText(u"а\r\n"_s,
                      [](Str::TStrings& lines) {
                          QCOMPARE(lines.count(), 1);
                          QVERIFY_THROWS_EXCEPTION(std::out_of_range, lines.get(1));
                          // Clearing drops the CR LF together with its line, which is why "b" ends
                          // in a plain "\n".
                          lines.clear();
                          lines.append("b");
                      }),
             u"b\n"_s);
}

void LineCodecTest::foreignCharactersComeBackInOrder_data()
{
    QTest::addColumn<Pass>("pass");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The transliteration moves the placeholders and, here, keeps the
    // line's length, which once put them back by position.
    QTest::newRow("translit: emoji after a letter that doubles")
        << Pass::Translit << u"Щ😀  x"_s << u"Sh😀 x"_s;
    // Щ adds a byte and the doubled space loses one, so the length stays 8. The first 中 moves from
    // index 1 to 2 while the second stays at 4.
    QTest::newRow("translit: the first of two") << Pass::Translit << u"Щ中  中 ab"_s << u"Sh中 中 ab"_s;
    QTest::newRow("translit: a genuine U+001A after a foreign character")
        << Pass::Translit << u"Щ😀  \u001A"_s << u"Sh😀 \u001A"_s;
    QTest::newRow("translit: a genuine U+001A before one")
        << Pass::Translit << u"Щ\u001A  中"_s << u"Sh\u001A 中"_s;
    QTest::newRow("translit: every line on its own, with its break")
        << Pass::Translit << u"Щ😀  x\r\n  中Щ\u2029Щ\u001A  é\r"_s << u"Sh😀 x\r\n中Sh\u2029Sh\u001A é\r"_s;
    QTest::newRow("code page: genuine U+001A and foreign characters stay")
        << Pass::KoiToWin << u"\u001A中 \u001A😀\n"_s << u"\u001A中 \u001A😀\n"_s;
    // Decrypting turns the first and third characters into 0x1A, the byte that also stands for é
    // and 中. Counting placeholders from the left would give é to the first place, so only their
    // positions tell them apart.
    QTest::newRow("decrypting makes placeholder bytes beside foreign characters")
        << Pass::Decrypt << QString(DecryptsToSub(1)) + u"é"_s + DecryptsToSub(3) + u"中"_s
        << u"\u001Aé\u001A中"_s;
    QTest::newRow("encrypting keeps them in place")
        << Pass::Encrypt << u"\u001A😀 \u001A中"_s << u"\u001A😀 \u001A中"_s;
}

void LineCodecTest::foreignCharactersComeBackInOrder()
{
    QFETCH(Pass, pass);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Through(pass, text), expected);
}

// No application object is created, so tests added here cannot rely on an event loop. The moc
// output is included below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(LineCodecTest)

#include "LineCodecTest.moc"
