// SPDX-License-Identifier: MIT
// A window of one pixel on a connection of our own, shown only to get the
// keyboard focus: a compositor tells the selection to the client that has
// it. wayland-client and the xdg-shell protocol only; no Qt.
#pragma once

#include <chrono>

#include "clipboard/WaylandQueue.h"

struct wl_buffer;
struct wl_compositor;
struct wl_keyboard;
struct wl_shm;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;

namespace Glyphmill::Wayland {

class FocusWindow {
public:
    // Shows the window; its objects live on queue.
    explicit FocusWindow(PrivateQueue& queue);
    // Takes the window down: the compositor gives the focus back.
    ~FocusWindow();
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    // Waits until the keyboard is ours; false where it did not come within
    // limit, or cancel (where given) was cancelled first.
    bool waitForFocus(std::chrono::milliseconds limit, const Selection::CancelToken* cancel = nullptr);

    struct State {
        xdg_wm_base* wmBase = nullptr;
        wl_surface* surface = nullptr;
        wl_buffer* buffer = nullptr;
        bool focused = false;
    };

private:
    PrivateQueue& queue_;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    State state_;
};

} // namespace Glyphmill::Wayland
