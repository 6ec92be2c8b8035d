// SPDX-License-Identifier: MIT
#include "app/CloseOnSignals.h"


#include <csignal>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte here (the one async-signal-safe
// thing to do); the event loop reads it through the notifier.
int signalPipe[2] = {-1, -1};

constexpr int ClosingSignals[] = {SIGTERM, SIGHUP};

sigset_t ClosingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : ClosingSignals)
        sigaddset(&set, signal);
    return set;
}

void LetSignalsThrough()
{
    const sigset_t set = ClosingSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void CloseOnSignals::HoldSignals()
{
    const sigset_t set = ClosingSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CloseOnSignals::CloseOnSignals(QWidget& window)
    : window_(window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        LetSignalsThrough(); // the signals keep their default: the program ends
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &CloseOnSignals::closeRequested);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : ClosingSignals)
        sigaction(signal, &action, nullptr);
    // A signal held back while the window was built is handled now.
    LetSignalsThrough();
}

CloseOnSignals::~CloseOnSignals()
{
    for (const int signal : ClosingSignals)
        std::signal(signal, SIG_DFL);
    notifier_.reset();
    for (int& fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void CloseOnSignals::closeRequested()
{
    char bytes[16];
    [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], bytes, sizeof bytes);
    // The window answers it as it answers its close box: after a box that
    // is open, and after a read under way is given up on.
    window_.close();
}
