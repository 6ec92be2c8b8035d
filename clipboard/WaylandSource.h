// SPDX-License-Identifier: MIT
// Our own text on the Wayland clipboard, served from a thread of its own:
// each paste gets its bytes written without blocking, so a reader that is
// slow or stalls never holds up the window, and one that stays silent (does
// not drain its pipe) longer than a limit is dropped. wayland-client only;
// no Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clipboard/WaylandQueue.h"

struct wl_data_device;
struct wl_display;
struct wl_seat;

namespace Glyphmill::Wayland {

class SelectionSource {
public:
    // How long a paste may take nothing from its pipe before it is dropped.
    static constexpr std::chrono::seconds DrainLimit{10};

    // Sets the selection through device where one is given (the reader's:
    // a compositor may tell the selection to one device of a client only,
    // the one made last), else through a device of its own.
    SelectionSource(wl_display* display, wl_seat* seat, wl_data_device* device = nullptr);
    // Ends every paste still in flight.
    ~SelectionSource();
    SelectionSource(const SelectionSource&) = delete;
    SelectionSource& operator=(const SelectionSource&) = delete;

    bool ready() const { return device_ != nullptr; }

    // Makes text, offered as each of types, the clipboard's, with the serial
    // of the input event that asked for it (a compositor ignores a request
    // older than the current selection). The bytes stay alive while any
    // paste of them is in flight.
    void offer(std::shared_ptr<const std::string> text, std::vector<std::string> types, std::uint32_t serial);
    // Gives the clipboard up, empty (where the compositor lets a client
    // empty it; weston keeps the old selection).
    void clear(std::uint32_t serial);

    // Our text while the clipboard is ours; null once another owner has
    // taken it (the compositor has cancelled our offer) or we gave it up.
    std::shared_ptr<const std::string> owned() const;

    struct Paste;
    struct Shared;
    struct Served;

private:
    void run();
    void wake();

    PrivateQueue queue_;
    wl_data_device* device_ = nullptr;
    bool ownDevice_ = false;
    int wake_ = -1;
    std::unique_ptr<Shared> shared_;  // between the callers and the writer thread, under its mutex
    std::unique_ptr<Served> served_;  // the writer thread's own
    std::thread writer_;
};

} // namespace Glyphmill::Wayland
