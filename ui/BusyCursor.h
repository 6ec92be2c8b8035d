// SPDX-License-Identifier: MIT
// Shows the busy cursor while a command works on a big text, and restores the
// cursor on every way out of the scope.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace Glyphmill {

class BusyCursor {
public:
    // Texts up to this many characters are done before a cursor would show.
    static constexpr qsizetype Threshold = 1 << 20;

    explicit BusyCursor(qsizetype textSize)
        : active_(textSize > Threshold)
    {
        if (active_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Shows the busy cursor whatever the size, at once: for a wait that
    // blocks this thread before the event loop would send it to the display.
    enum ShowNow { Always };
    explicit BusyCursor(ShowNow);
    ~BusyCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_;
};

} // namespace Glyphmill
