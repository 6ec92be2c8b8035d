// SPDX-License-Identifier: MIT
// A private event queue on a Wayland connection that other threads (the
// toolkit's among them) keep using: our own objects live on it, and only the
// thread that pumps it runs their handlers. wayland-client only; no Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include <poll.h>

#include "clipboard/Read.h"

struct wl_data_device_manager;
struct wl_display;
struct wl_event_queue;
struct wl_seat;

namespace Glyphmill::Wayland {

class PrivateQueue {
public:
    // Binds the compositor's data device manager on a queue of our own.
    // Without a seat, its devices are for the compositor's first seat.
    PrivateQueue(wl_display* display, wl_seat* seat);
    ~PrivateQueue();
    PrivateQueue(const PrivateQueue&) = delete;
    PrivateQueue& operator=(const PrivateQueue&) = delete;

    // Whether the compositor offers a data device manager (and the
    // connection works).
    bool ready() const { return manager_ != nullptr; }

    wl_display* display() const { return display_; }
    wl_event_queue* queue() const { return queue_; }
    wl_seat* seat() const { return seat_; }
    wl_data_device_manager* manager() const { return manager_; }
    // Our own binding of the compositor's seat, where it has just one (so it
    // is the toolkit's seat too), and whether that seat has a keyboard:
    // a keyboard made from it tells our queue where the focus goes.
    wl_seat* ownSeat() const { return keyboard_ ? ownSeat_ : nullptr; }
    // Whether the compositor is weston (it shows globals of its own).
    bool weston() const { return weston_; }
    // The display whose new objects (a registry) come on our queue.
    wl_display* queued() const { return wrapper_; }

    // Reads what the compositor sent, waiting at most timeout for it or for
    // any of extra (whose revents it fills in), and runs the handlers of
    // what came on our queue. Safe beside other threads reading the same
    // connection. False once the connection has failed.
    bool pump(std::chrono::milliseconds timeout, std::vector<pollfd>* extra = nullptr);
    // A round trip on our queue: every event the compositor sent before it
    // has been handled. False where the connection fails, no answer comes
    // within limit, or cancel (where given) is cancelled first.
    bool sync(std::chrono::milliseconds limit, const Selection::CancelToken* cancel = nullptr);

private:
    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_display* wrapper_ = nullptr;  // the display, its new objects on our queue
    wl_seat* seat_ = nullptr;        // the toolkit's seat
    wl_data_device_manager* manager_ = nullptr;
    wl_seat* ownSeat_ = nullptr;
    bool keyboard_ = false;
    bool weston_ = false;
};

} // namespace Glyphmill::Wayland
