// SPDX-License-Identifier: MIT
// glyphmill-recode's fixed modes give exactly what the window gives for the
// same text: the built tool, run as a process, against the window's own
// commands (F8 in each mode, and the field's encrypt and decrypt).
#include <QAction>
#include <QProcess>
#include <QRadioButton>
#include <QStringDecoder>
#include <QTest>

#include "app/Startup.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/MainWindow.h"
#include "ui/MemoField.h"
#include "ui/RadioGroup.h"

using namespace Glyphmill;
using namespace TestSupport;
using namespace Qt::StringLiterals;

namespace {

// What the tool writes for text in a mode; its exit status must be 0.
QString Tool(const QString& mode, const QString& text)
{
    QProcess tool;
    tool.start(QStringLiteral(RECODE_TOOL), {u"--mode"_s, mode});
    if (!tool.waitForStarted())
        return u"<not started>"_s;
    tool.write(text.toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return u"<failed: "_s + QString::fromUtf8(tool.readAllStandardError()) + u'>';
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(tool.readAllStandardOutput());
}

// Texts with everything the boundary has to carry that UTF-8 can hold.
QList<QPair<const char*, QString>> Texts()
{
    const QString russian = u"Съешь же ещё этих мягких французских булок, да выпей чаю."_s;
    return {
        {"empty", QString()},
        {"garbled KOI8-R with CR LF", Through(Str::WinToKoi, russian) + u"\r\n"_s + Through(Str::WinToKoi, russian) + u"\r\n"_s},
        {"every break, no final one", u"а\nб\r\nв\rг\u2029д\uFDD0е\uFDD1ж"_s},
        {"foreign characters, U+001A, a BOM, NUL",
         u"\uFEFFЩ😀  x Щ中  中 ab\u001A é\u0000 ✓\u0098 \U0001F600\r\n  Ж\u001A  😀  \n"_s},
        {"only breaks", u"\r\n\n\r\r\n"_s},
        {"a long line", QString(u"Щука и 😀 "_s).repeated(3000) + u"\n"_s},
    };
}

} // namespace

class RecodeToolTest : public QObject {
    Q_OBJECT

    Program program;
    TForm1* form = nullptr;

private slots:
    void init()
    {
        program = StartProgram();
        form = program.Form1.get();
    }

    void cleanup()
    {
        form->N6->trigger(); // an empty field lets the window close without a question
        program = {};
        form = nullptr;
    }

    void fixedModesAreTheWindowsTakeAndRecode_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        const char* const names[] = {"koi8r-to-1251", "1251-to-koi8r", "1251-to-866", "866-to-1251", "translit"};
        for (int index = 0; index < 5; ++index)
            for (const auto& [name, text] : Texts())
                QTest::addRow("%s, %s", names[index], name) << index << QString::fromLatin1(names[index]) << text;
    }

    void fixedModesAreTheWindowsTakeAndRecode()
    {
        QFETCH(int, index);
        QFETCH(QString, mode);
        QFETCH(QString, text);
        form->RG1->item(index)->setChecked(true);
        SetClipboard(ClipKind::Text, text);
        form->findChild<QAction*>(u"Clipboard6"_s)->trigger();
        QCOMPARE(Tool(mode, text), form->Memo1->text());
    }

    void cipherIsTheFieldsCipher_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        for (const auto& [name, text] : Texts()) {
            QTest::addRow("encrypt, %s", name) << u"N16"_s << u"encrypt"_s << text;
            QTest::addRow("decrypt, %s", name) << u"N17"_s << u"decrypt"_s << text;
        }
    }

    void cipherIsTheFieldsCipher()
    {
        QFETCH(QString, command);
        QFETCH(QString, mode);
        QFETCH(QString, text);
        form->Memo1->pasteText(text);
        form->findChild<QAction*>(command)->trigger();
        QCOMPARE(Tool(mode, text), form->Memo1->text());
    }
};

QTEST_MAIN(RecodeToolTest)

#include "RecodeToolTest.moc"
