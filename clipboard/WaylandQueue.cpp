// SPDX-License-Identifier: MIT
#include "clipboard/WaylandQueue.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Glyphmill::Wayland {
namespace {

// wl_data_device_manager version 3 brings the data source's cancelled
// event on a replaced selection as well as the offer's actions.
constexpr uint32_t ManagerVersion = 3;

// wl_keyboard.release comes with wl_seat version 3.
constexpr uint32_t SeatVersion = 3;

struct Globals {
    wl_data_device_manager* manager = nullptr;
    wl_seat* seat = nullptr;
    int seats = 0;
    bool* keyboard = nullptr;
    bool weston = false;
};

// Capabilities may change later (a keyboard unplugged): the flag follows.
void OnCapabilities(void* data, wl_seat*, uint32_t capabilities)
{
    *static_cast<bool*>(data) = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener SeatListener = {OnCapabilities, OnSeatName};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strncmp(interface, "weston_", 7) == 0)
        globals->weston = true;
    if (globals->manager == nullptr && std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
        globals->manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, std::min(version, ManagerVersion)));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && ++globals->seats == 1
               && version >= SeatVersion) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, SeatVersion));
        wl_seat_add_listener(globals->seat, &SeatListener, globals->keyboard);
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void OnDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }

const wl_callback_listener SyncListener = {OnDone};

} // namespace

PrivateQueue::PrivateQueue(wl_display* display, wl_seat* seat)
    : display_(display)
{
    if (display_ == nullptr)
        return;
    queue_ = wl_display_create_queue(display_);
    seat_ = seat;
    wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (queue_ == nullptr || wrapper_ == nullptr)
        return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);

    wl_registry* registry = wl_display_get_registry(wrapper_);
    Globals globals;
    globals.keyboard = &keyboard_;
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    // Two round trips: the globals, then the seat's capabilities.
    constexpr std::chrono::seconds answer{10};
    const bool answered = sync(answer) && sync(answer);
    wl_registry_destroy(registry);
    ownSeat_ = globals.seat;
    if (seat_ == nullptr)
        seat_ = ownSeat_;
    if (globals.seats != 1)
        keyboard_ = false;
    weston_ = globals.weston;
    manager_ = globals.manager;
    if ((!answered || seat_ == nullptr) && manager_ != nullptr) {
        wl_data_device_manager_destroy(manager_);
        manager_ = nullptr;
    }
}

PrivateQueue::~PrivateQueue()
{
    if (manager_ != nullptr)
        wl_data_device_manager_destroy(manager_);
    if (ownSeat_ != nullptr)
        wl_seat_destroy(ownSeat_);
    if (wrapper_ != nullptr)
        wl_proxy_wrapper_destroy(wrapper_);
    if (queue_ != nullptr)
        wl_event_queue_destroy(queue_);
}

bool PrivateQueue::pump(std::chrono::milliseconds timeout, std::vector<pollfd>* extra)
{
    // Events already read (by this or another thread) are handled first;
    // then there is nothing to wait for.
    while (wl_display_prepare_read_queue(display_, queue_) != 0) {
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0)
            return false;
        timeout = std::chrono::milliseconds{0};
    }
    // A full socket is no failure: the rest goes out with the next flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return false;
    }
    std::vector<pollfd> fds{{wl_display_get_fd(display_), POLLIN, 0}};
    if (extra != nullptr)
        fds.insert(fds.end(), extra->begin(), extra->end());
    const int n = poll(fds.data(), nfds_t(fds.size()), int(timeout.count()));
    if (extra != nullptr)
        for (std::size_t i = 0; i < extra->size(); ++i)
            (*extra)[i].revents = n > 0 ? fds[i + 1].revents : 0;
    if (n > 0 && fds[0].revents != 0) {
        if (wl_display_read_events(display_) < 0)
            return false;
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_queue_pending(display_, queue_) >= 0;
}

bool PrivateQueue::sync(std::chrono::milliseconds limit, const Selection::CancelToken* cancel)
{
    using Clock = std::chrono::steady_clock;
    bool done = false;
    wl_callback* callback = wl_display_sync(wrapper_);
    if (callback == nullptr)
        return false;
    wl_callback_add_listener(callback, &SyncListener, &done);
    const Clock::time_point deadline = Clock::now() + limit;
    // A glance at a time, so that a cancel is seen at once.
    constexpr std::chrono::milliseconds glance{100};
    while (!done && (cancel == nullptr || !cancel->cancelled())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !pump(std::min(left, glance)))
            break;
    }
    wl_callback_destroy(callback);
    return done;
}

} // namespace Glyphmill::Wayland
