// SPDX-License-Identifier: MIT
#include "boundary/Utf8Text.h"

#include <QTest>

#include <string_view>

#include "conversions/Utf8.h"
#include "tests/support/Utf8Faults.h"

using namespace Glyphmill;
using namespace Qt::StringLiterals;

namespace {

// The view borrows the array's storage, so the array must outlive it. The explicit size keeps a
// NUL inside the bytes from ending the view.
std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

class Utf8TextTest : public QObject {
    Q_OBJECT

private slots:
    void decodesEveryCharacterItHolds_data();
    void decodesEveryCharacterItHolds();
    void loneSurrogatesAreEncodedAsLost();
    void faultsAreMarkedByteByByteAsQtReadsThem();
    void mimeDataServesItsBytesAsTheyAre();
};

void Utf8TextTest::decodesEveryCharacterItHolds_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("text");
    // The literal is split because a hex escape takes every hex digit after it: "\xBFab" would be
    // one escape.
    QTest::newRow("a leading byte-order mark is the text's") << QByteArray("\xEF\xBB\xBF" "ab") << u"\uFEFFab"_s;
    QTest::newRow("and so is one later") << QByteArray("a\xEF\xBB\xBF") << u"a\uFEFF"_s;
    // The length is given because the constructor would otherwise stop at the NUL: 2 bytes for Ж,
    // 4 for the emoji, the NUL and the x make 8.
    QTest::newRow("Russian, an emoji, NUL") << QByteArray("\xD0\x96\xF0\x9F\x98\x80\0x", 8) << u"Ж😀\0x"_s;
    QTest::newRow("a stray continuation byte") << QByteArray("a\x80" "b") << u"a\uFFFDb"_s;
    QTest::newRow("a sequence cut short at the end") << QByteArray("a\xD0") << u"a\uFFFD"_s;
}

void Utf8TextTest::decodesEveryCharacterItHolds()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, text);
    QCOMPARE(DecodeUtf8(View(utf8)), text);
    // U+FFFD does not tell which byte it replaced: 0x80 would come back as EF BF BD. So only rows
    // without it are encoded back.
    if (!text.contains(QChar::ReplacementCharacter))
        QCOMPARE(EncodeUtf8(text), utf8);
}

void Utf8TextTest::loneSurrogatesAreEncodedAsLost()
{
    const QChar high(char16_t(0xD800));
    const QChar low(char16_t(0xDC00));
    // The letter between the halves keeps them from forming a pair.
    QCOMPARE(EncodeUtf8(QString(high) + u'a' + low), QByteArray("\xEF\xBF\xBD" "a" "\xEF\xBF\xBD"));
    // Side by side the same two halves are one character, U+10000, which takes four bytes.
    QCOMPARE(EncodeUtf8(QString(high) + low), QByteArray("\xF0\x90\x80\x80"));
}

// The conversion unit's reading of bad bytes as the field shows them is the
// one that Qt's decoder makes: a U+FFFD for every byte of a fault.
void Utf8TextTest::faultsAreMarkedByteByByteAsQtReadsThem()
{
    std::vector<std::string> bad;
    // The letter after the fault shows that reading resumes at the right byte.
    for (const Utf8Faults::Fault& fault : Utf8Faults::All())
        bad.push_back("Ж" + fault.bytes + "ж");
    for (const std::string& cut : Utf8Faults::CutShortAtTheEnd())
        bad.push_back("Ж" + cut);
    for (const std::string& text : bad) {
        const QByteArray shown = EncodeUtf8(DecodeUtf8(text));
        QCOMPARE(Str::Utf8::MarkEachInvalidByte(text), std::string(View(shown)));
    }
}

void Utf8TextTest::mimeDataServesItsBytesAsTheyAre()
{
    // FF occurs nowhere in valid UTF-8, so bytes that had passed through a QString would come back
    // different.
    const QByteArray utf8("\xEF\xBB\xBF\xD0\x96\r\n\xFF");
    const Utf8MimeData data(utf8);
    QVERIFY(data.hasText());
    QCOMPARE(data.formats(), (QStringList{u"text/plain"_s, u"text/plain;charset=utf-8"_s}));
    // The bytes themselves, shared, for every reader of bytes.
    for (const QString& format : data.formats()) {
        QCOMPARE(data.data(format), utf8);
        // Equal pointers show that no copy was made, which equal contents alone would not.
        QCOMPARE(data.data(format).constData(), utf8.constData());
    }
    QCOMPARE(data.text(), u"\uFEFFЖ\r\n\uFFFD"_s);
    QVERIFY(!data.hasFormat(u"text/html"_s));
    QVERIFY(data.data(u"text/html"_s).isEmpty());
    QVERIFY(!data.hasImage());
}

QTEST_GUILESS_MAIN(Utf8TextTest)
#include "Utf8TextTest.moc"
