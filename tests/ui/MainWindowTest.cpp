// SPDX-License-Identifier: MIT
// The main window driven as a user drives it: commands, keys, the mode
// selector, the close confirmation, the help text, the context menu, and
// the clipboard exchange with its line breaks and characters.
#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include "app/Startup.h"
#include "conversions/Cipher.h"
#include "ui/AppTitle.h"
#include "boundary/LineBreaks.h"
#include "ui/MemoField.h"
#include "ui/RadioGroup.h"
#include "modes/RecodeModes.h"
#include "WindowTestSupport.h"

using namespace Glyphmill;
using namespace TestSupport;

namespace {

// Decodes the narrow literals used below, and the const char* texts of RecodeModes, as UTF-8, so
// that they compare equal to the QString values the widgets return.
QString Utf8(const char* s)
{
    return QString::fromUtf8(s);
}

// Both lines end in CR LF, the last one too, so a comparison with this text also checks that the
// break style and the final break are kept.
const QString Russian = QStringLiteral("Съешь же ещё этих мягких французских булок,\r\n"
                                       "да выпей чаю.\r\n");

} // namespace

// The macro specialises a template of Qt's, so it stands at global scope, after the anonymous
// namespace, and before commandTable_data, which makes a column of this type.
Q_DECLARE_METATYPE(ClipKind)

class MainWindowTest : public QObject {
    Q_OBJECT

    Program program;
    // Borrowed from program.Form1, which owns the window. It is set in init and reset in cleanup,
    // so it can be used only between the two.
    TForm1* form = nullptr;

    // Fills the field as the user would: pasting text, one more character
    // and a Backspace leave it unclaimed (as edits do, also on an empty
    // field), and F7 then claims it where unclaimed is false.
    void fillField(const QString& text, bool unclaimed)
    {
        // Starting from an empty field makes the result exactly text, whatever a test left there
        // before.
        form->Memo1->clear();
        // The extra character makes sure something is edited even when text is empty: "x" is
        // pasted and deleted again, so the field ends empty and yet unclaimed.
        form->Memo1->pasteText(text + u'x');
        QTest::keyClick(form->Memo1, Qt::Key_Backspace);
        QCOMPARE(form->Memo1->text(), text);
        QVERIFY(form->unclaimed());
        // Clipboard3 also puts the field's text on the clipboard. A test that needs its own
        // clipboard contents therefore calls SetClipboard after fillField, not before it.
        if (!unclaimed)
            form->Clipboard3->trigger();
    }

private slots:
    // Qt Test runs this before each test function and before each data row, so the mode, the
    // titles and the field begin anew and no row depends on the one before.
    void init()
    {
        program = StartProgram();
        form = program.Form1.get();
        form->show();
        // Focus, geometry and key events are only meaningful once the window is on screen, so no
        // test begins before that.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The clipboard outlives the program object, so what an earlier test put there is removed
        // here. Tests that set nothing start from a clipboard without text.
        SetClipboard(ClipKind::Nothing);
    }

    // Runs after failed tests too, when the field may still hold unclaimed text. The field is
    // cleared while the window still exists, then the program is destroyed, and last the borrowed
    // pointer is reset.
    void cleanup()
    {
        form->N6->trigger(); // an empty field lets the window close without a question
        program = {};
        form = nullptr;
    }

    // Checks the state before any command. The window title is already the Russian one, while the
    // application title and the icon text are still the bare program name; they change only when
    // another mode is chosen.
    void startsWithItsDefinition()
    {
        QCOMPARE(AppTitle::Get(), QStringLiteral("Glyphmill"));
        QCOMPARE(form->windowIconText(), QStringLiteral("Glyphmill"));
        QCOMPARE(form->windowTitle(), Utf8("Перекодировка текста в Clipboard"));
        // The comparison is exact, so the space before the colon and the two after it are part of
        // the expected title.
        QCOMPARE(form->RG1->title(), Utf8("Тип кодировки :  "));
        QCOMPARE(form->RG1->itemIndex(), 0);
        QCOMPARE(form->RG1->item(0)->text(), Utf8("KOI8-R  ->  Windows"));
        QCOMPARE(form->Memo1->text(), QString());
        // An empty field has zero lines, not one empty line. The close question and the conversion
        // passes depend on this difference; a field holding just "\n" counts one line.
        QCOMPARE(form->Memo1->lineCount(), 0);
        QVERIFY(!form->unclaimed());
        QVERIFY(program.AboutBox != nullptr);
        QVERIFY(!program.AboutBox->isVisible());
        // The central widget is measured rather than the window, so the height of the menu bar
        // does not enter into the result.
        QCOMPARE(form->centralWidget()->size(), QSize(660, 432));
        QVERIFY(form->Memo1->hasFocus());
    }

    // No wrapping: a line wider than the field scrolls sideways.
    void longLinesScrollRatherThanWrap()
    {
        // A maximum of 0 means that nothing reaches beyond the field yet, so the positive value
        // further down can only come from the long line.
        QCOMPARE(form->Memo1->horizontalScrollBar()->maximum(), 0);
        // Even at 2 pixels a character, 500 of them take 1000 pixels, more than the 660 of the
        // whole central widget, so the outcome does not hang on the font.
        fillField(QString(500, QLatin1Char('w')), false);
        QVERIFY(form->Memo1->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(form->Memo1->lineCount(), 1);
    }

    // Item i belongs in column i / 2 and row i % 2: items 0 and 1 fill the first column, 2 and 3
    // the second, and 4 stands alone at the top of the third. Positions are compared with each
    // other and not with fixed pixels, so fonts and styles may differ.
    void selectorItemsFillThreeColumnsColumnByColumn()
    {
        const RadioGroup* rg = form->RG1;
        QCOMPARE(rg->count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(rg->item(i)->text(), Utf8(RecodeModes[size_t(i)].item));
        const auto x = [rg](int i) { return rg->item(i)->geometry().x(); };
        const auto y = [rg](int i) { return rg->item(i)->geometry().y(); };
        QCOMPARE(x(0), x(1));
        QCOMPARE(x(2), x(3));
        QVERIFY(x(0) < x(2) && x(2) < x(4));
        QCOMPARE(y(0), y(2));
        QCOMPARE(y(2), y(4));
        QVERIFY(y(0) < y(1));
        QCOMPARE(y(1), y(3));
        // Three columns of equal width across the window.
        QVERIFY(qAbs((x(2) - x(0)) - (x(4) - x(2))) <= 1);
    }

    // Compares the menus with a table in menu order. An entry with a null caption stands for a
    // separator, and an empty key sequence demands that the command has no shortcut, so a key
    // added by mistake fails as well as a missing one.
    void menusHoldTheCommandsWithTheirKeys()
    {
        QList<QAction*> bar = form->MainMenu1->actions();
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[0]->text(), Utf8("Работа"));
        QCOMPARE(bar[1]->text(), QStringLiteral("?"));
        // The second entry of the bar is itself a command, N7, which opens the About box directly.
        QCOMPARE(bar[1], form->N7);

        struct Item {
            const char* caption;
            QKeySequence key;
        };
        const std::vector<Item> expected = {
            {"Взять, перекодировать, вернуть", QKeySequence(Qt::Key_F5)},
            {"Взять из Clipboard и перекодировать", QKeySequence(Qt::Key_F8)},
            {nullptr, {}},
            {"Взять из Clipboard", {}},
            {"Кодировка", QKeySequence(Qt::Key_F4)},
            {"Вернуть в Clipboard", QKeySequence(Qt::Key_F7)},
            {nullptr, {}},
            {"Очистить Clipboard и поле в программе", {}},
            {"Очистить поле в программе", {}},
            // The automatic repair, after the window's own commands.
            {nullptr, {}},
            {"Исправить автоматически", QKeySequence(Qt::Key_F6)},
            {"Варианты…", QKeySequence(Qt::SHIFT | Qt::Key_F6)},
        };
        const QList<QAction*> work = form->Clipboard1->actions();
        // The sizes are compared first because QCOMPARE leaves the function on a mismatch; the
        // loop can then index work with the positions of expected.
        QCOMPARE(size_t(work.size()), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].caption == nullptr) {
                QVERIFY(work[qsizetype(i)]->isSeparator());
                continue;
            }
            QCOMPARE(work[qsizetype(i)]->text(), Utf8(expected[i].caption));
            QCOMPARE(work[qsizetype(i)]->shortcut(), expected[i].key);
            QVERIFY(work[qsizetype(i)]->isEnabled());
        }

        const QList<QAction*> popup = form->PopupMenu2->actions();
        QCOMPARE(popup.size(), 3);
        // This caption has no spaces after its commas, unlike the command of the same wording in
        // the menu bar. The two are separate strings and are compared exactly.
        QCOMPARE(popup[0]->text(), Utf8("Взять,перекодировать,вернуть"));
        QVERIFY(popup[1]->isSeparator());
        QCOMPARE(popup[2]->menu(), form->N15);
        QCOMPARE(form->N15->title(), Utf8("Шифровка"));
        const QList<QAction*> cipher = form->N15->actions();
        QCOMPARE(cipher.size(), 2);
        QCOMPARE(cipher[0]->text(), Utf8("Зашифровать"));
        QCOMPARE(cipher[1]->text(), Utf8("Расшифровать"));
    }

    // Mode 0 is left out: it is selected from the start, so clicking it changes no title.
    // modeZeroCaptionOnlyAfterAnotherMode covers it.
    void choosingAModeRetitles_data()
    {
        QTest::addColumn<int>("mode");
        for (int i = 1; i < 5; ++i)
            QTest::addRow("mode %d", i) << i;
    }

    void choosingAModeRetitles()
    {
        QFETCH(int, mode);
        // The field starts claimed, so a mode change that wrongly marked it as unclaimed would
        // show in the last check.
        fillField(QStringLiteral("text"), false);
        QTest::mouseClick(form->RG1->item(mode), Qt::LeftButton);
        QCOMPARE(form->RecodeMode(), mode);
        // Each mode has two texts: caption for the window title, and the shorter title for both
        // the application title and the icon text.
        QCOMPARE(form->windowTitle(), Utf8(RecodeModes[size_t(mode)].caption));
        QCOMPARE(AppTitle::Get(), Utf8(RecodeModes[size_t(mode)].title));
        QCOMPARE(form->windowIconText(), Utf8(RecodeModes[size_t(mode)].title));
        // Choosing converts nothing and claims nothing.
        QCOMPARE(form->Memo1->text(), QStringLiteral("text"));
        QVERIFY(!form->unclaimed());
    }

    void modeZeroCaptionOnlyAfterAnotherMode()
    {
        // The spy is connected after init has shown the window, so titles set during the start are
        // not counted.
        QSignalSpy titles(form, &QWidget::windowTitleChanged);
        QTest::mouseClick(form->RG1->item(0), Qt::LeftButton); // already selected
        QCOMPARE(titles.count(), 0);
        QCOMPARE(AppTitle::Get(), QStringLiteral("Glyphmill"));

        QTest::mouseClick(form->RG1->item(2), Qt::LeftButton);
        // Coming back to mode 0 gives its own caption, with the mode in brackets, not the title
        // from the start. The count is 2, one for each click that changed the mode, and clicking
        // mode 0 once more leaves it there.
        QTest::mouseClick(form->RG1->item(0), Qt::LeftButton);
        QCOMPARE(form->windowTitle(), Utf8("Перекодировка текста в Clipboard (KOI8-R  ->  WIN)"));
        QCOMPARE(AppTitle::Get(), Utf8("KOI8-R  ->  WIN"));
        QCOMPARE(titles.count(), 2);
        QTest::mouseClick(form->RG1->item(0), Qt::LeftButton);
        QCOMPARE(titles.count(), 2);
    }

    void keyboardSelectsAModeToo()
    {
        // The focus starts in the field, where Down would move the caret, so it is given to the
        // selected radio button first. In a group of radio buttons an arrow key both moves the
        // focus and selects.
        form->RG1->item(0)->setFocus();
        QTest::keyClick(form->RG1->item(0), Qt::Key_Down);
        QCOMPARE(form->RecodeMode(), 1);
        QCOMPARE(form->windowTitle(), Utf8(RecodeModes[1].caption));
    }

    // What a screen reader reads out: the modes in words, with their
    // captions unchanged on screen, a name and a description for the field
    // and the help button, and a tooltip for the help button. The field has
    // no tooltip: one would cover its text wherever the mouse rests.
    void widgetsHaveAccessibleNamesAndTooltips()
    {
        for (const RecodeModeInfo& mode : RecodeModes) {
            QRadioButton* item = form->RG1->item(mode.index);
            // The interface belongs to Qt's accessibility cache, so the test does not delete it.
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(item);
            QVERIFY(read != nullptr);
            QCOMPARE(read->text(QAccessible::Name), Utf8(mode.spoken));
            // On screen the items are written with an arrow, which makes no words when read aloud,
            // so the spoken name must not contain one.
            QVERIFY2(!read->text(QAccessible::Name).contains(QStringLiteral("->")), mode.spoken);
            QCOMPARE(item->text(), Utf8(mode.item));
        }
        // The casts give both list entries one type, which the braced list needs for its element
        // type to be deduced.
        for (QWidget* widget : {static_cast<QWidget*>(form->Memo1), static_cast<QWidget*>(form->SpeedButton1)}) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(read != nullptr);
            QVERIFY2(!read->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
            QVERIFY2(!read->text(QAccessible::Description).isEmpty(), qPrintable(widget->objectName()));
        }
        QVERIFY(!form->SpeedButton1->toolTip().isEmpty());
        QCOMPARE(form->Memo1->toolTip(), QString());
        QVERIFY(!form->Memo1->placeholderText().isEmpty());
    }

    // The empty field tells a new user what to do: take text with F6 or F5.
    void emptyFieldSaysWhatToDo()
    {
        const QString hint = form->Memo1->placeholderText();
        QVERIFY(hint.contains(QStringLiteral("F6")));
        QVERIFY(hint.contains(QStringLiteral("F5")));
        QVERIFY(hint.contains(QChar(u'к'))); // in Russian, as the rest of the window
        // A placeholder is no text: nothing to return, nothing unclaimed.
        QCOMPARE(form->Memo1->lineCount(), 0);
    }

    // Tab leaves the field for the selected mode and Shift+Tab comes back,
    // neither typing anything; Ctrl+Tab types the tab character.
    void tabMovesTheFocusAndCtrlTabTypesATab()
    {
        form->Memo1->setFocus();
        QTest::keyClick(form->Memo1, Qt::Key_Tab);
        // Tab goes to the selected item of the group, which is item 0 because this test has not
        // changed the mode.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->RG1->item(0)));
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that
        // pair.
        QTest::keyClick(form->RG1->item(0), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Memo1));
        QCOMPARE(form->Memo1->text(), QString());

        QTest::keyClicks(form->Memo1, QStringLiteral("ab"));
        // The caret now stands between "a" and "b", so the expected "a\tb" shows that the tab goes
        // in at the caret and not at the end.
        QTest::keyClick(form->Memo1, Qt::Key_Left);
        QTest::keyClick(form->Memo1, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(form->Memo1->text(), QStringLiteral("a\tb"));
        QVERIFY(form->Memo1->hasFocus());
        // The typed tab is an edit like any other: one undo takes it away.
        form->Memo1->undo();
        QCOMPARE(form->Memo1->text(), QStringLiteral("ab"));
    }

    // What each command leaves in the field, on the clipboard and in Unclaimed.
    void commandTable_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("unclaimedBefore");
        QTest::addColumn<ClipKind>("clipKind");
        QTest::addColumn<QString>("clipText");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("unclaimed");
        QTest::addColumn<bool>("notTextBox");

        // Russian text as it looks when its KOI8-R bytes are read as Windows-1251. The default
        // mode 0 turns it back into Russian, which the "recode" rows expect.
        const QString koi = Through(Str::WinToKoi, Russian);
        // Must stay the same as the text that commandTable puts in the field, since several rows
        // expect it untouched or converted from there.
        const QString old = QStringLiteral("старый текст\n");
        // What ClipboardText has to give when the clipboard holds no text at all. It differs from
        // an empty string, which stands for text of length zero.
        const QString none = QStringLiteral("<no text>");
        const ClipKind text = ClipKind::Text;
        const ClipKind picture = ClipKind::Picture;
        const ClipKind nothing = ClipKind::Nothing;

        QTest::newRow("take") << "Clipboard2" << false << text << koi << koi << koi << true << false;
        // Empty text is still text: the field is emptied and becomes unclaimed, and no box
        // appears.
        QTest::newRow("take empty text") << "Clipboard2" << false << text << "" << "" << "" << true << false;
        // A take that finds no text changes neither the field nor the claim state. This row starts
        // claimed and the next one unclaimed, to show that either state is kept.
        QTest::newRow("take a picture") << "Clipboard2" << false << picture << "" << old << none << false << true;
        QTest::newRow("take nothing") << "Clipboard2" << true << nothing << "" << old << none << true << true;
        QTest::newRow("take and recode") << "Clipboard6" << false << text << koi << Russian << koi << true << false;
        QTest::newRow("take and recode a picture") << "Clipboard6" << true << picture << "" << old << none << true << true;
        QTest::newRow("take, recode, return") << "N2" << true << text << koi << Russian << Russian << false << false;
        // The empty result is returned as no text rather than as an empty string, so the clipboard
        // ends without any.
        QTest::newRow("take, recode, return empty") << "N2" << true << text << "" << "" << none << false << false;
        QTest::newRow("take, recode, return nothing") << "N2" << false << nothing << "" << old << none << false << true;
        QTest::newRow("return") << "Clipboard3" << true << text << "x" << old << old << false << false;
        // The old text is proper Russian already, so the conversion garbles it; the row needs only
        // a visible change. The clipboard keeps its "x", because recoding in place works on the
        // field alone.
        QTest::newRow("recode in place") << "KOI8RWINDOWS1" << false << text << "x" << Through(Str::KoiToWin, old) << "x" << true << false;
        QTest::newRow("context menu recode") << "N13" << false << nothing << "" << Through(Str::KoiToWin, old) << none << true << false;
        QTest::newRow("clear clipboard and field") << "Clipboard5" << true << text << "x" << "" << none << false << false;
        QTest::newRow("clear field") << "N6" << true << text << "x" << "" << "x" << false << false;
        // The field column is a filler here: commandTable skips that check for the help button,
        // and helpButtonWritesTheHelpText compares the text in full.
        QTest::newRow("help") << "SpeedButton1" << false << text << "x" << QString() << "x" << true << false;
    }

    void commandTable()
    {
        QFETCH(QString, command);
        QFETCH(bool, unclaimedBefore);
        QFETCH(ClipKind, clipKind);
        QFETCH(QString, clipText);
        QFETCH(QString, field);
        QFETCH(QString, clipboard);
        QFETCH(bool, unclaimed);
        QFETCH(bool, notTextBox);

        // Comes before SetClipboard, because claiming the field overwrites the clipboard.
        fillField(QStringLiteral("старый текст\n"), unclaimedBefore);
        SetClipboard(clipKind, clipText);

        // Has to exist before the command runs: a modal box holds up the call that opened it until
        // somebody answers.
        BoxAnswerer answerer(QStringLiteral("OK"));
        if (command == QLatin1String("SpeedButton1"))
            QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        else
            form->findChild<QAction*>(command)->trigger();

        // Checked in both directions, so a box that appears where none is expected fails the row
        // as well.
        QCOMPARE(answerer.shown, notTextBox);
        if (notTextBox) {
            QCOMPARE(answerer.caption, QStringLiteral("Information"));
            QCOMPARE(answerer.text, Utf8("Clipboard содержит НЕ текст !"));
            QCOMPARE(answerer.buttons, QStringList{QStringLiteral("OK")});
        }
        if (command != QLatin1String("SpeedButton1"))
            QCOMPARE(form->Memo1->text(), field);
        QCOMPARE(ClipboardText(), clipboard);
        QCOMPARE(form->unclaimed(), unclaimed);
    }

    void returnSelectsTheWholeText()
    {
        fillField(QStringLiteral("one\ntwo"), true);
        QTest::keyClick(form->Memo1, Qt::Key_F7);
        const TextModel& model = form->Memo1->textModel();
        // Offsets count a line break as one position: 3 for "one", 1 for the break and 3 for "two"
        // make 7, the end of the text.
        QCOMPARE(model.offsetOf(form->Memo1->selectionStart()), 0);
        QCOMPARE(model.offsetOf(form->Memo1->selectionEnd()), 7);
        QCOMPARE(ClipboardText(), QStringLiteral("one\ntwo"));
    }

    void functionKeysActWhileTheFieldHasTheFocus()
    {
        const QString koi = Through(Str::WinToKoi, Russian);
        form->Memo1->setFocus();
        SetClipboard(ClipKind::Text, koi);
        QTest::keyClick(form->Memo1, Qt::Key_F8);
        QCOMPARE(form->Memo1->text(), Russian);
        QVERIFY(form->unclaimed());
        QTest::keyClick(form->Memo1, Qt::Key_F7);
        QCOMPARE(ClipboardText(), Russian);
        QVERIFY(!form->unclaimed());
        // F8 then F7 leaves what F5 alone leaves.
        SetClipboard(ClipKind::Text, koi);
        QTest::keyClick(form->Memo1, Qt::Key_F5);
        QCOMPARE(form->Memo1->text(), Russian);
        QCOMPARE(ClipboardText(), Russian);
        QVERIFY(!form->unclaimed());
        // F4 converts text that is right already, too: the Russian is read as KOI8-R once more,
        // and the claimed field becomes unclaimed.
        QTest::keyClick(form->Memo1, Qt::Key_F4);
        QCOMPARE(form->Memo1->text(), Through(Str::KoiToWin, Russian));
        QVERIFY(form->unclaimed());
    }

    // Recoding from the menu bar and from the context menu, encrypting and decrypting, each from
    // both claim states: eight rows.
    void recodeOnAnEmptyFieldKeepsUnclaimed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("unclaimed");
        for (const char* command : {"KOI8RWINDOWS1", "N13", "N16", "N17"}) {
            QTest::addRow("%s, claimed", command) << command << false;
            QTest::addRow("%s, unclaimed", command) << command << true;
        }
    }

    void recodeOnAnEmptyFieldKeepsUnclaimed()
    {
        QFETCH(QString, command);
        QFETCH(bool, unclaimed);
        fillField(QString(), unclaimed);
        form->findChild<QAction*>(command)->trigger();
        QCOMPARE(form->Memo1->text(), QString());
        QCOMPARE(form->unclaimed(), unclaimed);
    }

    // The counterpart of the empty field: a single empty line is enough for a pass to mark the
    // field as unclaimed, although its text stays the same. The number of lines decides, not
    // whether anything changed.
    void passOverEmptyLinesStillClaimsTheField()
    {
        fillField(QStringLiteral("\n"), false); // one empty line
        QCOMPARE(form->Memo1->lineCount(), 1);
        form->KOI8RWINDOWS1->trigger();
        QVERIFY(form->unclaimed());
        QCOMPARE(form->Memo1->text(), QStringLiteral("\n"));
    }

    void lineBreaksComeBackAsTheyCame_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF, final break") << Russian;
        QTest::newRow("LF, no final break") << QStringLiteral("Привет\nмир");
        QTest::newRow("lone CR and mixed") << QStringLiteral("а\rб\r\nв\n\nг\r\n");
        QTest::newRow("breaks only") << QStringLiteral("\r\n\r\n\n");
        QTest::newRow("no-break space and foreign characters")
            << QStringLiteral("ц\u00A0ё é ü ✓ 中 😀 \u0098 \u001A\u200F\r\n");
    }

    void lineBreaksComeBackAsTheyCame()
    {
        QFETCH(QString, text);
        for (int mode = 0; mode < 5; ++mode) {
            if (mode != form->RecodeMode())
                QTest::mouseClick(form->RG1->item(mode), Qt::LeftButton);
            // Set anew for each mode, because N2 has replaced the clipboard with the result of the
            // mode before.
            SetClipboard(ClipKind::Text, text);
            form->N2->trigger();
            QString expected;
            // Only the mode's own conversion may change the text.
            const SplitText parts = SplitLines(text);
            Str::TStringList lines;
            std::vector<ForeignChars> foreign(size_t(parts.lines.size()));
            for (qsizetype i = 0; i < parts.lines.size(); ++i)
                lines.append(EncodeCp1251(parts.lines[i], &foreign[size_t(i)]));
            Glyphmill::RecodeLines(lines, [mode] { return mode; });
            for (qsizetype i = 0; i < parts.lines.size(); ++i) {
                // The last line may have no break, so there can be one break fewer than lines:
                // "Привет\nмир" gives two lines and one break.
                expected += DecodeCp1251(lines.get(int(i)), &foreign[size_t(i)]);
                if (size_t(i) < parts.breaks.size())
                    expected += LineBreakText(parts.breaks[size_t(i)]);
            }
            QCOMPARE(ClipboardText(), expected);
            QCOMPARE(form->Memo1->text(), expected);
        }
    }

    void foreignCharactersSurviveTheCipher()
    {
        const QString text = QStringLiteral("Шифр é✓😀 и\tтекст\r\nвторая строка\r\n");
        fillField(text, false);
        form->N16->trigger();
        // Without this check, a cipher that did nothing would pass the comparison after
        // decrypting.
        QVERIFY(form->Memo1->text() != text);
        QVERIFY(form->Memo1->text().contains(QStringLiteral("é✓😀")));
        form->N17->trigger();
        QCOMPARE(form->Memo1->text(), text);
    }

    void decryptingPlainTextKeepsForeignCharactersInPlace()
    {
        // Bytes that decrypt to 0x1A, the byte that stands in for characters
        // Windows-1251 lacks, around such characters.
        const auto toSub = [](std::size_t position) {
            return QChar(char16_t(0x1A + Str::KeyOffset(1, position)));
        };
        // Positions count from 1 and foreign characters take one each: the made-up characters
        // stand at 1 and 3, "é" at 2 and "中" at 4. After decrypting, the places of 1 and 3 must
        // show U+001A and not swallow a foreign character.
        const QString text = QString(toSub(1)) + QStringLiteral("é") + toSub(3) + QStringLiteral("中");
        fillField(text, false);
        form->N17->trigger();
        QCOMPARE(form->Memo1->text(), QStringLiteral("\u001Aé\u001A中"));
    }

    void helpButtonWritesTheHelpText()
    {
        // Unclaimed text does not hold the help back: it is replaced, and the help text is
        // unclaimed in its turn.
        fillField(QStringLiteral("unreturned"), true);
        QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        const char* const helpLines[] = {
            "Программа позволяет шифровать текст (нестандартным алгоритмом)",
            "",
            "В принципе, Вы можете потренироваться на этом тексте.",
            "Сделайте следующее :",
            "1) Выберите меню - \"Шифровка-Зашифровать\"",
            "2) Получится абракадабра",
            "3) Теперь меню - \"Шифровка-Расшифровать\"",
            "4) В окне должен быть этот текст",
            "",
            "ВНИМАНИЕ !",
            "В данном случае применен нестандартный алгоритм шифровки.",
            "Поэтому, нужно помнить о следующих правилах :",
            "1. Шифрованный текст строго форматирован.",
            "   Следовательно, при расшифровке местоположение строк должно",
            "   в точности соответствовать исходному (при шифровке)",
            "2. Шифруемый текст должен быть в Windows-кодировке",
        };
        // A break follows each of the 16 lines, the last one included, and that final break does
        // not count as a seventeenth line.
        QString expected;
        for (const char* line : helpLines)
            expected += Utf8(line) + QLatin1Char('\n');
        QCOMPARE(form->Memo1->text(), expected);
        QCOMPARE(form->Memo1->lineCount(), 16);
        QVERIFY(form->unclaimed());

        // The help text's own exercise: encrypt, then decrypt, gives it back.
        form->N16->trigger();
        QVERIFY(form->Memo1->text() != expected);
        form->N17->trigger();
        QCOMPARE(form->Memo1->text(), expected);
    }

    // Covers commands that convert, empty or replace the field. The text has several lines, one of
    // them empty, so a pass recorded line by line would be only partly taken back by one undo.
    void eachPassIsOneUndoStep_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("recode") << "KOI8RWINDOWS1";
        QTest::newRow("encrypt") << "N16";
        QTest::newRow("decrypt") << "N17";
        QTest::newRow("clear field") << "N6";
        QTest::newRow("take") << "Clipboard2";
    }

    void eachPassIsOneUndoStep()
    {
        QFETCH(QString, command);
        const QString text = QStringLiteral("первая\nвторая\n\nчетвёртая");
        fillField(text, false);
        // Only the "take" row uses this. It follows fillField, which has just put the field's own
        // text on the clipboard.
        SetClipboard(ClipKind::Text, QStringLiteral("taken"));
        form->findChild<QAction*>(command)->trigger();
        QVERIFY(form->Memo1->text() != text);
        form->Memo1->undo();
        QCOMPARE(form->Memo1->text(), text);
    }

    // The word and its space are 8 characters, so 3000 of them make one line of 24000, which must
    // come through neither cut nor broken up.
    void longLinesAreConvertedWhole()
    {
        QString line;
        for (int i = 0; i < 3000; ++i)
            line += Through(Str::WinToKoi, QStringLiteral("Длинная "));
        fillField(line, false);
        form->KOI8RWINDOWS1->trigger();
        QCOMPARE(form->Memo1->text(), QStringLiteral("Длинная ").repeated(3000));
    }

    void contextMenuIsTheProgramsOwn()
    {
        // Sent to the viewport, the part of a scrolling widget that receives such events, with the
        // reason a keyboard's menu key gives.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                form->Memo1->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(form->Memo1->viewport(), &event);
        QTRY_VERIFY(form->PopupMenu2->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(form->PopupMenu2));
        // An open popup takes over mouse and keyboard, so it is closed before the next test.
        form->PopupMenu2->close();
    }

    // The question needs both conditions, unclaimed and at least one line. A lone line break
    // counts as a line and asks; an empty field closes silently even when unclaimed.
    void closingAsksOnlyAboutUnclaimedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unclaimed");
        QTest::addColumn<bool>("asks");
        QTest::newRow("unclaimed text") << "text" << true << true;
        QTest::newRow("one line break, unclaimed") << "\n" << true << true;
        QTest::newRow("claimed text") << "text" << false << false;
        QTest::newRow("empty field, unclaimed") << "" << true << false;
    }

    void closingAsksOnlyAboutUnclaimedLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, unclaimed);
        QFETCH(bool, asks);
        fillField(text, unclaimed);
        BoxAnswerer answerer(QStringLiteral("Cancel"));
        const bool closed = form->close();
        QCOMPARE(answerer.shown, asks);
        QCOMPARE(closed, !asks);
        if (asks) {
            QCOMPARE(answerer.caption, QStringLiteral("Confirm"));
            QCOMPARE(answerer.text, Utf8("Осталась НЕ востребованная информация! Удалить ?"));
            QCOMPARE(answerer.buttons.size(), 2);
            // Enter therefore discards the text, as closeConfirmationAnswers checks.
            QCOMPARE(answerer.defaultButton, QStringLiteral("OK"));
            QVERIFY(form->isVisible());
            QCOMPARE(form->Memo1->text(), text);
            QVERIFY(form->unclaimed());
        }
    }

    void closeConfirmationAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("OK") << "OK" << true;
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("Esc") << "Esc" << false;
    }

    void closeConfirmationAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        SetClipboard(ClipKind::Text, QStringLiteral("taken"));
        form->Clipboard6->trigger(); // F8: taken, not returned
        BoxAnswerer answerer(answer);
        QCOMPARE(form->close(), closes);
        QVERIFY(answerer.shown);
        QCOMPARE(form->isVisible(), !closes);
        // Closing does not claim the text: the flag stays set whichever answer is given, and the
        // clipboard keeps what was taken. The window object can still be asked after closing
        // because program owns it.
        QCOMPARE(form->unclaimed(), true);
        QCOMPARE(ClipboardText(), QStringLiteral("taken"));
    }

    void typingAfterReturnAsksAgainAtClose()
    {
        SetClipboard(ClipKind::Text, QStringLiteral("taken"));
        form->N2->trigger();
        QVERIFY(!form->unclaimed());
        QTest::keyClick(form->Memo1, Qt::Key_X);
        QVERIFY(form->unclaimed());
        BoxAnswerer answerer(QStringLiteral("Cancel"));
        QVERIFY(!form->close());
        QVERIFY(answerer.shown);
    }

    // A drop into the field is an edit like any other.
    void textDroppedIntoTheFieldIsUnclaimed()
    {
        SetClipboard(ClipKind::Text, QStringLiteral("taken"));
        form->N2->trigger();
        QVERIFY(!form->unclaimed());
        QMimeData dropped;
        dropped.setText(Utf8("вставка"));
        const QPoint at = form->Memo1->cursorRect(TextPoint{0, 1}).center();
        // A drag enters the widget before it drops, so both events are sent in that order. They
        // only point to dropped, which has to outlive them.
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(form->Memo1->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(form->Memo1->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(form->Memo1->text(), Utf8("tвставкаaken"));
        QVERIFY(form->unclaimed());
    }

    void changingTheModeAfterTakeRecodesAgainWithTheNewMode()
    {
        const QString koi = Through(Str::WinToKoi, Russian);
        SetClipboard(ClipKind::Text, koi);
        form->Clipboard6->trigger();
        QTest::mouseClick(form->RG1->item(2), Qt::LeftButton);
        QCOMPARE(form->Memo1->text(), Russian);
        // Works on what the field holds now, the Russian text, and not on the KOI8-R text first
        // taken. Choosing mode 2 alone has changed nothing.
        form->KOI8RWINDOWS1->trigger();
        QCOMPARE(form->Memo1->text(), Through(Str::WinToDos, Russian));
    }

    // A close request (the close box, SIGTERM, SIGHUP) while a box is open
    // waits for the box, and is answered once it closes.
    void closeRequestDuringABoxIsAnsweredAfterIt_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("About") << "about";
        QTest::newRow("the information box") << "information";
    }

    void closeRequestDuringABoxIsAnsweredAfterIt()
    {
        QFETCH(QString, box);
        // Both flags start with the value that fails, so the test cannot pass if the timer's
        // function does not run to its end.
        bool closedWhileOpen = true;
        bool visibleWhileOpen = false;
        // Queued in advance, since triggering the command below returns only after the box has
        // closed; the function runs inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            closedWhileOpen = form->close();
            // Gives a close that was wrongly let through time to take effect before the window is
            // looked at.
            QTest::qWait(100);
            visibleWhileOpen = form->isVisible() && QApplication::activeModalWidget() != nullptr;
            QApplication::activeModalWidget()->close();
        });
        if (box == QLatin1String("about")) {
            form->N7->trigger();
        } else {
            SetClipboard(ClipKind::Picture);
            form->Clipboard6->trigger(); // F8: "no text"
        }
        QVERIFY(!closedWhileOpen);
        QVERIFY(visibleWhileOpen);
        // The postponed close arrives through the event loop, so the check waits for it. The field
        // is empty in both rows, and so no question comes between.
        QTRY_VERIFY(!form->isVisible());
    }

    // The close question answers every request made while it is open: Cancel
    // keeps the window, with no second question.
    void closeRequestDuringTheCloseQuestionAsksOnce()
    {
        SetClipboard(ClipKind::Text, QStringLiteral("taken"));
        form->Clipboard6->trigger(); // F8: unclaimed
        int questions = 0;
        QTimer poll;
        poll.setInterval(5);
        // The timer keeps running after the first question, so a second one would be counted and
        // dismissed as well instead of blocking the test.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (question == nullptr)
                return;
            ++questions;
            form->close();
            QTest::keyClick(question, Qt::Key_Escape);
        });
        poll.start();
        QVERIFY(!form->close());
        // Leaves time for a postponed close request to raise another question, which the poll
        // would then count.
        QTest::qWait(300);
        QCOMPARE(questions, 1);
        QVERIFY(form->isVisible());
        QVERIFY(form->unclaimed());
    }

    void aboutCommandShowsTheAboutBox()
    {
        // Queued first, because the command returns only once the box is closed. Accepting the box
        // here is what lets it return.
        QTimer::singleShot(0, [this] {
            QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(program.AboutBox.get()));
            program.AboutBox->accept();
        });
        form->N7->trigger();
        QVERIFY(!program.AboutBox->isVisible());
        QVERIFY(!form->unclaimed());
    }
};

// The test class is defined in this source file, so the code that moc generates for its slots is
// included after it.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
