// SPDX-License-Identifier: MIT
// The main window on texts past the busy-cursor threshold: a pass over such
// a field is still one undo step that keeps every line's own break, the
// busy cursor shows while each command works and is gone afterwards, and
// the field's line list finds its lines whatever order they are asked in.
#include <QAction>
#include <QClipboard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include "app/Startup.h"
#include "conversions/CodePages.h"
#include "conversions/LineList.h"
#include "ui/BusyCursor.h"
#include "ui/MemoField.h"
#include "WindowTestSupport.h"

using namespace Glyphmill;
using namespace TestSupport;

namespace {

// Russian lines, one in seven with a character that Windows-1251 lacks,
// separated by LF, CR LF and a lone CR in turn, until the text is past the
// busy-cursor threshold also in the field, where a CR LF is one character;
// it ends with a break.
QString BigText()
{
    static const QString text = [] {
        const QStringList words = {QStringLiteral("Съешь"), QStringLiteral("же"), QStringLiteral("ещё"),
                                   QStringLiteral("этих"), QStringLiteral("мягких"), QStringLiteral("булок")};
        const QStringView breaks[] = {u"\n", u"\r\n", u"\r"};
        QString t;
        for (int line = 0; t.size() <= BusyCursor::Threshold * 11 / 10; ++line) {
            for (int w = 0; w < 6; ++w)
                t += words[(line + w) % 6] + QLatin1Char(' ');
            if (line % 7 == 0)
                t += QStringLiteral("é✓😀");
            t += breaks[line % 3];
        }
        return t;
    }();
    return text;
}

} // namespace

class BigTextTest : public QObject {
    Q_OBJECT

    Program program;
    TForm1* form = nullptr;

    void fillField(const QString& text)
    {
        form->Memo1->clear();
        form->Memo1->pasteText(text);
    }

private slots:
    // One window for every case: each starts from an empty field.
    void initTestCase()
    {
        program = StartProgram();
        form = program.Form1.get();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void init()
    {
        form->Memo1->setHistoryBudget(MemoField::DefaultHistoryBudget);
        form->Memo1->clear();
        SetClipboard(ClipKind::Nothing);
    }

    void cleanup()
    {
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void cleanupTestCase()
    {
        form->N6->trigger(); // an empty field lets the window close without a question
        program = {};
    }

    void passOverABigFieldIsOneUndoStepKeepingTheBreaks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("recode") << "KOI8RWINDOWS1" << Through(Str::KoiToWin, BigText());
        QTest::newRow("decrypt of a text never encrypted") << "N17" << QString();
        QTest::newRow("encrypt") << "N16" << QString();
    }

    void passOverABigFieldIsOneUndoStepKeepingTheBreaks()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        const QString text = BigText();
        fillField(text);
        const int lines = form->Memo1->lineCount();
        form->Clipboard3->trigger(); // returned: the pass must claim the field again
        QVERIFY(!form->unclaimed());

        form->findChild<QAction*>(command)->trigger();
        const QString passed = form->Memo1->text();
        QVERIFY(passed != text);
        if (!expected.isEmpty())
            QCOMPARE(passed, expected);
        QCOMPARE(form->Memo1->lineCount(), lines);
        // Every line keeps its own break, and the breaks keep their places.
        QCOMPARE(passed.count(QLatin1Char('\r')), text.count(QLatin1Char('\r')));
        QCOMPARE(passed.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
        QVERIFY(form->unclaimed());

        form->Memo1->undo();
        QCOMPARE(form->Memo1->text(), text);
        form->Memo1->redo();
        QCOMPARE(form->Memo1->text(), passed);
    }

    // F8 and F5 recode the lines on their way into the field: in the text
    // document the take and the pass are one step, which gives back the
    // field as it was; the user's undo brings back the taken text first,
    // also where the history is past its budget and is made anew.
    void takeAndRecodeIsUndoneTakenTextFirst_data()
    {
        QTest::addColumn<qsizetype>("budget");
        QTest::newRow("within the budget") << MemoField::DefaultHistoryBudget;
        QTest::newRow("past the budget") << qsizetype{10};
    }

    void takeAndRecodeIsUndoneTakenTextFirst()
    {
        QFETCH(qsizetype, budget);
        const QString old = QStringLiteral("старый\r\nтекст\r");
        fillField(old);
        form->Memo1->setHistoryBudget(budget);
        const QString taken = Through(Str::WinToKoi, BigText());
        SetClipboard(ClipKind::Text, taken);
        form->Clipboard6->trigger();
        QCOMPARE(form->Memo1->text(), BigText());
        if (budget != MemoField::DefaultHistoryBudget) {
            // Two more takes: the history forgets the steps before the last
            // two commands after each.
            SetClipboard(ClipKind::Text, Through(Str::WinToKoi, old));
            form->Clipboard6->trigger();
            SetClipboard(ClipKind::Text, taken);
            form->Clipboard6->trigger();
            QCOMPARE(form->Memo1->text(), BigText());
        }
        for (const QString& expected : {taken, old})
            QCOMPARE((form->Memo1->undo(), form->Memo1->text()), expected);
        for (const QString& expected : {taken, BigText()})
            QCOMPARE((form->Memo1->redo(), form->Memo1->text()), expected);
        QCOMPARE((form->Memo1->undo(), form->Memo1->text()), taken);
    }

    void encryptThenDecryptGivesABigTextBack()
    {
        fillField(BigText());
        form->N16->trigger();
        form->N17->trigger();
        QCOMPARE(form->Memo1->text(), BigText());
    }

    void busyCursorShowsWhileABigCommandWorks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("big");
        for (const char* command : {"Clipboard2", "Clipboard6", "N2", "KOI8RWINDOWS1", "Clipboard3", "N16",
                                    "N17", "N6", "Clipboard5", "SpeedButton1"}) {
            QTest::addRow("%s, big", command) << command << true;
            QTest::addRow("%s, small", command) << command << false;
        }
    }

    void busyCursorShowsWhileABigCommandWorks()
    {
        QFETCH(QString, command);
        QFETCH(bool, big);
        const QString text = big ? BigText() : QStringLiteral("мало\r\n");
        fillField(text);
        SetClipboard(ClipKind::Text, text);

        // The field's change and the clipboard's are the moments inside the
        // commands where the cursor can be seen.
        QList<Qt::CursorShape> seen;
        const auto look = [&seen] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            seen << (cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
        };
        const QMetaObject::Connection edits = connect(form->Memo1, &MemoField::changed, this, look);
        const QMetaObject::Connection returns =
            connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, look);

        if (command == QLatin1String("SpeedButton1"))
            QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        else
            form->findChild<QAction*>(command)->trigger();
        disconnect(edits);
        disconnect(returns);

        QVERIFY(!seen.isEmpty());
        for (const Qt::CursorShape shape : seen)
            QCOMPARE(shape, big ? Qt::WaitCursor : Qt::ArrowCursor);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void lineListFindsItsLinesInAnyOrder()
    {
        fillField(QStringLiteral("zero\r\none\ntwo\rthree\r\nfour\r\n"));
        Str::TStrings& lines = form->Memo1->lines();
        {
            const MemoField::EditBlock oneStep(*form->Memo1);
            QCOMPARE(lines.get(3), std::string("three"));
            lines.replace(3, "THREE");
            QCOMPARE(lines.get(4), std::string("four"));
            QCOMPARE(lines.get(1), std::string("one"));
            lines.replace(0, "ZERO");
            QCOMPARE(lines.get(1), std::string("one"));
            QCOMPARE(lines.get(2), std::string("two"));
        }
        // A line the user adds moves the lines after it.
        form->Memo1->setCursorPosition(TextPoint{1, 0});
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QCOMPARE(lines.get(2), std::string("one"));
        QCOMPARE(lines.get(3), std::string("two"));
        {
            // So do lines cleared and appended inside one edit.
            const MemoField::EditBlock oneStep(*form->Memo1);
            QCOMPARE(lines.get(0), std::string("ZERO"));
            lines.clear();
            lines.append("a");
            lines.append("b");
            QCOMPARE(lines.get(1), std::string("b"));
            QCOMPARE(lines.get(0), std::string("a"));
        }
        QCOMPARE(form->Memo1->text(), QStringLiteral("a\nb\n"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, lines.get(2));
    }

    // Forgetting the history keeps the text with its breaks and foreign
    // characters, the selection, and reports no change.
    void forgettingHistoryKeepsWhatTheUserSees()
    {
        const QString text = QStringLiteral("один\r\nдва é😀\rтри\n");
        fillField(text);
        const TextModel& model = form->Memo1->textModel();
        form->Memo1->setCursorPosition(model.pointAt(7));
        form->Memo1->setCursorPosition(model.pointAt(2), true);
        const QSignalSpy changes(form->Memo1, &MemoField::changed);

        form->Memo1->forgetHistory();
        QCOMPARE(form->Memo1->text(), text);
        QCOMPARE(model.offsetOf(form->Memo1->anchorPosition()), 7);
        QCOMPARE(model.offsetOf(form->Memo1->cursorPosition()), 2);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!model.canUndo());

        // A CR, then an empty line typed after it: as one string this would
        // read as a single CR LF.
        fillField(QStringLiteral("один\r"));
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QCOMPARE(form->Memo1->lineCount(), 2);
        form->Memo1->forgetHistory();
        QCOMPARE(form->Memo1->lineCount(), 2);
        QCOMPARE(form->Memo1->text(), QStringLiteral("один\r\n"));
    }

    // Past its budget the history forgets the older steps after a command,
    // but keeps the last two; each kept step can be undone and redone,
    // breaks included.
    void historyPastItsBudgetKeepsTheLastSteps_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("passes");
        QTest::addColumn<int>("undoable");
        // 16 characters a pass: the third makes 48 of history.
        QTest::newRow("third pass past the budget") << 40 << 3 << 2;
        QTest::newRow("fifth pass past the budget") << 40 << 5 << 2;
        QTest::newRow("two passes past the budget") << 20 << 2 << 2;
        QTest::newRow("within the budget") << 100 << 3 << 3;
    }

    void historyPastItsBudgetKeepsTheLastSteps()
    {
        QFETCH(int, budget);
        QFETCH(int, passes);
        QFETCH(int, undoable);
        const QString text = QStringLiteral("один\r\nдва é\rтри\n"); // 16 characters
        fillField(text);
        const TextModel& doc = form->Memo1->textModel();
        form->Memo1->forgetHistory(); // the paste above is no step of the passes
        form->Memo1->setHistoryBudget(budget);
        QStringList passed = {text};
        for (int i = 0; i < passes; ++i) {
            form->KOI8RWINDOWS1->trigger();
            passed << Through(Str::KoiToWin, passed.back());
            QCOMPARE(form->Memo1->text(), passed.back());
        }
        for (int i = 1; i <= undoable; ++i) {
            QVERIFY(doc.canUndo());
            form->Memo1->undo();
            QCOMPARE(form->Memo1->text(), passed[passes - i]);
        }
        QVERIFY(!doc.canUndo());
        for (int i = 0; i < undoable; ++i)
            form->Memo1->redo();
        QCOMPARE(form->Memo1->text(), passed.back());
    }

    // Two commands of the user can always be undone: F8 on a text A, F7,
    // F8 on another text B, F4, then three Ctrl+Z (F4, B's recoding, B's
    // take) and F7 give A's result back, however small the budget. An F4
    // that changes nothing is no command of the history and forgets nothing,
    // and a take that changes nothing is one step.
    void undoKeepsTheCommandBeforeTheNewOne_data()
    {
        QTest::addColumn<qsizetype>("budget");
        QTest::addColumn<bool>("lastChanges"); // whether the last F4 changes the text
        QTest::newRow("past the budget") << qsizetype{10} << true;
        QTest::newRow("within the budget") << MemoField::DefaultHistoryBudget << true;
        QTest::newRow("past the budget, F4 changing nothing") << qsizetype{1} << false;
    }

    void undoKeepsTheCommandBeforeTheNewOne()
    {
        QFETCH(qsizetype, budget);
        QFETCH(bool, lastChanges);
        form->Memo1->setHistoryBudget(budget);
        const QString a = QStringLiteral("вЩУЩМБА ДПЗПЧПТ\r\nОБ РПДРЙУШ.\r\n");
        const QString b = lastChanges ? QStringLiteral("дПВТЩК ДЕОШ!\n") : QStringLiteral("plain text\n");
        SetClipboard(ClipKind::Text, a);
        form->Clipboard6->trigger();
        form->Clipboard3->trigger();
        const QString aRepaired = Through(Str::KoiToWin, a);
        QCOMPARE(ClipboardText(), aRepaired);
        SetClipboard(ClipKind::Text, b);
        form->Clipboard6->trigger();
        form->KOI8RWINDOWS1->trigger();
        const int steps = lastChanges ? 3 : 1;
        for (int i = 0; i < steps; ++i)
            form->Memo1->undo();
        QCOMPARE(form->Memo1->text(), aRepaired);
        form->Clipboard3->trigger();
        QCOMPARE(ClipboardText(), aRepaired);
        for (int i = 0; i < steps; ++i)
            form->Memo1->redo();
        QCOMPARE(form->Memo1->text(), Through(Str::KoiToWin, Through(Str::KoiToWin, b)));
    }

    // A line written back as it was read adds no edit to undo but still
    // counts as a change; once the user has typed into it, writing back
    // what was read restores it.
    void lineWrittenBackAsReadIsLeftAloneUntilTheUserEditsIt()
    {
        fillField(QStringLiteral("plain é\r\nрусский\r\n"));
        form->Memo1->forgetHistory();
        Str::TStrings& lines = form->Memo1->lines();
        const QSignalSpy changes(form->Memo1, &MemoField::changed);

        const std::string read = lines.get(0);
        lines.replace(0, read);
        QVERIFY(!form->Memo1->textModel().canUndo());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(form->Memo1->text(), QStringLiteral("plain é\r\nрусский\r\n"));

        QCOMPARE(lines.get(0), read);
        form->Memo1->setCursorPosition(TextPoint{0, 0});
        QTest::keyClick(form->Memo1, Qt::Key_X);
        lines.replace(0, read);
        QCOMPARE(form->Memo1->text(), QStringLiteral("plain é\r\nрусский\r\n"));
    }
};

QTEST_MAIN(BigTextTest)
#include "BigTextTest.moc"
