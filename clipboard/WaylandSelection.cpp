// SPDX-License-Identifier: MIT
#include "clipboard/WaylandSelection.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "clipboard/PipeRead.h"
#include "clipboard/WaylandFocus.h"
#include "clipboard/TextForms.h"
#include "conversions/Utf8.h"

namespace Glyphmill::Wayland {

struct SelectionReader::Offer {
    wl_data_offer* proxy = nullptr;
    std::vector<std::string> types;

    explicit Offer(wl_data_offer* p) : proxy(p) {}
    ~Offer() { wl_data_offer_destroy(proxy); }
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;
};

// What our device and, during a read, our keyboard have been told. Only the
// thread that pumps our queue touches it, and only one thread reads at a time.
struct SelectionReader::Events {
    std::vector<std::unique_ptr<Offer>> fresh;  // introduced, not yet the selection
    std::unique_ptr<Offer> current;             // the selection's offer; null for none
    // During a read: the offers it may still be reading, kept until it ends.
    bool watching = false;
    std::vector<std::unique_ptr<Offer>> retired;
    bool replaced = false;
    // A compositor tells the selection only to the client that has the
    // keyboard, and tells it again whenever the keyboard moves to another of
    // the client's surfaces (a box the window opens): a leave and an enter
    // in one go, then the same owner's offer as a new object. While the
    // keyboard is with another client, the owner may go or change unseen.
    wl_keyboard* keyboard = nullptr;
    bool focused = true;  // where no keyboard of ours can tell, assumed
    bool moved = false;
    bool lost = false;

    std::unique_ptr<Offer> take(wl_data_offer* proxy)
    {
        const auto it = std::find_if(fresh.begin(), fresh.end(), [&](const auto& o) { return o->proxy == proxy; });
        if (it == fresh.end())
            return nullptr;
        std::unique_ptr<Offer> offer = std::move(*it);
        fresh.erase(it);
        return offer;
    }
};

namespace {

using Events = SelectionReader::Events;
using Offer = SelectionReader::Offer;

void OnOfferType(void* data, wl_data_offer*, const char* type) { static_cast<Offer*>(data)->types.emplace_back(type); }
void OnSourceActions(void*, wl_data_offer*, uint32_t) {}
void OnAction(void*, wl_data_offer*, uint32_t) {}

const wl_data_offer_listener OfferListener = {OnOfferType, OnSourceActions, OnAction};

void OnDataOffer(void* data, wl_data_device*, wl_data_offer* proxy)
{
    auto offer = std::make_unique<Offer>(proxy);
    wl_data_offer_add_listener(proxy, &OfferListener, offer.get());
    static_cast<Events*>(data)->fresh.push_back(std::move(offer));
}

// A drag over one of our surfaces: its offer is the toolkit's business.
void OnEnter(void* data, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer* proxy)
{
    static_cast<Events*>(data)->take(proxy);
}
void OnLeave(void*, wl_data_device*) {}
void OnMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void OnDrop(void*, wl_data_device*) {}

void OnSelection(void* data, wl_data_device*, wl_data_offer* proxy)
{
    auto* events = static_cast<Events*>(data);
    std::unique_ptr<Offer> offer = proxy != nullptr ? events->take(proxy) : nullptr;
    if (events->watching) {
        if (events->moved && !events->lost)
            events->moved = false;
        else
            events->replaced = true;
        if (events->current)
            events->retired.push_back(std::move(events->current));
    }
    events->current = std::move(offer);
}

const wl_data_device_listener DeviceListener = {OnDataOffer, OnEnter, OnLeave, OnMotion, OnDrop, OnSelection};

void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array*)
{
    auto* events = static_cast<Events*>(data);
    events->moved = !events->focused;
    events->focused = true;
}
void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) { static_cast<Events*>(data)->focused = false; }
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener KeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                               OnKey,    OnModifiers,     OnRepeatInfo};

// Why a wait on the compositor ended without its answer: the caller gave
// up, or the compositor is not there.
ReadFailure Unanswered(const ReadOptions& options)
{
    return options.cancel != nullptr && options.cancel->cancelled() ? ReadFailure::Cancelled : ReadFailure::NoDisplay;
}

} // namespace

SelectionReader::SelectionReader(wl_display* display, wl_seat* seat)
    : SelectionReader(display, seat, Connection::Shared)
{
}

SelectionReader::SelectionReader(wl_display* display, wl_seat* seat, Connection connection)
    : queue_(display, seat), connection_(connection), events_(std::make_unique<Events>())
{
    // Under weston a read goes through a connection of its own: a device
    // here would only gather offers that no read ever takes.
    if (!queue_.ready() || (queue_.weston() && connection_ == Connection::Shared))
        return;
    device_ = wl_data_device_manager_get_data_device(queue_.manager(), queue_.seat());
    wl_data_device_add_listener(device_, &DeviceListener, events_.get());
    wl_display_flush(display);
}

SelectionReader::~SelectionReader()
{
    // Offers told since the last read wait on our queue as objects without
    // a handler yet: handled now, they go with the rest.
    if (queue_.ready())
        wl_display_dispatch_queue_pending(queue_.display(), queue_.queue());
    events_->fresh.clear();
    events_->current.reset();
    if (device_ != nullptr)
        wl_data_device_destroy(device_);
}

bool SelectionReader::replaced() const
{
    // A leave with no enter after it in what has come so far: the keyboard
    // is with another client.
    if (!events_->focused)
        events_->lost = true;
    return events_->replaced;
}

ReadResult SelectionReader::read(const ReadOptions& options)
{
    const std::lock_guard<std::mutex> lock(reading_);
    if (!ready())
        return FailedRead(ReadFailure::NoDisplay);
    if (queue_.weston() && connection_ == Connection::Shared)
        return readFocused(options);
    return readHere(options);
}

// Weston makes a new offer of the selection for each data device of the
// client that has the keyboard, and honours only the last one it made: the
// one for the client's first device, which is the toolkit's. Ours, made
// later, are refused (the pipe closes at once, empty, which would pass for
// an empty text). So the read goes through a connection of our own whose
// only device is ours, and which gets the keyboard for the read through a
// window of one pixel, as wl-paste does without data control; the focus
// returns to the window when it goes.
ReadResult SelectionReader::readFocused(const ReadOptions& options)
{
    wl_display* own = wl_display_connect(nullptr);
    if (own == nullptr)
        return FailedRead(ReadFailure::NoDisplay);
    ReadResult result;
    {
        SelectionReader reader(own, nullptr, Connection::Own);
        FocusWindow window(reader.queue_);
        if (!reader.ready())
            result = FailedRead(ReadFailure::NoDisplay);
        else if (!window.waitForFocus(options.silence, options.cancel))
            result = FailedRead(Unanswered(options));
        else
            result = reader.readHere(options);
    }
    wl_display_disconnect(own);
    return result;
}

ReadResult SelectionReader::readHere(const ReadOptions& options)
{
    // Everything the compositor has said about the selection until now.
    if (!queue_.sync(options.silence, options.cancel))
        return FailedRead(Unanswered(options));
    if (!events_->current)
        return {};
    const std::vector<std::string> forms = Selection::TextFormsInOrder(events_->current->types);
    if (forms.empty())
        return {};

    events_->watching = true;
    events_->replaced = events_->moved = events_->lost = false;
    events_->focused = true;
    if (wl_seat* seat = queue_.ownSeat()) {
        events_->focused = false;
        events_->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(events_->keyboard, &KeyboardListener, events_.get());
        // The keyboard's first enter, where we have it, comes now.
        queue_.sync(options.silence, options.cancel);
        events_->moved = false;
    }

    ReadResult result;
    std::string invalid;  // the first UTF-8 form's bytes, where they were not valid UTF-8
    std::string invalidForm;
    for (const std::string& form : forms) {
        if (replaced() || !events_->current) {
            result = FailedRead(ReadFailure::OwnerGone, form);
            break;
        }
        std::string bytes;
        result = readForm(*events_->current, form, options, bytes);
        if (result.status == ReadStatus::Failed)
            break;
        if (!Selection::ToUtf8(form, std::move(bytes), result.utf8)) {
            result = FailedRead(ReadFailure::Undecodable, form);
            continue;
        }
        if (Selection::IsUtf8Form(form) && !Str::Utf8::IsValid(result.utf8)) {
            if (invalidForm.empty()) {
                invalidForm = form;
                invalid = std::move(result.utf8);
            }
            result = FailedRead(ReadFailure::Undecodable, form);
            continue;
        }
        break;
    }
    if (result.failure == ReadFailure::Undecodable && !invalidForm.empty()) {
        result = {};
        result.status = ReadStatus::Text;
        result.format = invalidForm;
        result.replaced = Selection::ReplaceInvalidUtf8(invalid);
        result.utf8 = std::move(invalid);
    }

    if (result.status == ReadStatus::Text)
        Selection::DropTerminator(result.utf8);
    events_->watching = false;
    events_->retired.clear();
    if (events_->keyboard != nullptr) {
        wl_keyboard_release(events_->keyboard);
        events_->keyboard = nullptr;
    }
    return result;
}

ReadResult SelectionReader::readForm(Offer& offer, const std::string& form, const ReadOptions& options,
                                     std::string& bytes)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return FailedRead(ReadFailure::Refused, form);
    wl_data_offer_receive(offer.proxy, form.c_str(), fds[1]);
    wl_display_flush(queue_.display());
    // The compositor holds its own copy of our write end now: ours would
    // keep the pipe open after the owner closes it.
    close(fds[1]);

    Selection::PipeWatch watch;
    watch.fd = wl_display_get_fd(queue_.display());
    watch.check = [this] {
        if (!queue_.pump(std::chrono::milliseconds{0}))
            return ReadFailure::NoDisplay;
        return replaced() ? ReadFailure::OwnerGone : ReadFailure::None;
    };
    ReadFailure failure = Selection::ReadPipe(fds[0], bytes, options, watch);
    close(fds[0]);
    // The protocol has no end-of-data mark but the close of the pipe, and an
    // owner that dies closes it as well as one that has finished: at a chunk
    // border the two look alike to us. What a client can see is the
    // compositor taking the selection from a dead owner (or giving it to a
    // new one): a round trip after the end of the data lets that news, if
    // the compositor has it, arrive before we take the text as whole.
    // Where the keyboard went to another client during the transfer, the
    // compositor told us nothing after: the owner could have gone unseen.
    if (failure == ReadFailure::None) {
        if (!queue_.sync(options.silence, options.cancel))
            failure = Unanswered(options);
        else if (replaced() || events_->lost)
            failure = ReadFailure::OwnerGone;
    }
    if (failure != ReadFailure::None)
        return FailedRead(failure, form);
    ReadResult result;
    result.status = ReadStatus::Text;
    result.format = form;
    return result;
}

ReadResult ReadClipboardText(wl_display* display, wl_seat* seat, const ReadOptions& options)
{
    SelectionReader reader(display, seat);
    return reader.read(options);
}

} // namespace Glyphmill::Wayland
