// SPDX-License-Identifier: MIT
// The close box of a window that a modal box blocks. On X11 the toolkit
// drops it (a blocked window gets no close event), so the request would be
// lost; this watch sees it first and hands it on, to be answered once the
// box has closed. Elsewhere it does nothing.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWidget;

namespace Glyphmill {

class BlockedCloseWatch final : public QAbstractNativeEventFilter {
public:
    // Watches window's close box from now until destroyed; closeRequested
    // is called for each click on it while a modal box blocks the window.
    BlockedCloseWatch(QWidget& window, std::function<void()> closeRequested);
    ~BlockedCloseWatch() override;
    BlockedCloseWatch(const BlockedCloseWatch&) = delete;
    BlockedCloseWatch& operator=(const BlockedCloseWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget& window_;
    std::function<void()> closeRequested_;
    std::uint32_t protocols_ = 0; // the atoms WM_PROTOCOLS and WM_DELETE_WINDOW
    std::uint32_t deleteWindow_ = 0;
};

} // namespace Glyphmill
