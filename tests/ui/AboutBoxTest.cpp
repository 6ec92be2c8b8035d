// SPDX-License-Identifier: MIT
// The About box: its texts, layout, fonts and colours, and how it behaves
// when shown modally, closed and shown again.
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>

#include "ui/About.h"
#include "ui/Pictures.h"

namespace {

// What the modal run saw: the widget that was modal while it ran, and the
// dialog's result.
struct ModalRun {
    // Stays null if no widget was modal when the timer fired. Callers only compare it with the
    // box, which outlives the run.
    QWidget* modal = nullptr;
    // Neither QDialog::Rejected (0) nor QDialog::Accepted (1), so an unset result cannot pass for
    // a real one.
    int result = -1;
};

// Shows box with exec() and, once it is up, calls act on the modal widget;
// act must close it. A watchdog rejects the dialog if act leaves it open, so
// that a failing run cannot hang the test.
ModalRun RunModal(TAboutBox& box, const std::function<void(TAboutBox&)>& act)
{
    // The timer's lambda holds run and act by reference. That works because exec() runs the event
    // loop inside this function, so both still exist when the lambda fires.
    ModalRun run;
    // A zero timer fires only when an event loop runs, and the first one to run is exec()'s own,
    // after it has shown the box. Started after exec(), the timer would come too late, as exec()
    // blocks until the box is closed.
    QTimer::singleShot(0, &box, [&] {
        run.modal = QApplication::activeModalWidget();
        // The cast yields null both for no modal widget and for one of another class. act is then
        // skipped and the watchdog ends the run with Rejected.
        if (auto* shown = qobject_cast<TAboutBox*>(run.modal))
            act(*shown);
    });
    // Local to this call, so a pending timeout dies with it and cannot reject a later showing of
    // the same box.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &box, &QDialog::reject);
    watchdog.start(5000);
    // Returns only once the box is closed, so whatever act stored in the caller's variables is
    // ready to be checked after RunModal().
    run.result = box.exec();
    return run;
}

// Types text into widget key by key; QTest::keyClicks takes only ASCII.
void TypeText(QWidget* widget, const QString& text)
{
    // The character travels as the event's text, which is what a text widget inserts, so the key
    // code can stay unknown. The loop goes by UTF-16 unit, which is one per letter for the
    // Cyrillic used here.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The values pass through the data table as plain int, which QFETCH can read without registering
// the enum as a metatype.
enum CloseBy { ClickOk, PressEnter, CloseBox };

// The share of the image's 2 x 2 blocks whose four pixels are all equal:
// exactly 1 for a picture enlarged from half its size.
double UniformBlocks(const QImage& image)
{
    // Blocks start at even coordinates, matching the way doubling turns pixel (x, y) into the
    // block at (2x, 2y). An odd last row or column is left out: 47 x 58 gives 23 x 29 blocks.
    int uniform = 0;
    int blocks = 0;
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            // The comparison adds 1 or 0. One differing pixel is enough to make the block count as
            // not uniform.
            uniform += p == image.pixel(x + 1, y) && p == image.pixel(x, y + 1) && p == image.pixel(x + 1, y + 1);
            ++blocks;
        }
    // An image too small for a single block counts as fully uniform, so an empty picture fails the
    // caller's "less than 0.9" check instead of dividing by zero.
    return blocks ? double(uniform) / blocks : 1.0;
}

// The two colour tests exclude each other, as red needs green below 90 and yellow needs it above
// 160. The alpha limit leaves out the faint pixels of smoothed edges.
bool Reddish(QRgb p) { return qAlpha(p) > 200 && qRed(p) > 160 && qGreen(p) < 90 && qBlue(p) < 90; }
bool Yellowish(QRgb p) { return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 160 && qBlue(p) < 140; }

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row and reads its row with QFETCH.
class AboutBoxTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TAboutBox> box;

    // Searches the whole tree below the box by object name, so it also finds the controls on
    // Panel1. Gives null if the name is missing or the control is not a T.
    template <typename T>
    T* control(const QString& name) const
    {
        return box->findChild<T*>(name);
    }

private slots:
    // Runs before every test and every data row, so typed text, a moved window or loaded pictures
    // never carry over from one to the next.
    void init() { box = std::make_unique<TAboutBox>(); }
    void cleanup() { box.reset(); }

    void textsAreTheDialogsOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("ProductName") << "ProductName" << "Glyphmill";
        // The comparison is exact, so the runs of spaces are part of the expected text.
        QTest::newRow("Version") << "Version" << "Версия   2.01  от  20.04.2001";
        QTest::newRow("Authorship") << "Authorship" << "© 2026 The Glyphmill developers";
        QTest::newRow("Label1") << "Label1" << "https://glyphmill.example.org/";
        QTest::newRow("Label2") << "Label2" << "https://glyphmill.example.org/";
    }
    void textsAreTheDialogsOwn()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        auto* label = control<QLabel>(name);
        // A failed QVERIFY returns from the test function, so the lines below never use a null
        // label.
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        // QLabel's default format guesses whether a text is markup; plain text shows it literally.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void captionMemoAndButtonTexts()
    {
        QCOMPARE(box->windowTitle(), QStringLiteral("Краткая Информация"));
        QCOMPARE(box->OKButton->text(), QStringLiteral("OK"));
        // The trailing spaces and the empty fourth line belong to the text and are compared too.
        const QStringList lines = {
            QStringLiteral("Перекодирует ТЕКСТОВОЕ содержимое  "),
            QStringLiteral("Clipboard "),
            QStringLiteral("в некоторые виды кодировок."),
            QString(),
            QStringLiteral("В этой версии поддерживается шифровка "),
            QStringLiteral("текста."),
        };
        QCOMPARE(box->Memo1->toPlainText().split(QLatin1Char('\n')), lines);
        // toPlainText() gives a newline for a soft line break as well as for a new paragraph. The
        // block count shows that each of the six lines is a paragraph of its own.
        QCOMPARE(box->Memo1->document()->blockCount(), 6);
    }

    void membersAreTheNamedControls()
    {
        // Ties each public member to its object name, on which control() and the data tables rely.
        const QList<QPair<QWidget*, QString>> members = {
            {box->Panel1, "Panel1"},   {box->ProgramIcon, "ProgramIcon"}, {box->ProductName, "ProductName"},
            {box->Version, "Version"}, {box->Authorship, "Authorship"},   {box->Label1, "Label1"},
            {box->Label2, "Label2"},   {box->Memo1, "Memo1"},             {box->OKButton, "OKButton"},
        };
        for (const auto& [widget, name] : members) {
            QVERIFY2(widget != nullptr, qPrintable(name));
            QCOMPARE(widget->objectName(), name);
            // Only these two sit directly on the dialog. The others are children of Panel1, which
            // also makes their positions relative to it.
            const bool onDialog = name == "Panel1" || name == "OKButton";
            QCOMPARE(widget->parentWidget(), onDialog ? static_cast<QWidget*>(box.get()) : box->Panel1);
        }
    }

    // An empty size stands for a label sized to its text.
    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        // Positions are relative to the parent: Label1 at (8, 88) on a panel at (8, 8) lies at
        // (16, 96) in the dialog.
        QTest::newRow("Panel1") << "Panel1" << QRect(8, 8, 345, 249);
        QTest::newRow("ProgramIcon") << "ProgramIcon" << QRect(8, 8, 47, 58);
        QTest::newRow("ProductName") << "ProductName" << QRect(80, 16, 0, 0);
        QTest::newRow("Version") << "Version" << QRect(80, 40, 0, 0);
        QTest::newRow("Authorship") << "Authorship" << QRect(8, 72, 297, 25);
        QTest::newRow("Label1") << "Label1" << QRect(8, 88, 0, 0);
        QTest::newRow("Label2") << "Label2" << QRect(8, 89, 0, 0);
        QTest::newRow("Memo1") << "Memo1" << QRect(8, 112, 329, 121);
        QTest::newRow("OKButton") << "OKButton" << QRect(151, 266, 77, 27);
    }
    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        auto* widget = control<QWidget>(name);
        QVERIFY(widget != nullptr);
        // A zero width or height makes the QRect empty, while topLeft() still holds the expected
        // position.
        if (rect.isEmpty()) {
            QCOMPARE(widget->pos(), rect.topLeft());
            auto* label = qobject_cast<QLabel*>(widget);
            QVERIFY(label != nullptr);
            // The size depends on the font in use, so it is checked against the label's own hint
            // and the width of its text rather than fixed numbers.
            QCOMPARE(widget->size(), widget->sizeHint());
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        } else {
            QCOMPARE(widget->geometry(), rect);
        }
    }

    void dialogHasAFixedBorderWithACloseBox()
    {
        QCOMPARE(box->size(), QSize(365, 301));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(box->minimumSize(), QSize(365, 301));
        QCOMPARE(box->maximumSize(), QSize(365, 301));
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!box->isVisible());
    }

    // The hidden box loads no picture; the first showing loads both.
    void picturesAreThereOnceShown()
    {
        QVERIFY(box->ProgramIcon->pixmap().isNull());
        QVERIFY(box->OKButton->icon().isNull());
        // Results are collected in the lambda and checked after the run. A failing check inside it
        // would return from the lambda only, before the box is closed, and leave the run to the
        // watchdog.
        QSize picture;
        bool glyph = false;
        RunModal(*box, [&](TAboutBox& shown) {
            // The device-independent size is the pixel size divided by the pixel ratio, so the
            // expected 47 x 58 holds on a high-density screen too.
            picture = shown.ProgramIcon->pixmap().deviceIndependentSize().toSize();
            glyph = !shown.OKButton->icon().isNull();
            shown.accept();
        });
        QCOMPARE(picture, QSize(47, 58));
        QVERIFY(glyph);
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::newRow("ProductName") << "ProductName" << 11 << true;
        QTest::newRow("Version") << "Version" << 11 << true;
        QTest::newRow("Authorship") << "Authorship" << 11 << true;
        QTest::newRow("Label1") << "Label1" << 13 << false;
        QTest::newRow("Label2") << "Label2" << 13 << true;
        QTest::newRow("Memo1") << "Memo1" << 13 << false;
        QTest::newRow("OKButton") << "OKButton" << 11 << true;
    }
    void fonts()
    {
        QFETCH(QString, name);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        const QFont font = control<QWidget>(name)->font();
        // pixelSize() is -1 for a font set in points, so this also requires that the size was
        // given in pixels.
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.family(), QApplication::font().family());
    }

    // Every colour is the palette's, so that a dark colour scheme darkens the
    // dialog and lightens its texts alike: the texts in the palette's text
    // colours, the description on the dialog's face, and the shadow a shade
    // off the text's colour towards the face's.
    void coloursComeFromThePalette()
    {
        const QPalette& palette = box->palette();
        for (QLabel* label : {box->ProductName, box->Version, box->Authorship, box->Label1, box->Label2})
            QCOMPARE(label->palette().color(QPalette::WindowText), palette.color(QPalette::WindowText));
        QCOMPARE(box->OKButton->palette().color(QPalette::ButtonText), palette.color(QPalette::ButtonText));
        QCOMPARE(box->Memo1->viewport()->backgroundRole(), QPalette::Window);

        const int text = qGray(palette.color(QPalette::WindowText).rgb());
        const int face = qGray(palette.color(QPalette::Window).rgb());
        const QImage shadow = box->Label2->grab().toImage();
        // Ends as the grey farthest from the face, which is the core of the letters rather than
        // their smoothed edges. If nothing is drawn it stays equal to face and the check below
        // fails.
        int strongest = face;
        for (int y = 0; y < shadow.height(); ++y)
            for (int x = 0; x < shadow.width(); ++x)
                if (std::abs(qGray(shadow.pixel(x, y)) - face) > std::abs(strongest - face))
                    strongest = qGray(shadow.pixel(x, y));
        // The shadow must keep more than a fifth of the contrast away from both ends. With text 0
        // and face 240 the shade is 48, so a grey of 49 to 191 passes. The absolute values let the
        // same check serve a dark scheme, where the difference is negative.
        const int shade = (face - text) / 5;
        QVERIFY2(std::abs(strongest - text) > std::abs(shade) && std::abs(face - strongest) > std::abs(shade),
                 qPrintable(QStringLiteral("text %1, shadow %2, face %3").arg(text).arg(strongest).arg(face)));
    }

    // Label2 lies over Label1 and lets it show through: where they overlap,
    // the picture changes when either of them is hidden.
    void addressLooksShadowed()
    {
        // Both labels are children of Panel1, so their rectangles share its coordinates and the
        // overlap can be passed to its grab() as it is.
        const QRect both = box->Label1->geometry() & box->Label2->geometry();
        // Null hides nothing and gives the reference picture. The label is shown again before
        // returning, so each grab starts with both visible.
        const auto grabWithout = [&](QLabel* hidden) {
            if (hidden != nullptr)
                hidden->setVisible(false);
            const QImage image = box->Panel1->grab(both).toImage();
            if (hidden != nullptr)
                hidden->setVisible(true);
            return image;
        };
        const QImage shadowed = grabWithout(nullptr);
        // A change without Label2 proves that it draws something here; a change without Label1
        // proves that Label2 does not cover it up.
        QVERIFY(shadowed != grabWithout(box->Label2));
        QVERIFY(shadowed != grabWithout(box->Label1));
    }

    void memoIsAnEditableCentredWrappingField()
    {
        QTextEdit* memo = box->Memo1;
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        RunModal(*box, [](TAboutBox& shown) {
            // textCursor() returns a copy, so moving it has no effect on the field until it is set
            // back.
            QTextCursor end = shown.Memo1->textCursor();
            end.movePosition(QTextCursor::End);
            shown.Memo1->setTextCursor(end);
            // Return must reach the memo as a new paragraph and not press the default button. The
            // word typed next then shows whether the new paragraph is centred as well.
            QTest::keyClick(shown.Memo1, Qt::Key_Return);
            TypeText(shown.Memo1, QStringLiteral("новая"));
            shown.OKButton->click();
        });
        // The six original paragraphs and the one added by Return.
        QCOMPARE(memo->document()->blockCount(), 7);
        int centredLines = 0;
        qreal widestGap = 0;
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            QVERIFY(layout->lineCount() > 0);
            // A blank paragraph has no text whose gaps could be measured.
            if (block.text().trimmed().isEmpty())
                continue;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // The natural rectangle covers only the text, while the line's x and width span
                // the room it was given. Centred text leaves equal gaps on both sides, give or
                // take one unit for rounding.
                const QRectF text = line.naturalTextRect();
                const qreal leftGap = text.left() - line.x();
                const qreal rightGap = line.x() + line.width() - text.right();
                QVERIFY2(qAbs(leftGap - rightGap) <= 1.0, qPrintable(block.text()));
                widestGap = qMax(widestGap, leftGap);
                ++centredLines;
            }
        }
        // Six of the seven paragraphs hold text, and each has at least one line; wrapping can only
        // add more.
        QVERIFY(centredLines >= 6);
        // A line that fills its width has equal gaps under any alignment. At least one clearly
        // short line is needed to prove centring: 180 units of text in 300 leave 60 on each side.
        QVERIFY(widestGap > 50);
    }

    void focusStartsOnTheDefaultOkButtonAndTabsThroughMemo()
    {
        QVERIFY(box->OKButton->isDefault());
        QWidget* first = nullptr;
        QWidget* afterTab = nullptr;
        QWidget* afterSecondTab = nullptr;
        const ModalRun run = RunModal(*box, [&](TAboutBox& shown) {
            // Sends Tab to whichever widget has the focus and returns the one that has it
            // afterwards, or null if there is none. From the memo, Tab must move on instead of
            // inserting a tab character.
            const auto tab = [&shown] {
                if (QWidget* focused = shown.focusWidget())
                    QTest::keyClick(focused, Qt::Key_Tab);
                return shown.focusWidget();
            };
            first = shown.focusWidget();
            afterTab = tab();
            afterSecondTab = tab();
            // Sent to the dialog itself, not to the button, so it is QDialog's handling of Return
            // that has to find and click the default button.
            QTest::keyClick(&shown, Qt::Key_Return);
        });
        QCOMPARE(first, static_cast<QWidget*>(box->OKButton));
        QCOMPARE(afterTab, static_cast<QWidget*>(box->Memo1));
        QCOMPARE(afterSecondTab, static_cast<QWidget*>(box->OKButton));
        QCOMPARE(run.result, int(QDialog::Accepted));
        QVERIFY(!box->isVisible());
    }

    // OK, Enter on the default button and the close box all just hide the
    // dialog; the same instance can be shown again.
    void closingOnlyHidesTheDialog_data()
    {
        QTest::addColumn<int>("closeBy");
        QTest::newRow("OK clicked") << int(ClickOk);
        QTest::newRow("Enter") << int(PressEnter);
        QTest::newRow("close box") << int(CloseBox);
    }
    void closingOnlyHidesTheDialog()
    {
        QFETCH(int, closeBy);
        // A QPointer turns null when its object is deleted, so it shows whether closing destroyed
        // the box.
        QPointer<TAboutBox> alive(box.get());
        // The second round repeats every check on the same instance, proving that the first
        // closing left it usable.
        for (int showing = 0; showing < 2; ++showing) {
            const ModalRun run = RunModal(*box, [closeBy](TAboutBox& shown) {
                if (closeBy == ClickOk)
                    QTest::mouseClick(shown.OKButton, Qt::LeftButton);
                else if (closeBy == PressEnter)
                    QTest::keyClick(shown.OKButton, Qt::Key_Return);
                else
                    shown.close();
            });
            QCOMPARE(run.modal, static_cast<QWidget*>(box.get()));
            // Closing the window counts as rejecting; both ways of pressing OK accept.
            QCOMPARE(run.result, int(closeBy == CloseBox ? QDialog::Rejected : QDialog::Accepted));
            QVERIFY(alive);
            QVERIFY(!box->isVisible());
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
    }

    void secondShowingKeepsPlaceAndTypedText()
    {
        QRect screen, first;
        QPoint moved, second, third;
        QString textSeen;

        RunModal(*box, [&](TAboutBox& shown) {
            screen = shown.screen()->geometry();
            first = shown.frameGeometry();
            // The cursor has not been moved, so the text goes in at the start of the memo, as the
            // final checks expect.
            TypeText(shown.Memo1, QStringLiteral("Привет "));
            // pos() and move() both refer to the corner of the window frame, so the positions read
            // in later showings can be compared directly.
            moved = shown.pos() + QPoint(40, 25);
            shown.move(moved);
            shown.OKButton->click();
        });
        // This showing ends with close() and the first with OK, so the third one proves that the
        // place is kept after either.
        RunModal(*box, [&](TAboutBox& shown) {
            second = shown.pos();
            textSeen = shown.Memo1->toPlainText();
            shown.close();
        });
        RunModal(*box, [&](TAboutBox& shown) {
            third = shown.pos();
            shown.OKButton->click();
        });

        // First shown with its frame centred on the screen.
        QVERIFY(qAbs((first.left() - screen.left()) - (screen.right() - first.right())) <= 1);
        // One pixel of difference is allowed because odd spare space cannot be halved: 600 - 301 =
        // 299 splits into 149 and 150.
        QVERIFY(qAbs((first.top() - screen.top()) - (screen.bottom() - first.bottom())) <= 1);
        QCOMPARE(second, moved);
        QCOMPARE(third, moved);
        QVERIFY(textSeen.startsWith(QStringLiteral("Привет Перекодирует ТЕКСТОВОЕ содержимое  \n")));
        QVERIFY(textSeen.endsWith(QStringLiteral("\nтекста.")));
    }

    void screenCentredPos_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("pos");
        // Half the spare space, rounded down: (800 - 365) / 2 = 217 and (600 - 301) / 2 = 149.
        QTest::newRow("odd spare space") << QRect(0, 0, 800, 600) << QSize(365, 301) << QPoint(217, 149);
        QTest::newRow("exact fit") << QRect(0, 0, 365, 301) << QSize(365, 301) << QPoint(0, 0);
        // Half of 300 - 365 would be negative, so the window starts at the screen's left edge and
        // overflows only on the right.
        QTest::newRow("wider than the screen") << QRect(0, 0, 300, 600) << QSize(365, 301) << QPoint(0, 149);
        QTest::newRow("taller than the screen") << QRect(0, 0, 800, 200) << QSize(365, 301) << QPoint(217, 0);
        // The screen's own origin is added: 1920 + (1280 - 373) / 2 = 2373, and (1024 - 327) / 2 =
        // 348.
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QSize(373, 327) << QPoint(2373, 348);
    }
    void screenCentredPos()
    {
        QFETCH(QRect, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, pos);
        QCOMPARE(Glyphmill::ScreenCentredPos(screen, window), pos);
    }

    // The pictures are drawn from SVG at the size and device pixel ratio
    // they are shown at: sharp at 2x, not enlarged from 1x.
    void picturesAtTheirSizes_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("help, 1x") << "help" << 1.0 << QSize(16, 16);
        QTest::newRow("help, 2x") << "help" << 2.0 << QSize(32, 32);
        QTest::newRow("about, 1x") << "about" << 1.0 << QSize(47, 58);
        QTest::newRow("about, 2x") << "about" << 2.0 << QSize(94, 116);
        QTest::newRow("icon, 1x") << "icon" << 1.0 << QSize(32, 32);
        QTest::newRow("icon, 2x") << "icon" << 2.0 << QSize(64, 64);
    }
    void picturesAtTheirSizes()
    {
        QFETCH(QString, picture);
        QFETCH(qreal, ratio);
        QFETCH(QSize, pixels);
        // The two icons are asked for by shown size and ratio, whereas AboutPicture() takes the
        // ratio alone. Any name other than "about" and "help" selects the program icon.
        const QPixmap pixmap = picture == QLatin1String("about") ? Glyphmill::Pictures::AboutPicture(ratio)
                               : picture == QLatin1String("help")
                                   ? Glyphmill::Pictures::HelpGlyph().pixmap(QSize(16, 16), ratio)
                                   : Glyphmill::Pictures::ProgramIcon().pixmap(QSize(32, 32), ratio);
        QCOMPARE(pixmap.size(), pixels);
        // Dividing by the ratio gives back the shown size, 94 x 116 / 2 = 47 x 58, so the pixmap
        // must carry its ratio and not merely have more pixels.
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), pixels / ratio);
        // Drawn for the ratio, not enlarged from 1x.
        if (ratio == 2.0)
            QVERIFY2(UniformBlocks(pixmap.toImage()) < 0.9, qPrintable(QString::number(UniformBlocks(pixmap.toImage()))));
    }

    // The 32 x 32 icon is the hand-drawn 16-colour picture, not a rendering.
    void iconKeepsItsDrawnPicture()
    {
        const QImage drawn = Glyphmill::Pictures::ProgramIcon().pixmap(QSize(32, 32), 1.0).toImage();
        // Collects the distinct fully opaque colours. Smooth rendering would blend shades along
        // the edges and soon pass 16.
        QSet<QRgb> colours;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qAlpha(drawn.pixel(x, y)) == 255)
                    colours.insert(drawn.pixel(x, y));
        QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    }

    void helpGlyphAndItsGreyTwin()
    {
        const QIcon glyph = Glyphmill::Pictures::HelpGlyph();
        const QImage normal = glyph.pixmap(QSize(32, 32), QIcon::Normal).toImage();
        const QImage disabled = glyph.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
        int red = 0;
        int yellow = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                red += Reddish(normal.pixel(x, y));
                yellow += Yellowish(normal.pixel(x, y));
                const QRgb grey = disabled.pixel(x, y);
                // The grey twin must keep the glyph's exact shape, so transparency is compared
                // pixel by pixel.
                QCOMPARE(qAlpha(grey), qAlpha(normal.pixel(x, y)));
                // The colour of a fully transparent pixel is never seen, so only the others must
                // have equal red, green and blue.
                if (qAlpha(grey) > 0)
                    QVERIFY(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey));
            }
        // Out of 32 x 32 = 1024 pixels; the limits only ask that both colours cover a real area.
        QVERIFY2(red > 40 && yellow > 200, qPrintable(QStringLiteral("%1 red, %2 yellow").arg(red).arg(yellow)));
        // The mark stands on the disc: red at the centre column, yellow at the left.
        QVERIFY(Reddish(normal.pixel(16, 25)));
        QVERIFY(Yellowish(normal.pixel(7, 16)));
        // A disc: transparent corners.
        QCOMPARE(qAlpha(normal.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(normal.pixel(31, 31)), 0);
    }
};

// Supplies a main() that creates the QApplication these widgets need and runs the tests. The moc
// file is included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
