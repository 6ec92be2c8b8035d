// SPDX-License-Identifier: MIT
// The automatic repair in the window: F6 takes, repairs and returns the
// clipboard's text, or leaves a correct one on the clipboard; Shift+F6
// offers the best repairs; the bottom bar says what the last command did;
// and the fixed modes warn where they garbled text that looked right.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "app/Startup.h"
#include "ui/MainWindow.h"
#include "ui/MemoField.h"
#include "ui/RadioGroup.h"
#include "ui/StatusLabel.h"
#include "WindowTestSupport.h"

using namespace Glyphmill;
using namespace TestSupport;

namespace {

QString Utf8(const char* s)
{
    return QString::fromUtf8(s);
}

// A clipboard whose text comes with a second form, so that a test can tell
// a clipboard left alone from one written with the same text.
void SetClipboardWithMark(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("application/x-glyphmill-test-mark"), "mark");
    QGuiApplication::clipboard()->setMimeData(data);
}

bool ClipboardHasMark()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(QStringLiteral("application/x-glyphmill-test-mark"));
}

} // namespace

class AutoRepairWindowTest : public QObject {
    Q_OBJECT

    Program program;
    TForm1* form = nullptr;

    // The whole status; the bar may show it elided.
    QString status() const { return form->StatusText->status(); }

    // Runs the variants dialog: once it shows, reports its rows and
    // answers it with the keys given ("Down", "Enter", "Esc").
    QStringList answerVariants(const QStringList& keys)
    {
        QStringList rows;
        QTimer::singleShot(0, this, [&] {
            auto* list = QApplication::activeModalWidget()->findChild<QListWidget*>(QStringLiteral("VariantsList"));
            QVERIFY(list != nullptr);
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text().section(u'\n', 0, 0);
            for (const QString& key : keys)
                QTest::keyClick(list, key == QLatin1String("Down") ? Qt::Key_Down
                                      : key == QLatin1String("Esc") ? Qt::Key_Escape
                                                                    : Qt::Key_Return);
        });
        form->N19->trigger();
        return rows;
    }

    // Puts taken on the clipboard and presses F5 or F8 with the selected
    // mode; for F4, pastes it into the field and presses F4.
    void runFixedMode(const QString& command, const QString& taken)
    {
        SetClipboard(ClipKind::Text, taken);
        if (command == QLatin1String("F4")) {
            form->Memo1->pasteText(taken);
            QTest::keyClick(form, Qt::Key_F4);
        } else {
            QTest::keyClick(form, command == QLatin1String("F5") ? Qt::Key_F5 : Qt::Key_F8);
        }
    }

private slots:
    void initTestCase()
    {
        program = StartProgram();
        form = program.Form1.get();
        form->show();
        // Active, so that the window's keys reach their actions.
        QVERIFY(QTest::qWaitForWindowActive(form));
    }

    void init()
    {
        // A dialog a test ran may have taken the activation.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->N6->trigger(); // an empty field, nothing unclaimed
        form->RG1->item(0)->setChecked(true);
        SetClipboard(ClipKind::Nothing);
    }

    void f6RepairsOrLeavesTheClipboard_data()
    {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("returned"); // the clipboard written with the field's text
        QTest::addColumn<QString>("bar");
        const QString hello = Utf8("Привет, как дела?");
        const QString left = Utf8("Текст не искажён — оставлен как есть");
        QTest::newRow("UTF-8 shown as Windows-1251")
            << Utf8("РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°?") << hello << true
            << Utf8("UTF-8, прочитанный как Windows-1251 → исправлено и возвращено в буфер обмена");
        QTest::newRow("UTF-8 shown as Windows-1252")
            << Utf8("ÐŸÑ€Ð¸Ð²ÐµÑ‚, ÐºÐ°Ðº Ð´ÐµÐ»Ð°?") << hello << true
            << Utf8("UTF-8, прочитанный как Windows-1252 → исправлено и возвращено в буфер обмена");
        QTest::newRow("KOI8-R shown as Windows-1251, Ё and ё included")
            << Utf8("іМЛБ, ЈЦ ЧЙДЕМ?") << Utf8("Ёлка, ёж видел?") << true << QString();
        QTest::newRow("correct Russian") << hello << hello << false << left;
        QTest::newRow("English") << Utf8("See you at 10:30, ok?") << Utf8("See you at 10:30, ok?") << false << left;
        QTest::newRow("empty text") << QString() << QString() << false << left;
        QTest::newRow("capitals") << Utf8("ВНИМАНИЕ! ЛИФТ НЕ РАБОТАЕТ ДО ПОНЕДЕЛЬНИКА")
                                  << Utf8("ВНИМАНИЕ! ЛИФТ НЕ РАБОТАЕТ ДО ПОНЕДЕЛЬНИКА") << false << left;
        QTest::newRow("a line with a correct part and a garbled one")
            << Utf8("Тема: РЎС‡С‘С‚ РЅР° РѕРїР»Р°С‚Сѓ") << Utf8("Тема: Счёт на оплату") << true
            << Utf8("UTF-8, прочитанный как Windows-1251 → исправлено частей: 1 из 2, остальное оставлено как есть; "
                    "текст возвращён в буфер обмена");
    }

    void f6RepairsOrLeavesTheClipboard()
    {
        QFETCH(QString, taken);
        QFETCH(QString, field);
        QFETCH(bool, returned);
        QFETCH(QString, bar);
        SetClipboardWithMark(taken);
        QTest::keyClick(form, Qt::Key_F6);
        QCOMPARE(form->Memo1->text(), field);
        QCOMPARE(ClipboardHasMark(), !returned);
        QCOMPARE(ClipboardText(), returned ? field : (taken.isEmpty() ? ClipboardText() : taken));
        // A text left as it is was taken and not put back, as F8 takes it.
        QCOMPARE(form->unclaimed(), !returned);
        if (!bar.isEmpty())
            QCOMPARE(status(), bar);
        else
            QVERIFY(status().endsWith(Utf8("→ исправлено и возвращено в буфер обмена")));

        // The next command clears the bar.
        form->Clipboard3->trigger();
        QCOMPARE(status(), QString());
    }

    // A status longer than the bar is elided to the window's width, whole
    // in its tooltip and accessible description: the window keeps its width
    // and may still be made narrower.
    void aLongStatusDoesNotWidenTheWindow()
    {
        const QSize start = form->size();
        SetClipboard(ClipKind::Text, Utf8("РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°?\n"
                                          "ÐŸÑ€Ð¸Ð²ÐµÑ‚, ÐºÐ°Ðº Ð´ÐµÐ»Ð°?\n"
                                          "чУФТЕЮБ РЕТЕОПУЙФУС ОБ РСФОЙГХ.\n"));
        form->N18->trigger();
        QTest::qWait(100);
        const QString whole = status();
        QVERIFY2(whole.count(Utf8(", прочитанный как ")) == 3, qPrintable(whole));
        QCOMPARE(form->size(), start);
        QVERIFY(form->minimumSizeHint().width() < start.width());
        const QLabel* bar = form->StatusText;
        QVERIFY(bar->fontMetrics().horizontalAdvance(whole) > bar->width());
        QVERIFY(bar->text().endsWith(u'…'));
        QVERIFY(whole.startsWith(bar->text().chopped(1)));
        QVERIFY(bar->fontMetrics().horizontalAdvance(bar->text()) <= bar->width());
        QCOMPARE(bar->toolTip(), whole);
        QCOMPARE(bar->accessibleDescription(), whole);

        // Wide enough, the bar shows the whole status; narrower again, less.
        form->resize(bar->fontMetrics().horizontalAdvance(whole) * 2, start.height());
        QTest::qWait(100);
        QCOMPARE(bar->text(), whole);
        form->resize(start);
        QTest::qWait(100);
        QCOMPARE(form->size(), start);
        QVERIFY(bar->text().endsWith(u'…'));
    }

    void f6OnAPictureSaysSoAndKeepsTheField()
    {
        form->Memo1->pasteText(QStringLiteral("kept"));
        SetClipboard(ClipKind::Picture);
        BoxAnswerer answer(QStringLiteral("OK"));
        form->N18->trigger();
        QVERIFY(answer.shown);
        QCOMPARE(answer.text, Utf8("Clipboard содержит НЕ текст !"));
        QCOMPARE(form->Memo1->text(), QStringLiteral("kept"));
    }

    void variantsListTheBestRepairsAndApplyTheChosenOne()
    {
        SetClipboardWithMark(Utf8("РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°?"));
        const QStringList rows = answerVariants({QStringLiteral("Enter")});
        QVERIFY(rows.size() >= 2 && rows.size() <= 5);
        QCOMPARE(rows.front(), Utf8("UTF-8, прочитанный как Windows-1251"));
        QVERIFY(rows.contains(Utf8("Оставить как есть")));
        QCOMPARE(form->Memo1->text(), Utf8("Привет, как дела?"));
        QCOMPARE(ClipboardText(), Utf8("Привет, как дела?"));

        // "Leave as is", wherever it stands, keeps the clipboard.
        SetClipboardWithMark(Utf8("РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°?"));
        const int leave = int(rows.indexOf(Utf8("Оставить как есть")));
        QStringList keys(leave, QStringLiteral("Down"));
        keys << QStringLiteral("Enter");
        answerVariants(keys);
        QCOMPARE(form->Memo1->text(), Utf8("РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°?"));
        QVERIFY(ClipboardHasMark());
        QCOMPARE(status(), Utf8("Текст оставлен как есть, как выбрано"));

        // Esc changes nothing.
        form->Memo1->clear();
        answerVariants({QStringLiteral("Esc")});
        QCOMPARE(form->Memo1->text(), QString());
        QVERIFY(ClipboardHasMark());
    }

    // Undo after a take: the first Ctrl+Z brings back the text as it was
    // taken, breaks included, the second the field from before the take;
    // redo goes forward the same way. Keys: z Ctrl+Z, y Ctrl+Shift+Z,
    // Y Ctrl+Y, 4 F4, a a typed "a". Field and clipboard: "before", "taken",
    // "result", or a text of their own.
    void undoAfterATakeBringsBackTheTakenText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("focusOnModes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clipboard");
        const QString koi = Through(Str::WinToKoi, Utf8("Привет,\r\nкак дела?\r"));
        const QString utf8 = Utf8("РџСЂРёРІРµС‚,\r\nРєР°Рє РґРµР»Р°?");
        const QString right = Utf8("Привет,\r\nкак дела?");
        QTest::newRow("F5, none") << "F5" << koi << "" << false << "result" << "result";
        QTest::newRow("F5, z") << "F5" << koi << "z" << false << "taken" << "result";
        QTest::newRow("F5, zz") << "F5" << koi << "zz" << false << "before" << "result";
        QTest::newRow("F5, zz, focus on the modes") << "F5" << koi << "zz" << true << "before" << "result";
        QTest::newRow("F5, z, focus on the modes") << "F5" << koi << "z" << true << "taken" << "result";
        QTest::newRow("F5, zzy") << "F5" << koi << "zzy" << false << "taken" << "result";
        QTest::newRow("F5, zzyy") << "F5" << koi << "zzyy" << false << "result" << "result";
        QTest::newRow("F5, zzYY, focus on the modes") << "F5" << koi << "zzYY" << true << "result" << "result";
        QTest::newRow("F5, zy") << "F5" << koi << "zy" << false << "result" << "result";
        QTest::newRow("F5, zyzz") << "F5" << koi << "zyzz" << false << "before" << "result";
        QTest::newRow("F5, zyz") << "F5" << koi << "zyz" << false << "taken" << "result";
        QTest::newRow("F5, F4, zz: F4 undone, then the taken text")
            << "F5" << koi << "4zz" << false << "taken" << "result";
        QTest::newRow("F5, typing, zz") << "F5" << koi << "azz" << false << "taken" << "result";
        QTest::newRow("F5, z, typing, z: the typing undone")
            << "F5" << koi << "zaz" << false << "taken" << "result";
        QTest::newRow("F8, z") << "F8" << koi << "z" << false << "taken" << "taken";
        QTest::newRow("F8, zz") << "F8" << koi << "zz" << false << "before" << "taken";
        QTest::newRow("F8, zzyy") << "F8" << koi << "zzyy" << false << "result" << "taken";
        QTest::newRow("F6, z") << "F6" << utf8 << "z" << false << "taken" << right;
        QTest::newRow("F6, zz") << "F6" << utf8 << "zz" << false << "before" << right;
        // A take that changed nothing, and the plain take, are one step.
        QTest::newRow("F6 on correct text, z") << "F6" << right << "z" << false << "before" << "taken";
        QTest::newRow("F5 on English, z") << "F5" << "Hello,\r\nworld" << "z" << false << "before" << "taken";
        QTest::newRow("take, z") << "take" << koi << "z" << false << "before" << "taken";
        QTest::newRow("F5 on an empty text, z") << "F5" << "" << "z" << false << "before" << "<no text>";
        QTest::newRow("F8 on an empty text, z") << "F8" << "" << "z" << false << "before" << "taken";
    }

    void undoAfterATakeBringsBackTheTakenText()
    {
        QFETCH(QString, command);
        QFETCH(QString, taken);
        QFETCH(QString, keys);
        QFETCH(bool, focusOnModes);
        QFETCH(QString, field);
        QFETCH(QString, clipboard);
        const QString before = QStringLiteral("before\r\n");
        form->Memo1->pasteText(before);
        SetClipboard(ClipKind::Text, taken);
        (command == QLatin1String("take") ? form->Clipboard2
         : command == QLatin1String("F5") ? form->N2
         : command == QLatin1String("F8") ? form->Clipboard6
                                          : form->N18)
            ->trigger();
        const QString result = form->Memo1->text();
        QWidget* focus = focusOnModes ? static_cast<QWidget*>(form->RG1->item(0)) : form->Memo1;
        focus->setFocus();
        QString typed;
        for (const QChar key : keys) {
            if (key == u'z')
                QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
            else if (key == u'y')
                QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else if (key == u'Y')
                QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
            else if (key == u'4')
                QTest::keyClick(focus, Qt::Key_F4);
            else
                QTest::keyClick(form->Memo1, Qt::Key_A);
        }
        const auto expected = [&](const QString& what) {
            return what == QLatin1String("before") ? before
                   : what == QLatin1String("taken") ? taken
                   : what == QLatin1String("result") ? result
                                                     : what;
        };
        QCOMPARE(form->Memo1->text(), expected(field));
        QCOMPARE(ClipboardText(), expected(clipboard));
    }

    // After F5, F8 and F4 with mode 0 the bar warns where the mode garbled
    // text that looked right, with the whole way back to it, and suggests
    // F6 where the text still looks garbled, with the way to give F6 the
    // text from before the command.
    void fixedModesSayWhereTheTextLooksGarbled_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("bar");
        const QString correct = Utf8("Встреча переносится на пятницу.");
        const QString koi = Utf8("чУФТЕЮБ РЕТЕОПУЙФУС ОБ РСФОЙГХ.");
        // UTF-8 read as Windows-1252: no letter of Windows-1251 for mode 0 to change.
        const QString latin1 = Utf8("ÐŸÑ€Ð¸Ð²ÐµÑ‚, ÐºÐ°Ðº Ð´ÐµÐ»Ð°?");
        const QString english = QStringLiteral("Meeting moved to Friday.");
        const QString backToClipboard = Utf8("Текст выглядел правильным — Ctrl+Z и F7 вернут его в буфер обмена");
        const QString backToField = Utf8("Текст выглядел правильным — Ctrl+Z вернёт его");
        const QString tryF6 = Utf8("Текст всё ещё выглядит искажённым — попробуйте F6");
        const QString undoThenF6 = Utf8("Текст всё ещё выглядит искажённым — попробуйте Ctrl+Z, F7 и F6");
        for (const QString& command : {QStringLiteral("F5"), QStringLiteral("F8"), QStringLiteral("F4")}) {
            const bool f5 = command == QLatin1String("F5");
            const bool f8 = command == QLatin1String("F8");
            const QByteArray key = command.toLatin1();
            const char* name = key.constData();
            QTest::addRow("%s on correct text", name) << command << correct << (f5 ? backToClipboard : backToField);
            QTest::addRow("%s on KOI8-R text it repairs", name) << command << koi << QString();
            QTest::addRow("%s on English", name) << command << english << QString();
            QTest::addRow("%s on UTF-8 read as Windows-1252", name) << command << latin1 << (f8 ? tryF6 : undoThenF6);
        }
    }

    void fixedModesSayWhereTheTextLooksGarbled()
    {
        QFETCH(QString, command);
        QFETCH(QString, taken);
        QFETCH(QString, bar);
        runFixedMode(command, taken);
        QCOMPARE(status(), bar);
        // What the mode does is unchanged: the field holds its result.
        QCOMPARE(form->Memo1->text(), Through(Str::KoiToWin, taken));
    }

    // The way back that the warnings name: after F5, Ctrl+Z brings the text
    // back into the field and F7 onto the clipboard, and the warning stays
    // until it is there; after F8 and F4, whose clipboard holds no garbled
    // text, the warning goes with the Ctrl+Z.
    void theWayBackFromAGarbledText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("untilReturned");
        QTest::newRow("F5") << "F5" << true;
        QTest::newRow("F8") << "F8" << false;
        QTest::newRow("F4") << "F4" << false;
    }

    void theWayBackFromAGarbledText()
    {
        QFETCH(QString, command);
        QFETCH(bool, untilReturned);
        const QString correct = Utf8("Встреча переносится на пятницу.");
        runFixedMode(command, correct);
        const QString warning = status();
        QVERIFY(warning.startsWith(Utf8("Текст выглядел правильным")));
        QCOMPARE(ClipboardText() == correct, !untilReturned);

        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Memo1->text(), correct);
        QCOMPARE(status(), untilReturned ? warning : QString());
        QTest::keyClick(form, Qt::Key_F7);
        QCOMPARE(ClipboardText(), correct);
        QCOMPARE(status(), QString());
    }
};

QTEST_MAIN(AutoRepairWindowTest)
#include "AutoRepairWindowTest.moc"
