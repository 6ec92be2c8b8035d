// SPDX-License-Identifier: MIT
#include "text/TextModel.h"
#include "boundary/TextBoundary.h"
#include "boundary/Utf8Text.h"
#include "conversions/Str.h"
#include "tests/support/SplitLinesList.h"
#include "tests/text/PlainText.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Glyphmill;
using namespace Qt::StringLiterals;

namespace {

// Builds a string from raw UTF-16 units, so that lone surrogates and U+0000 can be put in a test
// text.
QString Units(std::initializer_list<char16_t> units)
{
    // The length comes from the list, so a zero unit is kept as a character instead of ending the
    // string. toString() copies the units, because the list's array does not outlive the call's
    // full expression.
    return QStringView(units.begin(), qsizetype(units.size())).toString();
}

// Runs a one-line conversion over a line list by copying a line out, converting the copy and
// putting it back at the same index. A line is put back even when the conversion left it as it
// was, so a listener hears of a replacement although no text changed.
void Each(Str::TStrings& lines, void (*convert)(std::string&))
{
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines.get(i);
        convert(line);
        lines.replace(i, line);
    }
}

const LinePass KoiToWin = [](Str::TStrings& lines) { Each(lines, Str::KoiToWin); };

// Lines enough for several pages, some of them longer than a page.
QString ManyLines()
{
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += u"строка "_s + QString::number(i);
        if (i % 700 == 0)
            text += QString(20000, u'ж');
        if (i % 501 == 0)
            text += u"😀"_s;
        text += i % 3 == 0 ? u"\r\n"_s : u"\n"_s;
    }
    return text;
}

// What a plain model of lines and breaks says about text.
void CheckAgainstSplit(const TextModel& model, const QString& text)
{
    // The expected lines come from SplitLines and not from the model, so the line, offset and
    // point queries are held to a separate reading of the same text.
    const SplitText split = SplitLines(text);
    QCOMPARE(model.text(), text);
    QCOMPARE(model.utf8(), EncodeUtf8(text));
    QCOMPARE(model.lineCount(), split.lines.size());
    qsizetype offset = 0;
    for (qsizetype i = 0; i < split.lines.size(); ++i) {
        QCOMPARE(model.line(i), split.lines[i]);
        QCOMPARE(model.lineLength(i), split.lines[i].size());
        // There is one break fewer than there are lines, since the last line has none, and the
        // guard keeps the last turn from reading past the end of breaks.
        if (std::size_t(i) < split.breaks.size())
            QCOMPARE(model.lineBreak(i), split.breaks[std::size_t(i)]);
        QCOMPARE(model.offsetOf({i, 0}), offset);
        QCOMPARE(model.pointAt(offset), (TextPoint{i, 0}));
        // The offset just after a line's last character belongs to that line's end, not to the
        // start of the next line, which lies one further on.
        const TextPoint lineEnd{i, split.lines[i].size()};
        QCOMPARE(model.pointAt(offset + lineEnd.column), lineEnd);
        // A break counts as one offset whatever its spelling, CRLF included. In "ab\r\ncde" the
        // second line therefore starts at offset 3, although its characters start at index 4 of
        // the string.
        offset += split.lines[i].size() + 1;
    }
    // The loop also added one for the break that the last line does not have. For an empty text
    // the loop runs once, offset ends at 1 and the length is 0.
    QCOMPARE(model.length(), offset - 1);
    QCOMPARE(model.end(), model.pointAt(model.length()));
    QCOMPARE(model.isEmpty(), text.isEmpty());
}

} // namespace

class TextModelTest : public QObject {
    Q_OBJECT

private slots:
    void everyBreakAndCharacterComesBack_data();
    void everyBreakAndCharacterComesBack();
    void utf8IsReadAsQtReadsIt_data();
    void utf8IsReadAsQtReadsIt();
    void loneSurrogatesGoOutAsReplacementCharacters();
    void splitTextIsTakenAsJoinLinesReadsIt();
    void pointsAndOffsetsAreClamped();
    void everyLineListKeepsTheSameRules_data();
    void everyLineListKeepsTheSameRules();
    void replaceSplitsAndJoinsLines_data();
    void replaceSplitsAndJoinsLines();
    void textBetweenPointsKeepsItsBreaks();
    void snapshotKeepsTheStretchAsItWas();
    void undoAndRedoStepByStep();
    void takeThenPassIsUndoneOneStepAtATime();
    void typingJoinsOneStepUntilClosed();
    void newEditDropsTheRedoSteps();
    void historyPastItsBudgetKeepsTheLastTwoCommands_data();
    void historyPastItsBudgetKeepsTheLastTwoCommands();
    void passThatChangesNothingIsNoStep();
    void signalsSayWhichLinesChanged();
};

void TextModelTest::everyBreakAndCharacterComesBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << u"привет"_s;
    QTest::newRow("every break") << u"a\nb\r\nc\rd\u2029e\uFDD0f\uFDD1g"_s;
    QTest::newRow("final break") << u"один\r\n"_s;
    QTest::newRow("only breaks") << u"\r\n\n\r\r\n\u2029"_s;
    // A CR directly before an LF pairs with it, so this reads as CR, CRLF, LF, CR. A splitter that
    // paired the wrong CR, or none, would disagree on the lines even though the text came back
    // whole.
    QTest::newRow("CR then LF lines") << u"\r\r\n\n\r"_s;
    QTest::newRow("foreign characters") << u"é中😀 Ё №\u0098"_s;
    // These are not valid UTF-16, so the test's second half, which goes through UTF-8, leaves this
    // row out.
    QTest::newRow("lone surrogates") << Units({0xD800, u'a', 0xDC00, u'\n', 0xDBFF});
    QTest::newRow("U+0000 and U+001A") << Units({u'a', 0, u'b', 0x1A, u'\n', 0x1A});
    QTest::newRow("pages of lines, and lines longer than a page") << ManyLines();
    QString everyByte; // one line of every Windows-1251 character but the breaks
    for (int b = 0; b < 256; ++b) {
        // CR and LF are kept out so that the other 254 characters stay on one line, and the row
        // can then join two such lines with a single CRLF.
        if (b != '\n' && b != '\r')
            everyByte += QChar(Cp1251CharOf(static_cast<unsigned char>(b)));
    }
    QTest::newRow("every Windows-1251 character") << everyByte + u"\r\n"_s + everyByte;
}

void TextModelTest::everyBreakAndCharacterComesBack()
{
    QFETCH(QString, text);
    TextModel model;
    model.setText(text);
    CheckAgainstSplit(model, text);
    // The step grows with the offset, giving 0, 1, 2, 3, 5, 7, 10, 14 and so on. The start is
    // tried closely, while a text of more than a hundred thousand characters still takes only a
    // few dozen turns.
    for (qsizetype offset = 0; offset <= model.length(); offset += 1 + offset / 3)
        QCOMPARE(model.offsetOf(model.pointAt(offset)), offset);
    // The same text taken as UTF-8, where UTF-8 can hold it.
    if (text.isValidUtf16()) {
        // The bytes need a name here because the string_view only points into them and must not
        // outlive them. The model already holds the same text from setText, so this also tries
        // taking UTF-8 over existing content.
        const QByteArray utf8 = text.toUtf8();
        model.setUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        CheckAgainstSplit(model, text);
    }
}

// Text taken as UTF-8 is read as QString::fromUtf8 reads it, malformed or
// not, except that a byte-order mark is the text's character wherever it is.
void TextModelTest::utf8IsReadAsQtReadsIt_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("leading"); // what QString::fromUtf8 drops
    // The literal is cut in two after the mark because a hex escape takes as many hex digits as
    // follow, and the letter "a" would be read as part of \xBF.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" "a\r\n") << u"\uFEFF"_s;
    QTest::newRow("byte order mark in a Windows-1251 text") << QByteArray("\xEF\xBB\xBF" "\xD0\x96") << u"\uFEFF"_s;
    // QString::fromUtf8 drops a mark only at the very start of its input, so nothing has to be put
    // back for this row.
    QTest::newRow("byte order marks starting later lines")
        << QByteArray("a\n\xEF\xBB\xBF" "b\r\n\xEF\xBB\xBF\xE4\xB8\xAD") << QString();
    // A sequence cut short by a break must not swallow the break: D0 wants one more byte and E2 80
    // wants a third, yet the LF and the CRLF after them still end their lines.
    QTest::newRow("a lead byte before a break") << QByteArray("a\xD0\nb\xE2\x80\r\n") << QString();
    QTest::newRow("a stray continuation byte") << QByteArray("\x80\xD0\x96\xBF") << QString();
    // ED A0 80 is the three-byte pattern of U+D800, which UTF-8 forbids. The E2 80 A9 right after
    // it is a well-formed U+2029 and has to be found as a break once the bad bytes are passed.
    QTest::newRow("an encoded surrogate") << QByteArray("\xED\xA0\x80\xE2\x80\xA9" "x") << QString();
    // C0 8A and E0 80 8A are both longer spellings of 0A. Decoded by their bits alone they would
    // give an LF and split the line, while Qt takes them as malformed.
    QTest::newRow("overlong") << QByteArray("\xC0\x8A\xE0\x80\x8A") << QString();
    // EF and F0 both announce more bytes, but what follows is the start of another sequence: E2 80
    // A9 is U+2029 and EF B7 90 is U+FDD0. The reader has to start afresh at the byte that did not
    // fit.
    QTest::newRow("a break after a lead byte") << QByteArray("\xEF\xE2\x80\xA9\xF0\xEF\xB7\x90") << QString();
    QTest::newRow("malformed after a byte order mark") << QByteArray("\xEF\xBB\xBF\xC0") << u"\uFEFF"_s;
}

void TextModelTest::utf8IsReadAsQtReadsIt()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, leading);
    TextModel model;
    model.setUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // fromUtf8 drops a leading byte-order mark and the model keeps it, so the row's leading text
    // is put back in front before comparing.
    CheckAgainstSplit(model, leading + QString::fromUtf8(utf8));
    // DecodeUtf8 turns the whole input into one string, while setUtf8 fills the model, and the two
    // must agree on malformed bytes too.
    QCOMPARE(DecodeUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size()))), model.text());
}

// UTF-8 cannot hold a lone surrogate: it goes out marked as lost, never as
// a question mark that reads as one of the text's own.
void TextModelTest::loneSurrogatesGoOutAsReplacementCharacters()
{
    TextModel model;
    model.setText(Units({0xD800, u'a', 0xDC00, u'\n', u'ж', 0xDBFF}));
    // EF BF BD is U+FFFD, one for each of the three lone surrogates, and D0 B6 is the letter
    // between them. The "a" stands in a literal of its own so that it is not read as a further hex
    // digit.
    QCOMPARE(model.utf8(), QByteArray("\xEF\xBF\xBD" "a" "\xEF\xBF\xBD\n\xD0\xB6\xEF\xBF\xBD"));
}

void TextModelTest::splitTextIsTakenAsJoinLinesReadsIt()
{
    // A SplitText need not have exactly one break fewer than lines. This one has a single break
    // for three lines and the next has two breaks for one line. The model must read both as
    // JoinLines does, since the same value may reach either.
    const SplitText split{{u"a"_s, u"б"_s, u"中"_s}, {LineBreak::CR}};
    TextModel model;
    model.setText(split);
    QCOMPARE(model.text(), JoinLines(split));
    const SplitText moreBreaks{{u"x"_s}, {LineBreak::CRLF, LineBreak::FrameEnd}};
    model.setText(moreBreaks);
    QCOMPARE(model.text(), JoinLines(moreBreaks));
    // The surplus breaks make lines of their own: "x" ends in CRLF, an empty line ends in
    // FrameEnd, and a last empty line follows.
    QCOMPARE(model.lineCount(), 3);
}

void TextModelTest::pointsAndOffsetsAreClamped()
{
    TextModel model;
    model.setText(u"ab\r\ncde"_s);
    QCOMPARE(model.clamp({-3, 9}), (TextPoint{0, 2}));
    QCOMPARE(model.clamp({7, 9}), (TextPoint{1, 3}));
    QCOMPARE(model.pointAt(-1), (TextPoint{0, 0}));
    QCOMPARE(model.pointAt(100), (TextPoint{1, 3}));
    // The point is clamped to {1, 3} first, and its offset is then 2 for "ab", 1 for the CRLF and
    // 3 for "cde".
    QCOMPARE(model.offsetOf({5, 5}), 6);
    // A line outside the text reads as empty, and the last line, which has no break of its own,
    // reports LF.
    QCOMPARE(model.line(7), QString());
    QCOMPARE(model.lineBreak(1), LineBreak::LF);
}

// What a pass does with the lines, noting what it saw: every line list over
// a split text keeps the same rules, the plain one over a SplitText, the
// lines of UTF-8 text that the tool passes and the model's lines alike.
enum class Use {
    KoiToWin,        // every line in order through a code page
    Translit,        // the same through the transliteration, which moves bytes
    Decrypt,         // the cipher, which may make placeholder bytes
    Backwards,       // the lines replaced from the last
    Twice,           // every line replaced twice
    ClearAndAppend,  // a line appended, then all cleared, then two lines appended
    AppendAfterLast, // a line appended after the others
    OutsideTheLines, // reads and replacements outside the lines refused, the lines left as they were
    Nothing,         // the lines counted, and nothing replaced
};

void Each(Str::TStrings& lines, void (*convert)(std::string&), std::vector<std::string>& seen)
{
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines.get(i);
        seen.push_back(line);
        convert(line);
        lines.replace(i, line);
    }
}

LinePass PassOf(Use use, std::vector<std::string>& seen)
{
    return [use, &seen](Str::TStrings& lines) {
        seen.push_back("count " + std::to_string(lines.count()));
        switch (use) {
        case Use::KoiToWin:
            Each(lines, Str::KoiToWin, seen);
            break;
        case Use::Translit:
            Each(lines, Str::TranslitLine, seen);
            break;
        case Use::Decrypt:
            Str::CryptLines(true, true, lines);
            break;
        case Use::Backwards:
            for (int i = lines.count() - 1; i >= 0; --i) {
                std::string line = lines.get(i);
                seen.push_back(line);
                Str::TranslitLine(line);
                lines.replace(i, line);
            }
            break;
        case Use::Twice:
            for (int round = 0; round < 2; ++round)
                Each(lines, Str::TranslitLine, seen);
            break;
        case Use::ClearAndAppend:
            lines.append("tail");
            lines.clear();
            seen.push_back("count " + std::to_string(lines.count()));
            lines.append("one");
            lines.append("\xC4\xE2\xE0"); // "Два"
            break;
        case Use::AppendAfterLast:
            lines.append("\xEA\xEE\xED\xE5\xF6"); // "конец"
            break;
        case Use::OutsideTheLines:
            for (const int i : {-1, lines.count()}) {
                try {
                    seen.push_back(lines.get(i));
                } catch (const std::out_of_range&) {
                    seen.push_back("no line " + std::to_string(i));
                }
                try {
                    lines.replace(i, "x");
                } catch (const std::out_of_range&) {
                    seen.push_back("not replaced " + std::to_string(i));
                }
            }
            break;
        case Use::Nothing:
            break;
        }
        seen.push_back("count " + std::to_string(lines.count()));
    };
}

void TextModelTest::everyLineListKeepsTheSameRules_data()
{
    QTest::addColumn<Use>("use");
    QTest::addColumn<QString>("text");
    const struct {
        const char* name;
        Use use;
    } uses[] = {
        {"code page", Use::KoiToWin},       {"transliteration", Use::Translit},
        {"decrypting", Use::Decrypt},       {"backwards", Use::Backwards},
        {"twice", Use::Twice},              {"cleared and appended", Use::ClearAndAppend},
        {"appended", Use::AppendAfterLast}, {"outside the lines", Use::OutsideTheLines},
        {"nothing", Use::Nothing},
    };
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"every break and foreign characters", u"\uFEFFЩ😀  x\r\nЖ中\u2029\u001A é\r\r\nend\n"_s},
        {"no final break", u"один\uFDD0два\uFDD1три"_s},
        {"empty", QString()},
        {"only breaks", u"\r\n\n\r\r\n"_s},
        {"pages of lines", ManyLines()},
    };
    for (const auto& use : uses)
        for (const auto& text : texts)
            QTest::addRow("%s, %s", use.name, text.name) << use.use << text.text;
}

void TextModelTest::everyLineListKeepsTheSameRules()
{
    QFETCH(Use, use);
    QFETCH(QString, text);
    const Str::BytePlaces places =
        use == Use::KoiToWin || use == Use::Decrypt ? Str::BytePlaces::Kept : Str::BytePlaces::Moved;

    std::vector<std::string> plainSeen;
    const QString plain = PassText(text, PassOf(use, plainSeen), places);

    std::vector<std::string> utf8Seen;
    const QByteArray utf8 = EncodeUtf8(text);
    const std::string passed =
        PassUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), PassOf(use, utf8Seen), places);
    QCOMPARE(utf8Seen, plainSeen);
    QCOMPARE(QByteArray::fromStdString(passed), EncodeUtf8(plain));

    std::vector<std::string> modelSeen;
    TextModel model;
    model.setText(text);
    const quint64 before = model.revision();
    model.runPass(PassOf(use, modelSeen), places);
    QCOMPARE(modelSeen, plainSeen);
    CheckAgainstSplit(model, plain);
    SplitText after = SplitLines(plain);
    QCOMPARE(model.listedLineCount(), qsizetype(SplitLinesList(after, places).count()));
    // A pass that changed the text is one undo step; one that changed
    // nothing is none (passThatChangesNothingIsNoStep).
    QCOMPARE(model.revision() != before, plain != text);
    if (plain != text) {
        model.undo();
        CheckAgainstSplit(model, text);
    }
}

void TextModelTest::replaceSplitsAndJoinsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextPoint>("from");
    QTest::addColumn<TextPoint>("to");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TextPoint>("after");
    const QString abc = u"один\r\nдва\rтри"_s;
    QTest::newRow("typed into a line") << abc << TextPoint{1, 1} << TextPoint{1, 1} << u"x"_s
                                       << u"один\r\nдxва\rтри"_s << TextPoint{1, 2};
    QTest::newRow("across lines, keeping the last break") << abc << TextPoint{0, 2} << TextPoint{2, 1} << u"-"_s
                                                          << u"од-ри"_s << TextPoint{0, 3};
    QTest::newRow("points in either order") << abc << TextPoint{2, 1} << TextPoint{0, 2} << QString()
                                            << u"одри"_s << TextPoint{0, 2};
    QTest::newRow("breaks of the inserted text kept") << abc << TextPoint{0, 4} << TextPoint{1, 0}
                                                      << u"\u2029x\r\n"_s << u"один\u2029x\r\nдва\rтри"_s
                                                      << TextPoint{2, 0};
    QTest::newRow("a foreign character into a byte line") << abc << TextPoint{2, 3} << TextPoint{2, 3}
                                                           << u"😀\n"_s << u"один\r\nдва\rтри😀\n"_s
                                                           << TextPoint{3, 0};
    QTest::newRow("the last foreign character deleted") << u"a中b\nc"_s << TextPoint{0, 1} << TextPoint{0, 2}
                                                        << QString() << u"ab\nc"_s << TextPoint{0, 1};
    // Columns count UTF-16 units, so column 1 lies inside the pair D83D DE00. The halves become
    // lone surrogates on two lines, and undo has to join them again.
    QTest::newRow("a surrogate pair cut in two") << u"😀"_s << TextPoint{0, 1} << TextPoint{0, 1} << u"\n"_s
                                                 << Units({0xD83D, u'\n', 0xDE00}) << TextPoint{1, 0};
    QTest::newRow("points clamped before they are ordered")
        << abc << TextPoint{1, 2} << TextPoint{5, 0} << u"x"_s << u"один\r\nдвxтри"_s << TextPoint{1, 3};
    QTest::newRow("beyond the end, clamped") << abc << TextPoint{9, 9} << TextPoint{9, 9} << u"!"_s
                                             << u"один\r\nдва\rтри!"_s << TextPoint{2, 4};
    // Spelled out by the plain model where the text is long.
    QTest::newRow("everything, in a text of pages")
        << ManyLines() << TextPoint{0, 0} << TextPoint{5000, 0} << u"x"_s << QString() << TextPoint{0, 1};
    QTest::newRow("across pages") << ManyLines() << TextPoint{5, 3} << TextPoint{2800, 2} << u"-\n\r"_s
                                  << QString() << TextPoint{7, 0};
    QTest::newRow("a line split in a text of pages") << ManyLines() << TextPoint{1400, 3} << TextPoint{1400, 3}
                                                     << u"\n"_s << QString() << TextPoint{1401, 0};
}

void TextModelTest::replaceSplitsAndJoinsLines()
{
    QFETCH(QString, text);
    QFETCH(TextPoint, from);
    QFETCH(TextPoint, to);
    QFETCH(QString, inserted);
    QFETCH(QString, expected);
    QFETCH(TextPoint, after);
    TextModel model;
    model.setText(text);
    // An empty expected text marks a row whose result is worked out here. The row's end point is
    // checked against the plain model as well, so a mistake in the row shows up before the model
    // is blamed.
    if (expected.isEmpty()) {
        Testing::PlainText plain;
        plain.split = SplitLines(text);
        QCOMPARE(plain.replace(from, to, inserted), after);
        expected = plain.text();
    }
    QCOMPARE(model.replace(from, to, inserted), after);
    CheckAgainstSplit(model, expected);
    model.undo();
    QCOMPARE(model.text(), text);
    model.redo();
    QCOMPARE(model.text(), expected);
}

void TextModelTest::textBetweenPointsKeepsItsBreaks()
{
    TextModel model;
    model.setText(u"один\r\nдва\rтри\u2029"_s);
    QCOMPARE(model.text({0, 2}, {2, 1}), u"ин\r\nдва\rт"_s);
    // The points may come in either order, as with a selection made backwards.
    QCOMPARE(model.text({2, 1}, {0, 2}), u"ин\r\nдва\rт"_s);
    QCOMPARE(model.text({1, 1}, {1, 2}), u"в"_s);
    QCOMPARE(model.text({0, 0}, model.end()), model.text());
}

// A snapshot shares the pages of its stretch. Those the open typing step
// still changes in place must not be shared: typing on in a long line, and
// in a page of short ones, changes its page without a copy.
void TextModelTest::snapshotKeepsTheStretchAsItWas()
{
    TextModel model;
    model.setText(ManyLines());
    QCOMPARE(TextSnapshot().text(), QString());
    TextPoint inLong = model.replace({700, 50}, {700, 50}, u"ы"_s, EditKind::Typing);
    const TextPoint inShort = model.replace({1000, 3}, {1000, 3}, u"😀"_s, EditKind::Typing);
    const std::pair<TextPoint, TextPoint> stretches[] = {
        {{700, 10}, {700, 15000}},   // within one long line
        {{999, 2}, {1001, 4}},       // a few short lines on one page
        {{2, 4}, {2500, 5}},         // many pages, long lines among them
        {{2500, 5}, {2, 4}},         // the same, backwards
        {{-5, 0}, {9999, 9999}},     // clamped: the whole text
        {{1000, 3}, {1000, 3}},      // empty
    };
    std::vector<std::pair<TextSnapshot, QString>> kept;
    // The string is read at the same moment as the snapshot and serves as its reference, so what
    // the model does later cannot alter what the snapshot is compared with.
    for (const auto& [from, to] : stretches)
        kept.emplace_back(model.snapshot(from, to), model.text(from, to));
    QCOMPARE(kept[4].second, model.text());

    inLong = model.replace(inLong, inLong, u"ю"_s, EditKind::Typing);
    // Deletes the 30 units before the caret, the two letters just typed among them, so the open
    // step shrinks the long line as well as growing it.
    model.replace({inLong.line, inLong.column - 30}, inLong, QString(), EditKind::Typing);
    model.replace(inShort, inShort, u"й"_s, EditKind::Typing);
    const QString typed = model.text();
    const auto unchanged = [&] {
        return std::all_of(kept.begin(), kept.end(), [](const auto& k) { return k.first.text() == k.second; });
    };
    QVERIFY(unchanged());
    model.undo(); // all the typing, before the snapshots and after them, is one step
    QCOMPARE(model.text(), ManyLines());
    model.redo();
    model.runPass(KoiToWin);
    model.setText(u"другой текст"_s);
    QVERIFY(unchanged());
    // The first undo takes back setText and the second the pass, which leaves the typed text that
    // the redo had restored.
    model.undo();
    model.undo();
    QCOMPARE(model.text(), typed);
    QVERIFY(unchanged());
}

void TextModelTest::undoAndRedoStepByStep()
{
    TextModel model;
    QVERIFY(!model.canUndo());
    // Entry i is the text after i steps, so the undos walk down the list and the redo loop walks
    // up it.
    const QStringList texts = {QString(), u"один\r\nдва"_s, u"один\r\nдвxа"_s, u"один\r\nдвxа!"_s};
    model.setText(texts[1]);
    model.replace({1, 2}, {1, 2}, u"x"_s);
    model.replace(model.end(), model.end(), u"!"_s);
    QCOMPARE(model.text(), texts[3]);
    TextPoint from;
    // undo returns where the restored text ends and sets from to where it starts. The step only
    // inserted "!", so the restored range is empty and both are {1, 4}.
    QCOMPARE(model.undo(&from), (TextPoint{1, 4}));
    QCOMPARE(from, (TextPoint{1, 4}));
    QCOMPARE(model.text(), texts[2]);
    QCOMPARE(model.undo(&from), (TextPoint{1, 2}));
    QCOMPARE(model.text(), texts[1]);
    model.undo();
    QCOMPARE(model.text(), texts[0]);
    QVERIFY(!model.canUndo());
    // With nothing to undo the call changes nothing and returns the default point, {0, 0}.
    QCOMPARE(model.undo(), TextPoint{});
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(model.canRedo());
        model.redo();
        QCOMPARE(model.text(), texts[i]);
    }
    QVERIFY(!model.canRedo());
    model.clearHistory();
    QVERIFY(!model.canUndo());
    QCOMPARE(model.historySize(), 0);
    QCOMPARE(model.text(), texts[3]);
}

// The take and the pass of one command: one undo gives back the taken
// text exactly, a second the text from before the take.
void TextModelTest::takeThenPassIsUndoneOneStepAtATime()
{
    TextModel model;
    const QString before = u"что было\n"_s;
    const QString taken = u"рТЙЧЕФ 😀\r\nДЕМБ\r"_s; // KOI8-R read as Windows-1251
    model.setText(before);
    // From the second round on, the text before the take is the passed text of the round before,
    // and new steps are laid on a history that has just been undone and redone.
    for (int round = 0; round < 3; ++round) {
        model.beginCommand();
        model.beginCommand(); // nested: the outermost counts
        model.setText(taken);
        model.runPass(KoiToWin, Str::BytePlaces::Kept);
        model.endCommand();
        model.endCommand();
        const QString passed = PassText(taken, KoiToWin, Str::BytePlaces::Kept);
        QCOMPARE(model.text(), passed);
        model.undo();
        QCOMPARE(model.text(), taken);
        model.undo();
        QCOMPARE(model.text(), round == 0 ? before : passed);
        model.redo();
        model.redo();
        QCOMPARE(model.text(), passed);
    }
}

void TextModelTest::typingJoinsOneStepUntilClosed()
{
    TextModel model;
    model.setText(u"ab"_s);
    TextPoint caret{0, 1};
    // A typed line break does not end the step. The caret goes {0, 2}, {0, 3}, {1, 0}, {1, 1}, and
    // one undo later removes these four keys together.
    for (const QString& key : {u"1"_s, u"2"_s, u"\n"_s, u"3"_s})
        caret = model.replace(caret, caret, key, EditKind::Typing);
    QCOMPARE(model.text(), u"a12\n3b"_s);
    model.closeTyping();
    caret = model.replace(caret, caret, u"4"_s, EditKind::Typing);
    // Deleting with EditKind::Typing joins the open step: "4" is typed, removed and followed by
    // "5", and a single undo takes the line from "35b" back to "3b".
    caret = model.replace({caret.line, caret.column - 1}, caret, QString(), EditKind::Typing); // backspace
    caret = model.replace(caret, caret, u"5"_s, EditKind::Typing);
    model.replace({0, 0}, {0, 0}, u"<"_s); // not typed: a step of its own
    // The untyped edit before this one closed the typing step, so ">" starts a new one and the
    // first undo removes it alone.
    caret = model.replace(model.end(), model.end(), u">"_s, EditKind::Typing);
    QCOMPARE(model.text(), u"<a12\n35b>"_s);

    model.undo();
    QCOMPARE(model.text(), u"<a12\n35b"_s);
    model.undo();
    QCOMPARE(model.text(), u"a12\n35b"_s);
    TextPoint from;
    QCOMPARE(model.undo(&from), (TextPoint{1, 1}));
    QCOMPARE(model.text(), u"a12\n3b"_s);
    QCOMPARE(model.undo(&from), (TextPoint{0, 1}));
    QCOMPARE(from, (TextPoint{0, 1}));
    QCOMPARE(model.text(), u"ab"_s);
    model.redo();
    QCOMPARE(model.text(), u"a12\n3b"_s);

    // An undo ends the typing step too.
    caret = model.replace({1, 1}, {1, 1}, u"x"_s, EditKind::Typing);
    model.undo();
    model.replace({1, 1}, {1, 1}, u"y"_s, EditKind::Typing);
    // Had "y" joined the step left on top by the first undo, this would go back to "ab" instead of
    // "a12\n3b".
    model.undo();
    QCOMPARE(model.text(), u"a12\n3b"_s);
}

void TextModelTest::newEditDropsTheRedoSteps()
{
    TextModel model;
    model.setText(u"a"_s);
    model.setText(u"b"_s);
    model.undo();
    QVERIFY(model.canRedo());
    model.replace({0, 1}, {0, 1}, u"c"_s);
    QVERIFY(!model.canRedo());
    QCOMPARE(model.text(), u"ac"_s);
    model.undo();
    // Two undos empty the text, so the history holds the take of "a" and the insertion of "c", and
    // nothing of the dropped "b".
    model.undo();
    QVERIFY(!model.canUndo());
    QCOMPARE(model.text(), QString());
}

void TextModelTest::historyPastItsBudgetKeepsTheLastTwoCommands_data()
{
    QTest::addColumn<int>("budget");
    QTest::addColumn<bool>("commands"); // each round a take and pass, or a paste
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("undoable"); // commands and edits (or pastes)
    // A command replaces some 16 characters twice (its take and its pass),
    // and an edit after it once; a paste replaces 100 characters, the first
    // one the single letter before it.
    QTest::newRow("commands past the budget") << 70 << true << 5 << 3;
    QTest::newRow("two commands past the budget") << 10 << true << 2 << 2;
    QTest::newRow("commands within the budget") << 1000 << true << 4 << 8;
    QTest::newRow("pastes past the budget") << 150 << false << 6 << 2;
    QTest::newRow("pastes, three within the budget") << 350 << false << 6 << 3;
    QTest::newRow("pastes within the budget") << 10000 << false << 6 << 6;
}

// The budget holds after every step that adds to the history, not only
// after commands: the oldest steps go first, a command's together, and the
// last two commands (or steps outside commands) stay whatever they hold.
void TextModelTest::historyPastItsBudgetKeepsTheLastTwoCommands()
{
    QFETCH(int, budget);
    QFETCH(bool, commands);
    QFETCH(int, rounds);
    QFETCH(int, undoable);
    const QString text = u"пРЙ\r\nЧЕЕ é\rФ\n"_s; // 15 characters, breaks counted once
    TextModel model;
    model.setText(u"Б"_s);
    model.clearHistory();
    model.setHistoryBudget(budget);
    QCOMPARE(model.historyBudget(), budget);
    // The text before each round, and the steps that round made.
    QStringList before;
    QList<int> steps;
    for (int i = 0; i < rounds; ++i) {
        if (commands) {
            before << model.text();
            model.beginCommand();
            model.setText(text + QString::number(i));
            model.runPass(KoiToWin, Str::BytePlaces::Kept);
            model.endCommand();
            steps << 2;
            before << model.text();
            model.replace(model.end(), model.end(), u"."_s);
            steps << 1;
        } else {
            before << model.text();
            model.replace({0, 0}, model.end(), QString(99, u'ж') + QString::number(i));
            steps << 1;
        }
        QVERIFY(model.historySize() <= std::max<qsizetype>(budget, 2 * 101)); // a line counts its break
    }
    const QString last = model.text();
    for (int i = 0; i < undoable; ++i) {
        const int unit = int(steps.size()) - 1 - i;
        for (int j = 0; j < steps[unit]; ++j) {
            QVERIFY2(model.canUndo(), qPrintable(QString::number(unit)));
            model.undo();
        }
        QCOMPARE(model.text(), before[unit]);
    }
    // No more than that: the older steps are gone.
    QVERIFY(!model.canUndo());
    while (model.canRedo())
        model.redo();
    QCOMPARE(model.text(), last);
}

void TextModelTest::passThatChangesNothingIsNoStep()
{
    TextModel model;
    model.setText(u"plain text\r\nand more"_s);
    // Clears the step made by the setup, so that canUndo() can be true below only if the pass
    // itself left a step. The spy is made after the setup for the same reason.
    model.clearHistory();
    QSignalSpy changes(&model, &TextModel::linesChanged);
    model.beginCommand();
    model.runPass(KoiToWin, Str::BytePlaces::Kept);
    model.endCommand();
    QVERIFY(!model.canUndo());
    // The lines were replaced all the same, as the field's change event says.
    QCOMPARE(changes.count(), 1);
    // The arguments are the first line, how many lines were there and how many there are now. Both
    // lines were put back, so it is two for two.
    QCOMPARE(changes[0], (QVariantList{0, 2, 2}));
}

void TextModelTest::signalsSayWhichLinesChanged()
{
    TextModel model;
    QSignalSpy changes(&model, &TextModel::linesChanged);
    QSignalSpy undoable(&model, &TextModel::undoAvailable);
    QSignalSpy redoable(&model, &TextModel::redoAvailable);
    model.setText(u"a\nb\nc"_s);
    model.replace({0, 1}, {1, 1}, u"x\ny\nz"_s);
    // A write through the model's line list, outside any pass, is an undoable step as well: the
    // first undo below takes back this line only.
    model.lines().replace(3, "\xC6");
    model.undo();
    model.undo();
    model.redo();
    const QList<QVariantList> expected = {
        {0, 1, 3}, // the take
        {0, 2, 3}, // two lines became three
        {3, 1, 1}, // a line of the line list
        {3, 1, 1}, {0, 3, 2}, {0, 2, 3},
    };
    QCOMPARE(changes.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(changes[i], expected[i]);
    // The availability signals come when the answer changes, not at each step. Undo became
    // possible at the first take and stayed so, and redo became possible at the first of the two
    // undos.
    QCOMPARE(undoable.size(), 1);
    QCOMPARE(redoable.size(), 1);
    QCOMPARE(redoable[0], QVariantList{true});
    // This redoes the last undone step, the line written through the list, so nothing is left to
    // redo and the signal comes a second time, with false.
    model.redo();
    QCOMPARE(redoable.size(), 2);
    QCOMPARE(redoable[1], QVariantList{false});
    QCOMPARE(model.text(), u"ax\ny\nz\nЖ"_s);
}

// Runs the tests without creating an application object. The .moc file is included at the end
// because the Q_OBJECT class is defined in this source file and its generated code needs the full
// definition.
QTEST_APPLESS_MAIN(TextModelTest)

#include "TextModelTest.moc"
