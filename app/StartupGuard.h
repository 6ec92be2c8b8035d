// SPDX-License-Identifier: MIT
// Keeps the toolkit's start-up from ending the program with an abort when
// it cannot reach a display: while it lives, the toolkit's messages are held
// back; a fatal one ends the program with one clear line on standard error
// and exit status 1. Once the application is built, the messages held back
// go on to the handler that was there before.
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class StartupGuard {
public:
    StartupGuard();
    ~StartupGuard();
    StartupGuard(const StartupGuard&) = delete;
    StartupGuard& operator=(const StartupGuard&) = delete;

    // The line written when start-up fails: the display, when a message
    // said it could not be reached, or else the toolkit's own reason.
    static QString FailureLine(const std::vector<QString>& messages, const QString& fatal);

private:
    struct Held {
        QtMsgType type;
        const char* category; // a logging category's name, which lives as long as the program
        QString text;
    };
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler previous_ = nullptr;
    std::vector<Held> held_;
};
