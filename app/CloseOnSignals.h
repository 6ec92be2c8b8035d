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
    // Installs the handlers; one object at a time.
    explicit CloseOnSignals(QWidget& window);
    ~CloseOnSignals() override;
    CloseOnSignals(const CloseOnSignals&) = delete;
    CloseOnSignals& operator=(const CloseOnSignals&) = delete;

private:
    void closeRequested();

    QWidget& window_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
