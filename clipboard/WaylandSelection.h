// SPDX-License-Identifier: MIT
// Reading the Wayland clipboard's text through a data device of our own on
// a private event queue, without the toolkit's fixed limit on each wait: a
// big or slow transfer may take as long as its owner keeps sending, and only
// a silence longer than the limit, the owner going away or being replaced,
// or the caller giving up ends it as a failure. Callable from a worker
// thread while the toolkit's threads keep using the same connection.
// wayland-client only; no Qt.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clipboard/Read.h"
#include "clipboard/WaylandQueue.h"

struct wl_data_device;
struct wl_data_offer;
struct wl_display;
struct wl_keyboard;
struct wl_seat;

namespace Glyphmill::Wayland {

using Selection::ReadFailure;
using Selection::ReadOptions;
using Selection::ReadResult;
using Selection::ReadStatus;

// A data device of our own for the seat, kept for the life of the program
// (under weston, which honours only a client's first device, one for each
// read, on a connection of its own).
//
// A compositor tells a client the selection when the client gets the
// keyboard and whenever the selection changes while it has it; what it
// tells a data device made later varies. Weston 10 sends nothing to a new
// device (it only lists it), so a device made for one read would not know
// the selection until the focus next changes; wlroots (sway 1.7) sends the
// selection to a new device of a focused client. Mutter 43 and kwin 5.27
// were not tried here, but every compositor tells the selection on focus:
// a device made at start-up, before the window first gets the keyboard,
// learns it everywhere, its events waiting on our queue until a read
// handles them.
//
// An owner that closes its pipe at once, with nothing written, has given an
// empty text: the protocol has no way to refuse, so the empty text is taken
// as its answer unless the owner is gone by the end of the read.
class SelectionReader {
public:
    SelectionReader(wl_display* display, wl_seat* seat);
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // Whether the compositor has a clipboard for us to read.
    bool ready() const { return queue_.ready(); }
    // The device whose selection events it watches, on the toolkit's
    // connection; null where it reads through a connection of its own.
    wl_data_device* device() const { return device_; }

    // Reads the clipboard's text in the best text form its owner offers
    // (Selection::TextFormsInOrder), the next form where a UTF-8 form's
    // bytes are not valid UTF-8. One read at a time; any thread.
    ReadResult read(const ReadOptions& options);

    struct Offer;
    struct Events;

private:
    enum class Connection { Shared, Own };
    SelectionReader(wl_display* display, wl_seat* seat, Connection connection);
    ReadResult readFocused(const ReadOptions& options);
    ReadResult readHere(const ReadOptions& options);
    ReadResult readForm(Offer& offer, const std::string& form, const ReadOptions& options, std::string& bytes);
    // A new owner, or none, since the watch began.
    bool replaced() const;

    std::mutex reading_;
    PrivateQueue queue_;
    Connection connection_;
    wl_data_device* device_ = nullptr;
    std::unique_ptr<Events> events_;
};

// Reads the clipboard's text once through a reader of its own. Where the
// compositor tells a new device nothing until the focus next moves, it finds
// no text: a program that reads more than once keeps a SelectionReader from
// its start.
ReadResult ReadClipboardText(wl_display* display, wl_seat* seat, const ReadOptions& options = {});

} // namespace Glyphmill::Wayland
