// SPDX-License-Identifier: MIT
// The frame a clipboard read runs in, with readers that stand in for a
// slow owner: the window goes on answering, its input waits except Esc,
// the busy cursor and the progress box come in their time, and giving up
// ends the read as Cancelled whatever the reader got.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "ui/TakeFrame.h"

using namespace std::chrono_literals;
using Glyphmill::Clipboard::TakeFrame;
using Glyphmill::Clipboard::TakeTiming;
namespace Selection = Glyphmill::Selection;

namespace {

// Quick enough for a test, far enough apart to tell the steps apart.
constexpr TakeTiming Fast{20ms, 150ms, 10ms};

Selection::ReadResult TextResult(const char* text)
{
    Selection::ReadResult r;
    r.status = Selection::ReadStatus::Text;
    r.utf8 = text;
    return r;
}

// A reader that reports bytes and then waits for the frame to give up, at
// most 10 s, as a trickle that never ends does.
Selection::ReadResult WaitsForCancel(const Selection::ReadOptions& options)
{
    if (options.progress)
        options.progress(5000);
    pollfd fd{options.cancel != nullptr ? options.cancel->fd() : -1, POLLIN, 0};
    poll(&fd, 1, 10000);
    Selection::ReadResult r;
    r.status = Selection::ReadStatus::Failed;
    r.failure = options.cancel != nullptr && options.cancel->cancelled() ? Selection::ReadFailure::Cancelled
                                                                         : Selection::ReadFailure::NoAnswer;
    return r;
}

QDialog* ProgressBox(QWidget& window)
{
    return window.findChild<QDialog*>(QStringLiteral("ReadProgress"));
}

} // namespace

class TakeFrameTest : public QObject {
    Q_OBJECT

    QWidget* window = nullptr;
    QLineEdit* field = nullptr;
    QAction* command = nullptr;
    int commandRuns = 0;

private slots:
    void init()
    {
        window = new QWidget;
        field = new QLineEdit(window);
        command = new QAction(window);
        command->setShortcut(Qt::Key_F8);
        command->setShortcutContext(Qt::WindowShortcut);
        window->addAction(command);
        commandRuns = 0;
        connect(command, &QAction::triggered, this, [this] { ++commandRuns; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        field->setFocus();
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void aQuickReadGivesItsResultAndLeavesNoTrace()
    {
        TakeFrame frame(window, Fast);
        const Selection::ReadResult r = frame.run([](const Selection::ReadOptions&) { return TextResult("текст"); });
        QCOMPARE(r.status, Selection::ReadStatus::Text);
        QCOMPARE(QString::fromStdString(r.utf8), QStringLiteral("текст"));
        QVERIFY(ProgressBox(*window) == nullptr);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QVERIFY(TakeFrame::current() == nullptr);
    }

    // While the read waits: keys and shortcuts do not reach the window, the
    // cursor is busy after its delay, the box shows after its own with the
    // bytes so far; Esc (before or after the box), the box's Cancel or
    // cancel() ends the read, the cursor and the box gone.
    void givingUpEndsTheRead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("waitForBox");
        QTest::newRow("Esc before the box") << "Esc" << false;
        QTest::newRow("Esc in the box") << "Esc" << true;
        QTest::newRow("the box's Cancel") << "Cancel" << true;
        QTest::newRow("a close request") << "cancel()" << true;
    }

    void givingUpEndsTheRead()
    {
        QFETCH(QString, how);
        QFETCH(bool, waitForBox);
        TakeFrame frame(window, Fast);
        bool busyCursor = false;
        QString boxText;
        QTimer::singleShot(60ms, this, [&] {
            busyCursor = QGuiApplication::overrideCursor() != nullptr
                         && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QVERIFY(ProgressBox(*window) == nullptr);
            QTest::keyClicks(field, QStringLiteral("ab"));
            QTest::keyClick(field, Qt::Key_F8);
        });
        QTimer::singleShot(waitForBox ? 300ms : 80ms, this, [&] {
            if (QDialog* box = ProgressBox(*window)) {
                boxText = box->findChild<QLabel*>()->text();
                if (how == QLatin1String("Cancel")) {
                    box->findChild<QPushButton*>()->click();
                    return;
                }
            }
            if (how == QLatin1String("Esc"))
                QTest::keyClick(field, Qt::Key_Escape);
            else
                frame.cancel();
        });
        const Selection::ReadResult r = frame.run(WaitsForCancel);
        QCOMPARE(r.failure, Selection::ReadFailure::Cancelled);
        QVERIFY(busyCursor);
        QCOMPARE(field->text(), QString());
        QCOMPARE(commandRuns, 0);
        if (waitForBox)
            QCOMPARE(boxText, QStringLiteral("Чтение буфера обмена…\nПолучено: 4,9 КиБ"));
        else
            QCOMPARE(boxText, QString());
        QVERIFY(ProgressBox(*window) == nullptr);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // The window's input is its own again.
        QTest::keyClicks(field, QStringLiteral("ab"));
        QCOMPARE(field->text(), QStringLiteral("ab"));
    }

    // A read given up on is given up on, even where its text came meanwhile.
    void aTextThatComesAfterTheCancelIsDropped()
    {
        TakeFrame frame(window, Fast);
        const Selection::ReadResult r = frame.run([&frame](const Selection::ReadOptions& options) {
            QMetaObject::invokeMethod(&frame, &TakeFrame::cancel, Qt::QueuedConnection);
            pollfd fd{options.cancel->fd(), POLLIN, 0};
            poll(&fd, 1, 10000);
            return TextResult("пришёл поздно");
        });
        QCOMPARE(r.status, Selection::ReadStatus::Failed);
        QCOMPARE(r.failure, Selection::ReadFailure::Cancelled);
        QVERIFY(r.utf8.empty());
    }

    void byteCounts_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("none") << 0ull << "0 байт";
        QTest::newRow("under a KiB") << 1023ull << "1023 байт";
        QTest::newRow("a KiB") << 1024ull << "1,0 КиБ";
        QTest::newRow("64 MiB and a half") << (64ull << 20) + (1ull << 19) << "64,5 МиБ";
        QTest::newRow("a TiB stays in GiB, grouped") << (1ull << 40) << "1\u00A0024,0 ГиБ";
    }

    void byteCounts()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, said);
        QCOMPARE(Glyphmill::Clipboard::ByteCount(std::size_t(bytes)), said);
    }
};

QTEST_MAIN(TakeFrameTest)
#include "TakeFrameTest.moc"
