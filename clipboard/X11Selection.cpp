// SPDX-License-Identifier: MIT
#include "clipboard/X11Selection.h"
#include "clipboard/TextForms.h"
#include "conversions/TextRoom.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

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

    // The names of atoms, asked for all at once and then collected: one
    // wait for the server, not one per atom. An atom without a name (one
    // the server does not know) gets an empty name.
    std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        cookies.reserve(atoms.size());
        for (const xcb_atom_t atom : atoms)
            cookies.push_back(xcb_get_atom_name(c_, atom));
        std::vector<std::string> names;
        names.reserve(atoms.size());
        for (const xcb_get_atom_name_cookie_t cookie : cookies) {
            const XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c_, cookie, nullptr));
            names.emplace_back(reply ? std::string(xcb_get_atom_name_name(reply.get()),
                                                   std::size_t(xcb_get_atom_name_name_length(reply.get())))
                                     : std::string());
        }
        return names;
    }

    std::string atomName(xcb_atom_t atom) { return atomNames({atom}).front(); }

    xcb_window_t owner(xcb_atom_t selection)
    {
        const XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
        return reply ? reply->owner : XCB_NONE;
    }

    // Asks the server (XFixes) to tell our window of every change of the
    // selection's owner from now on: a new owner, the same owner taking it
    // anew, its window destroyed or its client gone. False where the server
    // has no XFixes.
    bool watchOwner(xcb_atom_t selection)
    {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (ext == nullptr || !ext->present)
            return false;
        // XFixes answers a client only once it has said which version it speaks.
        const XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 1, 0), nullptr));
        if (!version)
            return false;
        xcb_xfixes_select_selection_input(c_, window(), selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        ownerEvent_ = uint8_t(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        return true;
    }

    // Whether event is XFixes telling that the owner of a watched selection changed.
    bool ownerChanged(const xcb_generic_event_t& event, xcb_atom_t selection) const
    {
        return ownerEvent_ != 0 && (event.response_type & 0x7F) == ownerEvent_
               && reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event).selection == selection;
    }

private:
    int screen_ = 0;
    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_NONE;
    uint8_t ownerEvent_ = 0;
};

using Event = std::unique_ptr<xcb_generic_event_t, FreeDeleter<xcb_generic_event_t>>;

// One read of the selection, from the first request to the last byte: the
// waits, with the silence limit measured from the last progress of the
// transfer (an answer, a new piece) and not from any event, so that an
// owner that only sends events never holds the read up; the owner watched
// while we wait; the caller's cancel and limit on the whole read.
class Reader {
public:
    Reader(Connection& c, const ReadOptions& options, xcb_atom_t selection)
        : c_(c), options_(options), selection_(selection), property_(c.atom("GLYPHMILL_SELECTION")),
          incr_(c.atom("INCR")), started_(Clock::now()), lastProgress_(started_)
    {
        // The watch comes first: a change of owner after it is told to us,
        // and the owner asked for next is the one that the text comes from.
        watched_ = c.watchOwner(selection);
        const xcb_get_selection_owner_cookie_t asked = xcb_get_selection_owner(c.get(), selection);
        watchFrom_ = asked.sequence;
        const XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c.get(), asked, nullptr));
        owner_ = reply ? reply->owner : XCB_NONE;
    }

    xcb_window_t owner() const { return owner_; }
    ReadFailure failure() const { return failure_; }
    void fail(ReadFailure why) { failure_ = why; }

    // Asks the owner to convert the selection to target and waits for its
    // answer, at most maxBytes of it (TooBig past them). The property's type
    // and bytes on success. Where report is set, the caller's progress is
    // told of the bytes as they come.
    bool convert(xcb_atom_t target, xcb_atom_t& type, std::string& bytes, std::size_t maxBytes, bool report)
    {
        maxBytes_ = maxBytes;
        report_ = report;
        // A new request: the owner's time to answer starts now.
        lastProgress_ = Clock::now();
        xcb_delete_property(c_.get(), c_.window(), property_);
        xcb_convert_selection(c_.get(), c_.window(), selection_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c_.get());
        for (;;) {
            const Event event(next());
            if (!event)
                return false;
            if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            // Only the answer to this request counts; any other is no progress.
            if (notify->requestor != c_.window() || notify->selection != selection_ || notify->target != target)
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
    // The next event, or null once the read is to end: the owner silent
    // for too long, gone or replaced, the read cancelled or out of time.
    xcb_generic_event_t* next()
    {
        constexpr auto tick = std::chrono::milliseconds(100); // between looks at the owner without XFixes
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_.get()); event != nullptr) {
                if (!isOwnerChange(*event))
                    return event;
                std::free(event);
                // A new owner, or none: the text we were given is not coming,
                // and what came of it is not the whole of any one text.
                failure_ = ReadFailure::OwnerGone;
                return nullptr;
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
            if (options_.cancel != nullptr && options_.cancel->cancelled()) {
                failure_ = ReadFailure::Cancelled;
                return nullptr;
            }
            if (options_.whole.count() > 0 && now - started_ >= options_.whole) {
                failure_ = ReadFailure::TimedOut;
                return nullptr;
            }
            if (now - lastProgress_ >= options_.silence) {
                failure_ = ReadFailure::NoAnswer;
                return nullptr;
            }
            if (!watched_) {
                if (c_.owner(selection_) != owner_) {
                    failure_ = ReadFailure::OwnerGone;
                    return nullptr;
                }
                // The look at the owner reads whatever came before its reply
                // into the connection's queue, where poll() no longer sees it.
                if (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_.get()))
                    return event;
            }
            // Wake for the server, the caller's cancel, or the nearest limit.
            auto wait = options_.silence - (now - lastProgress_);
            if (options_.whole.count() > 0)
                wait = std::min(wait, options_.whole - (now - started_));
            if (!announced_)
                wait = std::min(wait, options_.glance - (now - started_));
            if (!watched_)
                wait = std::min<Clock::duration>(wait, tick);
            const int ms = int(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
            std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(c_.get()), POLLIN, 0},
                                       {options_.cancel != nullptr ? options_.cancel->fd() : -1, POLLIN, 0}}};
            poll(fds.data(), fds.size(), std::max(ms, 1));
        }
    }

    bool isOwnerChange(const xcb_generic_event_t& event) const
    {
        // Changes the server made before it told us the owner are already
        // in owner_; the difference of sequence numbers survives their wrap.
        return c_.ownerChanged(event, selection_) && int32_t(event.full_sequence - watchFrom_) >= 0;
    }

    // Reads and deletes our property whole, in pieces the server allows,
    // appending its value to bytes. Each piece is progress.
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
            if (bytes.size() + whole > maxBytes_) {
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
        lastProgress_ = Clock::now();
        // An INCR header's bytes are no part of the text.
        if (report_ && options_.progress && type != incr_)
            options_.progress(bytes.size());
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
        bytes = RoomForText(std::min({std::size_t{claimed}, maxBytes_, MostRoomAhead}));
        for (;;) {
            const Event event(next());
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
                return endsWithSameOwner();
        }
    }

    // The last, empty piece has come: a change of owner that the server made
    // before it, and whose news is still on its way, still makes the text
    // no one's whole text. One round trip brings every such event in.
    bool endsWithSameOwner()
    {
        if (!watched_)
            return true;
        const XcbReply<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(c_.get(), xcb_get_input_focus(c_.get()), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_.get())) {
            const bool changed = isOwnerChange(*event);
            std::free(event);
            if (changed) {
                failure_ = ReadFailure::OwnerGone;
                return false;
            }
        }
        return true;
    }

    Connection& c_;
    const ReadOptions& options_;
    xcb_atom_t selection_;
    xcb_window_t owner_ = XCB_NONE;
    xcb_atom_t property_;
    xcb_atom_t incr_;
    Clock::time_point started_;
    Clock::time_point lastProgress_;
    std::size_t maxBytes_ = 0;
    bool report_ = false;
    bool watched_ = false;
    uint32_t watchFrom_ = 0;
    bool announced_ = false;
    ReadFailure failure_ = ReadFailure::None;
};

// The most targets an owner's list is read with. Real owners list a few
// dozen; a longer list is no list of forms but a way to hold the reader up.
constexpr std::size_t MostTargets = 4096;

// The targets that the selection's owner lists, or the failure that kept
// them from coming: an owner that refuses to list them may still give text.
// A list longer than MostTargets is refused as a whole, with detail saying so.
ReadFailure OfferedTargets(Connection& c, Reader& reader, std::vector<std::string>& offered, std::string& detail)
{
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    if (!reader.convert(c.atom("TARGETS"), type, bytes, MostTargets * 4, false)) {
        if (reader.failure() != ReadFailure::TooBig)
            return reader.failure();
        detail = "the owner lists more than " + std::to_string(MostTargets) + " targets";
        reader.fail(ReadFailure::Refused);
        return ReadFailure::Refused;
    }
    std::vector<xcb_atom_t> atoms(bytes.size() / 4);
    std::memcpy(atoms.data(), bytes.data(), atoms.size() * 4);
    offered = c.atomNames(atoms);
    return ReadFailure::None;
}

// Reads the text in form target: the result, or the reader's failure.
ReadResult ReadForm(Connection& c, Reader& reader, const std::string& target, const ReadOptions& options)
{
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    if (!reader.convert(c.atom(target), type, bytes, options.maxBytes, true))
        return FailedRead(reader.failure());
    ReadResult result;
    result.format = type == XCB_NONE ? target : c.atomName(type);
    if (result.format != target && !Selection::IsTextForm(result.format))
        result.format = target;
    if (!Selection::ToUtf8(result.format, std::move(bytes), result.utf8))
        return FailedRead(ReadFailure::Undecodable);
    Selection::DropTerminator(result.utf8);
    result.status = ReadStatus::Text;
    return result;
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
        return FailedRead(ReadFailure::NoDisplay);
    Reader reader(c, options, c.atom(selectionName));
    if (reader.owner() == XCB_NONE)
        return {};

    std::vector<std::string> offered;
    std::string detail;
    if (const ReadFailure listed = OfferedTargets(c, reader, offered, detail); !detail.empty())
        return FailedRead(listed, {}, std::move(detail));
    else if (listed == ReadFailure::Refused)
        offered = {"UTF8_STRING", "STRING"};
    else if (listed != ReadFailure::None)
        return FailedRead(listed);

    // The best form first. A form whose bytes cannot be read, or a UTF-8
    // form whose bytes are not all UTF-8, gives way to the next one the
    // owner offers; where none is better, the best UTF-8 one is taken as it
    // came, its bad bytes counted, so that the caller knows the text is not
    // quite the owner's.
    const std::vector<std::string> forms = Selection::TextFormsInOrder(offered);
    if (forms.empty())
        return {};
    std::optional<ReadResult> flawed;
    ReadResult last;
    for (const std::string& form : forms) {
        ReadResult result = ReadForm(c, reader, form, options);
        if (result.status == ReadStatus::Text) {
            const std::size_t invalid = Selection::InvalidUtf8Bytes(result.utf8);
            if (invalid == 0)
                return result;
            result.replaced = invalid;
            if (!flawed)
                flawed = std::move(result);
            continue;
        }
        // A form refused or unreadable may still leave another, and so may
        // one never answered where a flawed text is already here; a new
        // owner, a cancel or a limit ends the read.
        if (result.failure == ReadFailure::NoAnswer && flawed)
            break;
        if (result.failure != ReadFailure::Refused && result.failure != ReadFailure::Undecodable)
            return result;
        last = std::move(result);
    }
    return flawed ? std::move(*flawed) : last;
}

std::optional<std::string> ReadSelectionTarget(const std::string& displayName, const std::string& selectionName,
                                               const std::string& target, const ReadOptions& options)
{
    Connection c(displayName);
    if (!c.open())
        return std::nullopt;
    Reader reader(c, options, c.atom(selectionName));
    if (reader.owner() == XCB_NONE)
        return std::nullopt;
    std::vector<std::string> offered;
    std::string detail;
    if (OfferedTargets(c, reader, offered, detail) != ReadFailure::None
        || std::find(offered.begin(), offered.end(), target) == offered.end())
        return std::nullopt;
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
    if (!reader.convert(c.atom(target), type, bytes, options.maxBytes, false))
        return std::nullopt;
    return bytes;
}

} // namespace Glyphmill::X11
