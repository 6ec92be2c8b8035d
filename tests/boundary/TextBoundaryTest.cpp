// SPDX-License-Identifier: MIT
#include "boundary/LineBreaks.h"
#include "boundary/TextBoundary.h"

#include <QList>
#include <QTest>

#include <iconv.h>

#include <initializer_list>
#include <string>

using namespace Glyphmill;
using namespace Qt::StringLiterals;

namespace {

QString Units(std::initializer_list<char16_t> units)
{
    return QStringView(units.begin(), static_cast<qsizetype>(units.size())).toString();
}

// Keeps the full length, zero bytes included, and gives QCOMPARE a type it can print when a
// comparison fails.
QByteArray Bytes(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes);
}

std::string AllBytes()
{
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// The UTF-16 unit that glibc's iconv gives a CP1251 byte, or -1 when it
// refuses the byte.
int IconvCharOf(iconv_t cd, unsigned char byte)
{
    char in = static_cast<char>(byte);
    char out[4] = {};
    // iconv moves the pointers and lowers the counts it is given, so it gets separate variables
    // for them.
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // Of the four bytes of room exactly two must be left, which means that one UTF-16 unit was
    // written. Anything else counts as a refusal.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outLeft != 2)
        return -1;
    // The low byte comes first, and the casts stop bytes from 0x80 up from being sign-extended.
    // For 0xC0 the output is 10 04, giving 0x10 | 0x04 << 8 = 0x0410, the letter А.
    return static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8;
}

// Every string of up to maxLength units drawn from alphabet.
QList<QString> AllStrings(const QString& alphabet, int maxLength)
{
    // The list is its own work queue: it starts with the empty string, and each string that is
    // still short appends its one-unit extensions for the loop to reach later. Eight units and a
    // length of 4 give 1 + 8 + 64 + 512 + 4096 = 4681 strings, so raising either number gets
    // expensive quickly.
    QList<QString> strings{QString()};
    for (qsizetype start = 0; start < strings.size(); ++start) {
        if (strings[start].size() == maxLength)
            continue;
        // strings[start] is looked up again for every unit because append may move the list's
        // storage.
        for (const QChar unit : alphabet)
            strings.append(strings[start] + unit);
    }
    return strings;
}

// Turns the breaks into plain ints, the type of the table column they are compared with.
QList<int> BreakList(const std::vector<LineBreak>& breaks)
{
    QList<int> list;
    for (const LineBreak br : breaks)
        list.append(static_cast<int>(br));
    return list;
}

// Int forms of the enumerators, so that the rows below can list breaks in a QList<int>.
constexpr int LF = static_cast<int>(LineBreak::LF);
constexpr int CRLF = static_cast<int>(LineBreak::CRLF);
constexpr int CR = static_cast<int>(LineBreak::CR);
constexpr int PS = static_cast<int>(LineBreak::ParagraphSeparator);
constexpr int FrameStart = static_cast<int>(LineBreak::FrameStart);
constexpr int FrameEnd = static_cast<int>(LineBreak::FrameEnd);

} // namespace

// The tests fall into two groups: the CP1251 encoding with its records of foreign characters, then
// the splitting and joining of lines. Both mix hand-picked rows with exhaustive runs over short
// strings.
class TextBoundaryTest : public QObject {
    Q_OBJECT

private slots:
    void tableMatchesIconv();
    void everyByteRoundTrips();
    void onlyTheTableCharactersHaveBytes();
    void foreignCharsComeBackInPlace_data();
    void foreignCharsComeBackInPlace();
    void everyShortTextAndByteStringRoundTrips();
    void decodeWithMismatchedRecords_data();
    void decodeWithMismatchedRecords();

    void splitAndJoin_data();
    void splitAndJoin();
    void everyShortTextSplitsAndJoinsBack();
    void joinKeepsMismatchedSplits();
};

void TextBoundaryTest::tableMatchesIconv()
{
    // The byte order is named on purpose: for plain UTF-16 glibc writes a byte order mark first,
    // and IconvCharOf would then see more than two bytes.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    // iconv_open reports failure as -1 cast to iconv_t, not as a null pointer.
    QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
    for (int b = 0; b < 256; ++b) {
        // glibc leaves 0x98 unassigned (iconv refuses it with EILSEQ); we
        // give it U+0098 so that every byte shows in the field and comes back.
        if (b == 0x98)
            continue;
        const auto byte = static_cast<unsigned char>(b);
        // If iconv refused a byte other than 0x98, the -1 would match no character and the test
        // would fail.
        QCOMPARE(int(Cp1251CharOf(byte)), IconvCharOf(cd, byte));
    }
    iconv_close(cd);
    QCOMPARE(int(Cp1251CharOf(0x98)), 0x0098);
}

void TextBoundaryTest::everyByteRoundTrips()
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const QString text = DecodeCp1251(byte);
        QCOMPARE(text, QString(QChar(Cp1251CharOf(static_cast<unsigned char>(b)))));
        QCOMPARE(Cp1251ByteOf(text[0].unicode()), b);
        ForeignChars foreign;
        QCOMPARE(Bytes(EncodeCp1251(text, &foreign)), Bytes(byte));
        // Byte 0x1A decodes to U+001A, which is also the placeholder, so encoding it leaves a
        // record; the other 255 bytes leave none.
        QCOMPARE(foreign.chars.size(), std::size_t(b == 0x1A ? 1 : 0));
    }

    const std::string all = AllBytes();
    const QString text = DecodeCp1251(all);
    QCOMPARE(text.size(), 256);
    ForeignChars foreign;
    QCOMPARE(Bytes(EncodeCp1251(text, &foreign)), Bytes(all));
    // The records made from the whole table include the one for the genuine U+001A, and decoding
    // with them must bring that character back too.
    QCOMPARE(DecodeCp1251(all, &foreign), text);
}

void TextBoundaryTest::onlyTheTableCharactersHaveBytes()
{
    int withByte = 0;
    // An int counter is needed to get past 0xFFFF; a char16_t would wrap to 0 and loop forever.
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        const int byte = Cp1251ByteOf(static_cast<char16_t>(unit));
        if (byte < 0)
            continue;
        ++withByte;
        QCOMPARE(int(Cp1251CharOf(static_cast<unsigned char>(byte))), unit);
    }
    // Each unit that has a byte was shown to be that byte's own character, so no two units share
    // one. A count of 256 then means that every byte is reached exactly once and no lookalike
    // character is quietly accepted.
    QCOMPARE(withByte, 256);
}

void TextBoundaryTest::foreignCharsComeBackInPlace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // One record for each 0x1A in bytes, in order. An empty record says that the text really had
    // U+001A there.
    QTest::addColumn<QStringList>("records");

    const QString emoji = u"\U0001F600"_s;
    // These are the two halves of the emoji above, so high followed directly by low would be one
    // character and not two lone surrogates.
    const QString high = Units({0xD83D});
    const QString low = Units({0xDE00});

    QTest::newRow("empty") << QString() << QByteArray() << QStringList();
    // The literal is broken after \xB9 because a hex escape takes in every hex digit that follows,
    // and the 1 would become part of it.
    QTest::newRow("Russian, no record")
        << u"Ёлка №1, ёж"_s
        << QByteArray("\xA8\xEB\xEA\xE0 \xB9" "1, \xB8\xE6") << QStringList();
    QTest::newRow("no-break space stays one")
        << u"a\u00A0b"_s << QByteArray("a\xA0" "b") << QStringList();
    // The length is passed explicitly since the leading zero byte would otherwise end the string
    // at once.
    QTest::newRow("U+0000 and U+0098 are bytes")
        << Units({0x0000, 0x0098, u'x'}) << QByteArray("\0\x98x", 3) << QStringList();
    QTest::newRow("foreign inside")
        << u"Café Я"_s << QByteArray("Caf\x1A \xDF") << QStringList{u"é"_s};
    QTest::newRow("foreign at start and end")
        << u"üб✓"_s << QByteArray("\x1A\xE1\x1A")
        << QStringList{u"ü"_s, u"✓"_s};
    QTest::newRow("adjacent foreign")
        << u"中文"_s << QByteArray("\x1A\x1A") << QStringList{u"中"_s, u"文"_s};
    QTest::newRow("emoji is one character")
        << (u"a"_s + emoji + u"b"_s) << QByteArray("a\x1A" "b") << QStringList{emoji};
    QTest::newRow("adjacent emoji") << emoji + emoji << QByteArray("\x1A\x1A") << QStringList{emoji, emoji};
    // All five characters become 0x1A, and only the empty records keep the three genuine ones from
    // taking é or 中.
    QTest::newRow("genuine U+001A among foreign")
        << u"\u001Aé\u001A\u001A中"_s << QByteArray("\x1A\x1A\x1A\x1A\x1A")
        << QStringList{QString(), u"é"_s, QString(), QString(), u"中"_s};
    QTest::newRow("lone high surrogate before a letter")
        << high + u"a"_s << QByteArray("\x1A" "a") << QStringList{high};
    QTest::newRow("lone high surrogate at the end")
        << u"a"_s + high << QByteArray("a\x1A") << QStringList{high};
    QTest::newRow("lone low surrogate at the start")
        << low + u"a"_s << QByteArray("\x1A" "a") << QStringList{low};
    QTest::newRow("low before high is two lone surrogates")
        << low + high << QByteArray("\x1A\x1A") << QStringList{low, high};
    // The first high surrogate is followed by another high one, so it stands alone, and the second
    // still pairs with the low one after it.
    QTest::newRow("high, then a pair")
        << high + emoji << QByteArray("\x1A\x1A") << QStringList{high, emoji};
}

void TextBoundaryTest::foreignCharsComeBackInPlace()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);

    // Starts with a leftover record to prove that encoding replaces the old contents and does not
    // add to them.
    ForeignChars foreign{{u"stale"_s}};
    const std::string encoded = EncodeCp1251(text, &foreign);
    QCOMPARE(Bytes(encoded), bytes);
    QCOMPARE(QStringList(foreign.chars.begin(), foreign.chars.end()), records);
    QCOMPARE(DecodeCp1251(encoded, &foreign), text);
}

void TextBoundaryTest::everyShortTextAndByteStringRoundTrips()
{
    // Mixes a plain letter, the placeholder, a foreign character, both surrogate halves, a
    // Cyrillic letter and the two unusual units U+0098 and U+00A0, so that every neighbouring pair
    // of these kinds occurs.
    const QString alphabet = Units({u'a', 0x001A, 0x00E9, 0xD83D, 0xDE00, 0x042F, 0x0098, 0x00A0});
    for (const QString& text : AllStrings(alphabet, 4)) {
        ForeignChars foreign;
        const std::string bytes = EncodeCp1251(text, &foreign);
        QCOMPARE(DecodeCp1251(bytes, &foreign), text);
        ForeignChars again;
        // Decoding without records turns each placeholder into U+001A. The foreign characters are
        // lost, yet encoding again must give the same bytes.
        QCOMPARE(Bytes(EncodeCp1251(DecodeCp1251(bytes), &again)), Bytes(bytes));
    }

    // The units here are only carriers for byte values, turned into bytes by the cast below and
    // not by the CP1251 table.
    const QString byteAlphabet = Units({0x00, 0x1A, 0x41, 0x7F, 0x80, 0x98, 0xA0, 0xFF});
    for (const QString& pattern : AllStrings(byteAlphabet, 4)) {
        std::string bytes;
        for (const QChar unit : pattern)
            bytes += static_cast<char>(unit.unicode());
        ForeignChars foreign;
        QCOMPARE(Bytes(EncodeCp1251(DecodeCp1251(bytes), &foreign)), Bytes(bytes));
    }
}

void TextBoundaryTest::decodeWithMismatchedRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("text");

    const QString emoji = u"\U0001F600"_s;

    // Records are used up from the front, so é fills the only placeholder and the surplus ü is
    // dropped.
    QTest::newRow("fewer placeholders than records")
        << QByteArray("a\x1A" "b") << QStringList{u"é"_s, u"ü"_s} << u"aéb"_s;
    QTest::newRow("records but no placeholder") << QByteArray("abc") << QStringList{emoji} << u"abc"_s;
    // Once the records run out, the remaining placeholders stay as U+001A.
    QTest::newRow("more placeholders than records")
        << QByteArray("\x1A\x1A\x1A") << QStringList{u"é"_s}
        << u"é\u001A\u001A"_s;
    QTest::newRow("placeholders and no records")
        << QByteArray("\x1A" "a\x1A") << QStringList() << u"\u001Aa\u001A"_s;
    QTest::newRow("empty record is U+001A")
        << QByteArray("\x1A\x1A") << QStringList{QString(), emoji}
        << u"\u001A\U0001F600"_s;
    // A record is inserted as it stands, whatever its length, so one byte can grow into six UTF-16
    // units.
    QTest::newRow("records longer than a character are put back whole")
        << QByteArray("\x1A-\x1A") << QStringList{u"long"_s, emoji + emoji + emoji}
        << u"long-"_s + emoji + emoji + emoji;
}

void TextBoundaryTest::decodeWithMismatchedRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(QString, text);

    const ForeignChars foreign{std::vector<QString>(records.begin(), records.end())};
    QCOMPARE(DecodeCp1251(bytes.toStdString(), &foreign), text);
}

void TextBoundaryTest::splitAndJoin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("breaks");

    // Even an empty text has one line, which keeps the lines one more than the breaks in every
    // row.
    QTest::newRow("empty text") << QString() << QStringList{QString()} << QList<int>();
    QTest::newRow("no break") << u"abc"_s << QStringList{u"abc"_s} << QList<int>();
    QTest::newRow("CR LF") << u"a\r\nb"_s << QStringList{u"a"_s, u"b"_s} << QList<int>{CRLF};
    QTest::newRow("LF") << u"a\nb"_s << QStringList{u"a"_s, u"b"_s} << QList<int>{LF};
    QTest::newRow("lone CR") << u"a\rb"_s << QStringList{u"a"_s, u"b"_s} << QList<int>{CR};
    // A final break leaves an empty last line, and this is how joining can tell "a\r\n" from "a".
    QTest::newRow("final CR LF")
        << u"a\r\n"_s << QStringList{u"a"_s, QString()} << QList<int>{CRLF};
    QTest::newRow("final lone CR") << u"a\r"_s << QStringList{u"a"_s, QString()} << QList<int>{CR};
    // The first CR is followed by another CR and stands alone; the second joins the LF. Pairing
    // must look only one character ahead.
    QTest::newRow("CR then CR LF")
        << u"a\r\r\nb"_s << QStringList{u"a"_s, QString(), u"b"_s} << QList<int>{CR, CRLF};
    QTest::newRow("LF then CR is two breaks")
        << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s} << QList<int>{LF, CR};
    // Reads as CR LF, LF, CR, CR LF: four breaks with five empty lines around them.
    QTest::newRow("breaks only")
        << u"\r\n\n\r\r\n"_s << QStringList{QString(), QString(), QString(), QString(), QString()}
        << QList<int>{CRLF, LF, CR, CRLF};
    QTest::newRow("mixed")
        << u"один\r\nдва\nтри\rчетыре"_s
        << QStringList{u"один"_s, u"два"_s, u"три"_s, u"четыре"_s} << QList<int>{CRLF, LF, CR};
    QTest::newRow("paragraph separator")
        << u"a\u2029b\u2029"_s << QStringList{u"a"_s, u"b"_s, QString()}
        << QList<int>{PS, PS};
    QTest::newRow("frame marks")
        << u"\uFDD0a\uFDD1"_s << QStringList{QString(), u"a"_s, QString()}
        << QList<int>{FrameStart, FrameEnd};
    // U+2028 stays inside its line, unlike U+2029 in the row above.
    QTest::newRow("line separator is no break")
        << u"a\u2028b"_s << QStringList{u"a\u2028b"_s}
        << QList<int>();
}

void TextBoundaryTest::splitAndJoin()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, breaks);

    const SplitText split = SplitLines(text);
    QCOMPARE(split.lines, lines);
    QCOMPARE(BreakList(split.breaks), breaks);
    QCOMPARE(JoinLines(split), text);
}

void TextBoundaryTest::everyShortTextSplitsAndJoinsBack()
{
    // Five units up to length 5 give 3906 texts, covering CR and LF in every order and next to the
    // other breaks.
    const QString alphabet = u"a\r\n\u2029\uFDD0"_s;
    for (const QString& text : AllStrings(alphabet, 5)) {
        const SplitText split = SplitLines(text);
        // The count rule holds for every text, and the check on the lines makes sure that no break
        // character stays inside one.
        QCOMPARE(std::size_t(split.lines.size()), split.breaks.size() + 1);
        for (const QString& line : split.lines)
            QVERIFY2(!line.contains(u'\n') && !line.contains(u'\r') && !line.contains(QChar(0x2029))
                         && !line.contains(QChar(0xFDD0)),
                     qPrintable(text.toUtf8().toPercentEncoding()));
        QCOMPARE(JoinLines(split), text);
    }
}

void TextBoundaryTest::joinKeepsMismatchedSplits()
{
    // Three lines need two breaks but only one is given, so the gap between b and c is filled with
    // "\n".
    SplitText moreLines{{u"a"_s, u"b"_s, u"c"_s}, {LineBreak::CRLF}};
    QCOMPARE(JoinLines(moreLines), u"a\r\nb\nc"_s);

    // The second break has no line to follow and is still written, so no break is lost.
    SplitText moreBreaks{{u"a"_s}, {LineBreak::CRLF, LineBreak::CR}};
    QCOMPARE(JoinLines(moreBreaks), u"a\r\n\r"_s);

    QCOMPARE(JoinLines(SplitText{}), QString());
    // A value outside the enumerators falls back to "\n".
    QCOMPARE(LineBreakText(static_cast<LineBreak>(42)), QStringView(u"\n"));
}

QTEST_APPLESS_MAIN(TextBoundaryTest)

#include "TextBoundaryTest.moc"
