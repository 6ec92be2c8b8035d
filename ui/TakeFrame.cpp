// SPDX-License-Identifier: MIT
#include "ui/TakeFrame.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <thread>
#include <utility>

#include "ui/Texts.h"

namespace Glyphmill::Clipboard {
namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

TakeFrame* running = nullptr;

// The user's input, which waits while a read is under way.
bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

QString ByteCount(std::size_t bytes)
{
    // Units of 1024, each with one decimal place past the first.
    constexpr std::array<const char*, 4> units = {Texts::UnitBytes, Texts::UnitKiB, Texts::UnitMiB, Texts::UnitGiB};
    if (bytes < 1024)
        return Utf8(Texts::ByteCountWhole).arg(bytes).arg(Utf8(units[0]));
    double value = double(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    return Utf8(Texts::ByteCountWhole).arg(QLocale(QLocale::Russian).toString(value, 'f', 1)).arg(Utf8(units[unit]));
}

TakeFrame::TakeFrame(QWidget* window, TakeTiming timing) : window_(window), timing_(timing) {}

TakeFrame::~TakeFrame() = default;

TakeFrame* TakeFrame::current()
{
    return running;
}

void TakeFrame::cancel()
{
    token_.cancel();
}

Selection::ReadResult TakeFrame::run(const Reader& reader)
{
    QEventLoop loop;
    running = this;
    qApp->installEventFilter(this);

    Selection::ReadResult result;
    std::atomic<bool> done{false};
    Selection::ReadOptions options;
    options.cancel = &token_;
    options.progress = [this](std::size_t bytes) { received_.store(bytes, std::memory_order_relaxed); };
    // Wakes the loop once the reader is done: queued, so that it is seen
    // even where the loop has not started yet.
    std::thread worker([&] {
        result = reader(options);
        done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    bool busy = false;
    QTimer busyTimer;
    busyTimer.setSingleShot(true);
    connect(&busyTimer, &QTimer::timeout, this, [&busy] {
        busy = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    });
    busyTimer.start(timing_.busyCursor);
    QTimer boxTimer;
    boxTimer.setSingleShot(true);
    connect(&boxTimer, &QTimer::timeout, this, &TakeFrame::showBox);
    boxTimer.start(timing_.progressBox);
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, &TakeFrame::updateBox);
    tick.start(timing_.progressTick);

    while (!done.load(std::memory_order_acquire))
        loop.exec();
    worker.join();

    tick.stop();
    boxTimer.stop();
    busyTimer.stop();
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    delete box_;
    box_ = nullptr;
    boxText_ = nullptr;
    qApp->removeEventFilter(this);
    running = nullptr;

    // A read given up on is given up on, even where its last bytes came in
    // the meantime: the caller has been told it is over.
    if (token_.cancelled()) {
        Selection::ReadResult cancelled;
        cancelled.status = Selection::ReadStatus::Failed;
        cancelled.failure = Selection::ReadFailure::Cancelled;
        return cancelled;
    }
    return result;
}

void TakeFrame::showBox()
{
    // Under Wayland the box is a panel inside the window rather than a
    // window of its own: a new window would take the keyboard, which a
    // read may hold (Esc still gives up, through the frame's watch).
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland && window_ != nullptr) {
        auto* panel = new QFrame(window_);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        box_ = panel;
    } else {
        auto* dialog = new QDialog(window_, Qt::Dialog);
        dialog->setWindowTitle(Utf8(Texts::ReadProgressCaption));
        // The box's close button gives up too.
        connect(dialog, &QDialog::rejected, this, &TakeFrame::cancel);
        box_ = dialog;
    }
    box_->setObjectName(QStringLiteral("ReadProgress"));
    boxText_ = new QLabel(box_);
    boxText_->setObjectName(QStringLiteral("ReadProgressText"));
    auto* cancelButton = new QPushButton(Utf8(Texts::ReadProgressCancel), box_);
    cancelButton->setObjectName(QStringLiteral("ReadProgressCancel"));
    connect(cancelButton, &QPushButton::clicked, this, &TakeFrame::cancel);
    auto* layout = new QVBoxLayout(box_);
    layout->addWidget(boxText_);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    updateBox();
    box_->setMinimumWidth(box_->fontMetrics().horizontalAdvance(boxText_->text()) + 80);
    if (box_->isWindow()) {
        box_->show();
    } else {
        box_->adjustSize();
        box_->move((window_->width() - box_->width()) / 2, (window_->height() - box_->height()) / 2);
        box_->raise();
        box_->show();
    }
    cancelButton->setFocus();
}

void TakeFrame::updateBox()
{
    if (boxText_ != nullptr)
        boxText_->setText(Utf8(Texts::ReadProgressText).arg(ByteCount(received_.load(std::memory_order_relaxed))));
}

bool TakeFrame::inBox(QObject* object) const
{
    for (auto* o = object; o != nullptr; o = o->parent())
        if (o == box_)
            return box_ != nullptr;
    return false;
}

bool TakeFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsInput(event->type()))
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (inBox(watched))
        return false;
    // No shortcut may take the key either: overriding it sends it here, as
    // a key press, which waits too.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    return true;
}

} // namespace Glyphmill::Clipboard
