// SPDX-License-Identifier: MIT
// SIGTERM and SIGHUP (what `kill`, systemd and desktops send to a program
// that does not answer the session manager) as close requests, like the
// close box: the window ends at once with nothing unclaimed, and asks first
// when it holds unclaimed text.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QWidget>

#include <memory>

class CloseOnSignals : public QObject {
    Q_OBJECT

public:
    // Holds the signals back from now until the handlers are installed, so
    // that a signal sent while the window is still being built is a close
    // request too, not the end of the program. Call it before any thread
    // starts: threads started later hold them back as well, and the
    // handlers then run on the thread that installs them.
    static void HoldSignals();
    // Installs the handlers and lets held signals through; one object at a time.
    explicit CloseOnSignals(QWidget& window);
    ~CloseOnSignals() override;
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

private:
    void closeRequested();

    QWidget& window_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
