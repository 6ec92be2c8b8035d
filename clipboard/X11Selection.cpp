// SPDX-License-Identifier: MIT
#include "clipboard/X11Selection.h"
#include "clipboard/TextForms.h"
#include "conversions/TextRoom.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Glyphmill::X11 {
namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

class Connection {
public:
    explicit Connection(const std::string& displayName)
        : c_(xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screen_))
    {
    }
    ~Connection()
    {
        if (window_ != XCB_NONE)
            xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return xcb_connection_has_error(c_) == 0; }
    xcb_connection_t* get() const { return c_; }

    // A window of our own that receives the transfer's properties.
    xcb_window_t window()
    {
        if (window_ == XCB_NONE) {
            const xcb_setup_t* setup = xcb_get_setup(c_);
            xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
            for (int i = 0; i < screen_ && it.rem > 1; ++i)
                xcb_screen_next(&it);
            window_ = xcb_generate_id(c_);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, it.data->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        }
        return window_;
    }

    xcb_atom_t atom(std::string_view name)
    {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.data()), nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    std::string atomName(xcb_atom_t atom)
    {
        const XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
        if (!reply)
            return {};
        return std::string(xcb_get_atom_name_name(reply.get()), std::size_t(xcb_get_atom_name_name_length(reply.get())));
    }

    xcb_window_t owner(xcb_atom_t selection)
    {
        const XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
        return reply ? reply->owner : XCB_NONE;
    }

private:
    int screen_ = 0;
    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_NONE;
};

// One read of the selection: the waits, with the silence limit measured from
// the owner's last sign of life, and the owner watched while we wait.
class Transfer {
public:
    Transfer(Connection& c, const ReadOptions& options, xcb_atom_t selection, xcb_window_t owner)
        : c_(c), options_(options), selection_(selection), owner_(owner), property_(c.atom("GLYPHMILL_SELECTION")),
          incr_(c.atom("INCR")), started_(Clock::now()), lastSign_(started_)
    {
    }

    ReadFailure failure() const { return failure_; }

    // Asks the owner to convert the selection to target and waits for its
    // answer. The property's type and bytes on success.
    bool convert(xcb_atom_t target, xcb_atom_t& type, std::string& bytes)
    {
        xcb_delete_property(c_.get(), c_.window(), property_);
        xcb_convert_selection(c_.get(), c_.window(), selection_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c_.get());
        for (;;) {
            std::unique_ptr<xcb_generic_event_t, FreeDeleter<xcb_generic_event_t>> event(next());
            if (!event)
                return false;
            if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != c_.window() || notify->selection != selection_)
                continue;
            if (notify->property == XCB_NONE) {
                failure_ = ReadFailure::Refused;
                return false;
            }
            bytes.clear();
            if (!readProperty(type, bytes))
                return false;
            // An empty text is a property of length zero; an answer that
            // names a property it never wrote gave no text.
            if (type == XCB_NONE) {
                failure_ = ReadFailure::Refused;
                return false;
            }
            return type != incr_ || readIncrementally(bytes);
        }
    }

private:
    // The next event for our window, or null once the owner has been silent
    // for too long or has gone away.
    xcb_generic_event_t* next()
    {
        constexpr int tick = 100; // ms between looks at the owner
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_.get())) {
                lastSign_ = Clock::now();
                return event;
            }
            if (xcb_connection_has_error(c_.get())) {
                failure_ = ReadFailure::NoDisplay;
                return nullptr;
            }
            const auto now = Clock::now();
            if (!announced_ && now - started_ >= options_.glance) {
                announced_ = true;
                if (options_.waiting)
                    options_.waiting();
            }
            if (now - lastSign_ >= options_.silence) {
                failure_ = ReadFailure::NoAnswer;
                return nullptr;
            }
            if (c_.owner(selection_) != owner_) {
                // A new owner, or none: the text we were given is not coming.
                failure_ = ReadFailure::OwnerGone;
                return nullptr;
            }
            // The look at the owner reads whatever came before its reply into
            // the connection's queue, where poll() no longer sees it.
            if (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_.get())) {
                lastSign_ = Clock::now();
                return event;
            }
            pollfd fd{xcb_get_file_descriptor(c_.get()), POLLIN, 0};
            poll(&fd, 1, tick);
        }
    }

    // Reads and deletes our property whole, in pieces the server allows,
    // appending its value to bytes.
    bool readProperty(xcb_atom_t& type, std::string& bytes)
    {
        constexpr uint32_t piece = 1u << 22; // 32-bit units: 16 MiB a request
        uint32_t offset = 0;
        for (;;) {
            const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c_.get(), xcb_get_property(c_.get(), 0, c_.window(), property_, XCB_GET_PROPERTY_TYPE_ANY, offset, piece),
                nullptr));
            if (!reply) {
                failure_ = ReadFailure::OwnerGone;
                return false;
            }
            type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            // The first reply tells the size of the whole value, which the
            // server holds: room for it is made at once. Room for the pieces
            // of an incremental transfer of no known size at least doubles,
            // so that each byte is moved a bounded number of times.
            const std::size_t whole = std::size_t(length) + (offset == 0 ? reply->bytes_after : 0);
            if (bytes.size() + whole > options_.maxBytes) {
                failure_ = ReadFailure::TooBig;
                return false;
            }
            if (bytes.capacity() - bytes.size() < whole) {
                std::string room = RoomForText(std::max(bytes.size() + whole, 2 * bytes.capacity()));
                room.append(bytes);
                bytes.swap(room);
            }
            bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(length));
            if (reply->bytes_after == 0 || length == 0)
                break;
            offset += uint32_t(length) / 4;
        }
        xcb_delete_property(c_.get(), c_.window(), property_);
        xcb_flush(c_.get());
        lastSign_ = Clock::now();
        return true;
    }

    // After an INCR answer, deleting the property (done) asks for the first
    // piece; each new value is the next piece, and an empty one ends it.
    // The pieces are appended where they end up. The size in the INCR header
    // is only a lower bound, and may be false: room is made for it up to
    // MostRoomAhead, memory that the system only gives as it is written.
    bool readIncrementally(std::string& bytes)
    {
        constexpr std::size_t MostRoomAhead = std::size_t{256} << 20;
        std::uint32_t claimed = 0;
        if (bytes.size() >= sizeof claimed)
            std::memcpy(&claimed, bytes.data(), sizeof claimed);
        bytes = RoomForText(std::min({std::size_t{claimed}, options_.maxBytes, MostRoomAhead}));
        for (;;) {
            std::unique_ptr<xcb_generic_event_t, FreeDeleter<xcb_generic_event_t>> event(next());
            if (!event)
                return false;
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->window != c_.window() || notify->atom != property_ || notify->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            xcb_atom_t type = XCB_NONE;
            const std::size_t before = bytes.size();
            if (!readProperty(type, bytes))
                return false;
            if (bytes.size() == before)
                return true;
        }
    }

    Connection& c_;
    const ReadOptions& options_;
    xcb_atom_t selection_;
    xcb_window_t owner_;
    xcb_atom_t property_;
    xcb_atom_t incr_;
    Clock::time_point started_;
    Clock::time_point lastSign_;
    bool announced_ = false;
    ReadFailure failure_ = ReadFailure::None;
};

ReadResult Failure(ReadFailure why)
{
    ReadResult r;
    r.status = ReadStatus::Failed;
    r.failure = why;
    return r;
}

// The targets that the selection's owner lists, or the failure that kept
// them from coming: an owner that refuses to list them may still give text.
ReadFailure OfferedTargets(Connection& c, Transfer& transfer, std::vector<std::string>& offered)
{
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    if (transfer.convert(c.atom("TARGETS"), type, bytes)) {
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t atom = 0;
            std::memcpy(&atom, bytes.data() + i, 4);
            offered.push_back(c.atomName(atom));
        }
        return ReadFailure::None;
    }
    return transfer.failure();
}

} // namespace

ReadResult ReadClipboardText(const std::string& displayName, const ReadOptions& options)
{
    return ReadSelectionText(displayName, "CLIPBOARD", options);
}

ReadResult ReadSelectionText(const std::string& displayName, const std::string& selectionName,
                             const ReadOptions& options)
{
    Connection c(displayName);
    if (!c.open())
        return Failure(ReadFailure::NoDisplay);
    const xcb_atom_t selection = c.atom(selectionName);
    const xcb_window_t owner = c.owner(selection);
    if (owner == XCB_NONE)
        return {};

    Transfer transfer(c, options, selection, owner);
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    std::vector<std::string> offered;
    if (const ReadFailure listed = OfferedTargets(c, transfer, offered); listed == ReadFailure::Refused)
        offered = {"UTF8_STRING", "STRING"};
    else if (listed != ReadFailure::None)
        return Failure(listed);

    const std::optional<std::string> target = Selection::ChooseTextForm(offered);
    if (!target)
        return {};
    Transfer read(c, options, selection, owner);
    if (!read.convert(c.atom(*target), type, bytes))
        return Failure(read.failure());

    ReadResult result;
    result.format = type == XCB_NONE ? *target : c.atomName(type);
    if (result.format != *target && !Selection::IsTextForm(result.format))
        result.format = *target;
    if (!Selection::ToUtf8(result.format, std::move(bytes), result.utf8))
        return Failure(ReadFailure::Undecodable);
    result.status = ReadStatus::Text;
    return result;
}

std::optional<std::string> ReadSelectionTarget(const std::string& displayName, const std::string& selectionName,
                                               const std::string& target, const ReadOptions& options)
{
    Connection c(displayName);
    if (!c.open())
        return std::nullopt;
    const xcb_atom_t selection = c.atom(selectionName);
    const xcb_window_t owner = c.owner(selection);
    if (owner == XCB_NONE)
        return std::nullopt;
    Transfer list(c, options, selection, owner);
    std::vector<std::string> offered;
    if (OfferedTargets(c, list, offered) != ReadFailure::None
        || std::find(offered.begin(), offered.end(), target) == offered.end())
        return std::nullopt;
    Transfer read(c, options, selection, owner);
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    if (!read.convert(c.atom(target), type, bytes))
        return std::nullopt;
    return bytes;
}

} // namespace Glyphmill::X11
