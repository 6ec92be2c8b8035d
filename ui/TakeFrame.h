// SPDX-License-Identifier: MIT
// A clipboard read that cannot freeze the window: the reader runs on a
// thread of its own while the window goes on painting. The user's keys and
// clicks wait meanwhile, except Esc, which gives up; after a glance the
// busy cursor shows, and after a while a small box with the bytes received
// so far and a Cancel button. Giving up leaves everything as it was.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

#include "clipboard/Read.h"

class QDialog;
class QLabel;
class QWidget;

namespace Glyphmill::Clipboard {

// A reader of a selection: any of them (X11, Wayland) runs in the frame.
using Reader = std::function<Selection::ReadResult(const Selection::ReadOptions&)>;

// The bytes received so far, as the progress box says them.
QString ByteCount(std::size_t bytes);

// When the frame shows that it waits, and how often its box is updated.
struct TakeTiming {
    std::chrono::milliseconds busyCursor{150};
    std::chrono::milliseconds progressBox{2000};
    std::chrono::milliseconds progressTick{200};
};

class TakeFrame final : public QObject {
    Q_OBJECT

public:
    // The frame's box is a child of window; null for none.
    explicit TakeFrame(QWidget* window, TakeTiming timing = TakeTiming());
    ~TakeFrame() override;
    TakeFrame(const TakeFrame&) = delete;
    TakeFrame& operator=(const TakeFrame&) = delete;

    // Runs reader to its end, the GUI thread answering all along. A read
    // given up on (Esc, the box's Cancel, cancel()) ends as Cancelled,
    // whatever the reader had got by then.
    Selection::ReadResult run(const Reader& reader);

    // Gives up on the read under way, if any; from the GUI thread.
    void cancel();

    // The frame whose read is under way, if one is.
    static TakeFrame* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBox();
    void updateBox();
    bool inBox(QObject* object) const;

    QWidget* window_;
    TakeTiming timing_;
    Selection::CancelToken token_;
    std::atomic<std::size_t> received_{0};
    QWidget* box_ = nullptr;
    QLabel* boxText_ = nullptr;
};

} // namespace Glyphmill::Clipboard
