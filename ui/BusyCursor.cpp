// SPDX-License-Identifier: MIT
#include "ui/BusyCursor.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace Glyphmill {

BusyCursor::BusyCursor(ShowNow)
    : active_(true)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The toolkit sends the new cursor when its event loop next runs; a
    // wait on this thread has to send it itself.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
}

} // namespace Glyphmill
