// SPDX-License-Identifier: MIT
#include "ui/BlockedCloseWatch.h"

#include <QApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace Glyphmill {
namespace {

// Sees native events before the toolkit does and calls the callback when a close request reaches
// the watched window while another modal widget is active. The constructor looks up the two atoms
// the filter compares with, then installs it; without a usable xcb connection the atoms stay zero
// and no filter is installed.
std::uint32_t Atom(xcb_connection_t* c, std::string_view name)
{
    // The 1 asks for existing atoms only, so an unknown name gives XCB_NONE, as does a missing
    // reply.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.data()), nullptr), &std::free);
    return reply ? reply->atom : XCB_NONE;
}

} // namespace

BlockedCloseWatch::BlockedCloseWatch(QWidget& window, std::function<void()> closeRequested)
    : window_(window), closeRequested_(std::move(closeRequested))
{
    // Other platforms (offscreen among them) may answer for X11 too, with
    // no connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr || x11->connection() == nullptr)
        return;
    protocols_ = Atom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = Atom(x11->connection(), "WM_DELETE_WINDOW");
    qApp->installNativeEventFilter(this);
}

BlockedCloseWatch::~BlockedCloseWatch()
{
    // Needs the application object to be still alive.
    qApp->removeNativeEventFilter(this);
}

bool BlockedCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || protocols_ == XCB_NONE)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client: 161 & 0x7F is 33, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    const QWidget* modal = QApplication::activeModalWidget();
    // internalWinId is 0 until a native window exists and does not create one. If the window is
    // itself the modal one, it is not blocked and the toolkit handles the request.
    if (client->type == protocols_ && client->data.data32[0] == deleteWindow_
        && client->window == window_.internalWinId() && modal != nullptr && modal != &window_)
        closeRequested_();
    // The toolkit goes on as it would: it drops the request, which is ours now.
    return false;
}

} // namespace Glyphmill
