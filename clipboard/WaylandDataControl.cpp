// SPDX-License-Identifier: MIT
#include "clipboard/WaylandDataControl.h"

#include <wayland-client.h>

#include "ext-data-control-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"

#include "clipboard/PipeRead.h"
#include "clipboard/TextForms.h"
#include "conversions/Utf8.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

namespace Glyphmill::Selection::DataControl {
namespace {

// The two protocols are one protocol under two names: the same requests
// and events in the same order, so one client speaks both through the
// interface tables and the opcodes below.
struct Protocol {
    const wl_interface* manager;
    const wl_interface* device;
    const wl_interface* source;
    const wl_interface* offer;
    std::uint32_t version;      // the newest version this client speaks
    std::uint32_t primarySince; // the version that carries the primary selection
};
constexpr Protocol Ext = {&ext_data_control_manager_v1_interface, &ext_data_control_device_v1_interface,
                          &ext_data_control_source_v1_interface, &ext_data_control_offer_v1_interface, 1, 1};
constexpr Protocol Wlr = {&zwlr_data_control_manager_v1_interface, &zwlr_data_control_device_v1_interface,
                          &zwlr_data_control_source_v1_interface, &zwlr_data_control_offer_v1_interface, 2, 2};

constexpr std::uint32_t CreateDataSource = ZWLR_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE;
constexpr std::uint32_t GetDataDevice = ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE;
constexpr std::uint32_t ManagerDestroy = ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY;
constexpr std::uint32_t SetSelection = ZWLR_DATA_CONTROL_DEVICE_V1_SET_SELECTION;
constexpr std::uint32_t SetPrimarySelection = ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION;
constexpr std::uint32_t DeviceDestroy = ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY;
constexpr std::uint32_t SourceOffer = ZWLR_DATA_CONTROL_SOURCE_V1_OFFER;
constexpr std::uint32_t SourceDestroy = ZWLR_DATA_CONTROL_SOURCE_V1_DESTROY;
constexpr std::uint32_t OfferReceive = ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE;
constexpr std::uint32_t OfferDestroy = ZWLR_DATA_CONTROL_OFFER_V1_DESTROY;
static_assert(CreateDataSource == EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE
              && GetDataDevice == EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE
              && ManagerDestroy == EXT_DATA_CONTROL_MANAGER_V1_DESTROY
              && SetSelection == EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION
              && SetPrimarySelection == EXT_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION
              && DeviceDestroy == EXT_DATA_CONTROL_DEVICE_V1_DESTROY
              && SourceOffer == EXT_DATA_CONTROL_SOURCE_V1_OFFER
              && SourceDestroy == EXT_DATA_CONTROL_SOURCE_V1_DESTROY
              && OfferReceive == EXT_DATA_CONTROL_OFFER_V1_RECEIVE
              && OfferDestroy == EXT_DATA_CONTROL_OFFER_V1_DESTROY);

// The listeners' shapes, the same in both protocols.
struct DeviceListener {
    void (*dataOffer)(void*, wl_proxy*, wl_proxy*);
    void (*selection)(void*, wl_proxy*, wl_proxy*);
    void (*finished)(void*, wl_proxy*);
    void (*primarySelection)(void*, wl_proxy*, wl_proxy*);
};
struct OfferListener {
    void (*offer)(void*, wl_proxy*, const char*);
};
struct SourceListener {
    void (*send)(void*, wl_proxy*, const char*, std::int32_t);
    void (*cancelled)(void*, wl_proxy*);
};

void Destroy(wl_proxy* proxy, std::uint32_t opcode)
{
    if (proxy != nullptr)
        wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

// A connection with the seat's data-control device, and what it has
// learnt of the selections: the offers with their MIME types, and how
// many times each selection has changed.
class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        for (auto& [offer, types] : types_)
            Destroy(offer, OfferDestroy);
        Destroy(device_, DeviceDestroy);
        Destroy(manager_, ManagerDestroy);
        if (seat_ != nullptr)
            wl_proxy_destroy(seat_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        if (display_ != nullptr)
            wl_display_disconnect(display_);
    }

    // Connects and finds a data-control manager and a seat. False where
    // the compositor cannot be reached or offers no data control.
    bool open()
    {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr)
            return false;
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener registryListener = {&Session::global, [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry_, &registryListener, this);
        if (wl_display_roundtrip(display_) < 0 || seatName_ == 0 || (extName_ == 0 && wlrName_ == 0))
            return false;
        protocol_ = extName_ != 0 ? &Ext : &Wlr;
        const std::uint32_t name = extName_ != 0 ? extName_ : wlrName_;
        version_ = std::min(protocol_->version, extName_ != 0 ? extVersion_ : wlrVersion_);
        manager_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, name, protocol_->manager, version_));
        seat_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, seatName_, &wl_seat_interface, 1));
        device_ = wl_proxy_marshal_flags(manager_, GetDataDevice, protocol_->device, version_, 0, nullptr, seat_);
        static const DeviceListener deviceListener = {&Session::dataOffer, &Session::selection, &Session::finished,
                                                      &Session::primarySelection};
        wl_proxy_add_listener(device_, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(&deviceListener)),
                              this);
        // The device tells the current selections at once.
        return wl_display_roundtrip(display_) >= 0;
    }

    bool carries(Which which) const { return which == Which::Clipboard || version_ >= protocol_->primarySince; }

    wl_display* display() const { return display_; }
    const Protocol& protocol() const { return *protocol_; }
    wl_proxy* manager() const { return manager_; }
    wl_proxy* device() const { return device_; }
    std::uint32_t version() const { return version_; }

    wl_proxy* offer(Which which) const { return which == Which::Clipboard ? clipboard_ : primary_; }
    std::vector<std::string> types(wl_proxy* offer) const
    {
        const auto found = types_.find(offer);
        return found != types_.end() ? found->second : std::vector<std::string>();
    }
    // Changes of the selection since the device was made; the device's
    // end counts as one that never ends.
    unsigned changes(Which which) const
    {
        return finished_ ? ~0u : which == Which::Clipboard ? clipboardChanges_ : primaryChanges_;
    }

    // Reads and handles what the compositor has sent, without waiting.
    // False once the connection has failed.
    bool poll()
    {
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0)
                return false;
        wl_display_flush(display_);
        pollfd in{wl_display_get_fd(display_), POLLIN, 0};
        if (::poll(&in, 1, 0) > 0) {
            if (wl_display_read_events(display_) < 0)
                return false;
        } else {
            wl_display_cancel_read(display_);
        }
        return wl_display_dispatch_pending(display_) >= 0;
    }

private:
    static void global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        auto* self = static_cast<Session*>(data);
        if (std::strcmp(interface, Ext.manager->name) == 0) {
            self->extName_ = name;
            self->extVersion_ = version;
        } else if (std::strcmp(interface, Wlr.manager->name) == 0) {
            self->wlrName_ = name;
            self->wlrVersion_ = version;
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seatName_ == 0) {
            self->seatName_ = name;
        }
    }
    static void dataOffer(void* data, wl_proxy*, wl_proxy* offer)
    {
        auto* self = static_cast<Session*>(data);
        self->types_[offer];
        static const OfferListener offerListener = {[](void* data, wl_proxy* offer, const char* type) {
            static_cast<Session*>(data)->types_[offer].emplace_back(type);
        }};
        wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<OfferListener*>(&offerListener)), data);
    }
    void replace(wl_proxy*& held, wl_proxy* offer, unsigned& changes)
    {
        wl_proxy* old = held;
        held = offer;
        ++changes;
        if (old != nullptr && old != clipboard_ && old != primary_) {
            types_.erase(old);
            Destroy(old, OfferDestroy);
        }
    }
    static void selection(void* data, wl_proxy*, wl_proxy* offer)
    {
        auto* self = static_cast<Session*>(data);
        self->replace(self->clipboard_, offer, self->clipboardChanges_);
    }
    static void primarySelection(void* data, wl_proxy*, wl_proxy* offer)
    {
        auto* self = static_cast<Session*>(data);
        self->replace(self->primary_, offer, self->primaryChanges_);
    }
    static void finished(void* data, wl_proxy*) { static_cast<Session*>(data)->finished_ = true; }

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::uint32_t extName_ = 0, extVersion_ = 0, wlrName_ = 0, wlrVersion_ = 0, seatName_ = 0;
    const Protocol* protocol_ = nullptr;
    std::uint32_t version_ = 0;
    wl_proxy* manager_ = nullptr;
    wl_proxy* seat_ = nullptr;
    wl_proxy* device_ = nullptr;
    std::map<wl_proxy*, std::vector<std::string>> types_;
    wl_proxy* clipboard_ = nullptr;
    wl_proxy* primary_ = nullptr;
    unsigned clipboardChanges_ = 0, primaryChanges_ = 0;
    bool finished_ = false;
};

// Reads one form of the offer. The owner closing its end of the pipe is
// all a client is told of the end of the data: an owner that finished and
// one that died half-way (or was killed) look the same on the pipe. What
// the compositor does tell is the selection: when the owner's source goes
// away, because the owner destroyed it, another client took the selection
// or the owner's connection ended, every data-control device gets a new
// selection event. So the selection is watched during the transfer, and
// once more after a round trip at its end, by which the compositor has
// handled whatever it had received before our request, the owner's hang-up
// included where it came first. An owner that dies a moment after closing
// its pipe early, or one that closes the pipe early on purpose and stays,
// cannot be told from one that sent its whole text: that is beyond what
// the protocol lets any client know.
ReadFailure ReadForm(Session& session, Which which, wl_proxy* offer, const std::string& form, unsigned changes,
                     const ReadOptions& options, std::string& bytes, std::string& detail)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        detail = std::strerror(errno);
        return ReadFailure::Refused;
    }
    wl_proxy_marshal_flags(offer, OfferReceive, nullptr, wl_proxy_get_version(offer), 0, form.c_str(), fds[1]);
    wl_display_flush(session.display());
    ::close(fds[1]);
    const auto gone = [&session, which, changes, &detail] {
        if (!session.poll()) {
            detail = "the connection to the compositor failed";
            return ReadFailure::OwnerGone;
        }
        return session.changes(which) != changes ? ReadFailure::OwnerGone : ReadFailure::None;
    };
    const PipeWatch watch{wl_display_get_fd(session.display()), gone};
    ReadFailure failure = ReadPipe(fds[0], bytes, options, watch);
    ::close(fds[0]);
    if (failure == ReadFailure::None) {
        if (wl_display_roundtrip(session.display()) < 0)
            return ReadFailure::OwnerGone;
        failure = gone();
    }
    return failure;
}

} // namespace

const std::vector<std::string>& TextTypes()
{
    static const std::vector<std::string> types = {
        "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING",
    };
    return types;
}

bool Offered()
{
    Session session;
    return session.open();
}

Read ReadText(Which which, const ReadOptions& options)
{
    Read read;
    Session session;
    if (!session.open() || !session.carries(which))
        return read;
    read.offered = true;
    wl_proxy* offer = session.offer(which);
    if (offer == nullptr)
        return read;
    const unsigned changes = session.changes(which);
    read.result = ReadBestTextForm(session.types(offer), options,
                                   [&](const std::string& form, const ReadOptions& left, std::string& bytes,
                                       std::string& detail) {
                                       return ReadForm(session, which, offer, form, changes, left, bytes, detail);
                                   });
    return read;
}

int ServeText(const std::string& utf8, Which which, const Serving& serving, std::string& error)
{
    const auto answer = [&serving](bool set) {
        if (serving.readyFd < 0)
            return;
        const char byte = set ? '1' : '0';
        [[maybe_unused]] const ssize_t put = ::write(serving.readyFd, &byte, 1);
        ::close(serving.readyFd);
    };
    Session session;
    if (!session.open() || !session.carries(which)) {
        error = which == Which::Clipboard ? "the Wayland compositor offers no data control"
                                          : "this Wayland compositor offers no primary selection";
        answer(false);
        return 4;
    }
    // A reader that closes its end early must not end this process.
    ::signal(SIGPIPE, SIG_IGN);

    using Clock = std::chrono::steady_clock;
    struct Writer {
        int fd;
        std::size_t written;
        Clock::time_point progress;
    };
    struct Served {
        std::vector<Writer> writers;
        bool cancelled = false;
    } served;
    static const SourceListener sourceListener = {
        [](void* data, wl_proxy*, const char*, std::int32_t fd) {
            const int flags = ::fcntl(fd, F_GETFL);
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            static_cast<Served*>(data)->writers.push_back({fd, 0, Clock::now()});
        },
        [](void* data, wl_proxy*) { static_cast<Served*>(data)->cancelled = true; },
    };
    wl_proxy* source = wl_proxy_marshal_flags(session.manager(), CreateDataSource, session.protocol().source,
                                              session.version(), 0, nullptr);
    wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener*>(&sourceListener)),
                          &served);
    for (const std::string& type : TextTypes())
        wl_proxy_marshal_flags(source, SourceOffer, nullptr, session.version(), 0, type.c_str());
    wl_proxy_marshal_flags(session.device(), which == Which::Clipboard ? SetSelection : SetPrimarySelection, nullptr,
                           session.version(), 0, source);
    const bool set = wl_display_roundtrip(session.display()) >= 0 && !served.cancelled;
    answer(set);
    if (!set) {
        error = "the Wayland compositor did not take the text";
        Destroy(source, SourceDestroy);
        return 4;
    }

    // Serves every reader until the source is cancelled and the readers
    // it had are done: each gets as much as its pipe takes at a time.
    constexpr std::size_t piece = std::size_t{1} << 16;
    bool connected = true;
    while (connected && !(served.cancelled && served.writers.empty())) {
        std::vector<pollfd> fds{{wl_display_get_fd(session.display()), POLLIN, 0}};
        for (const Writer& writer : served.writers)
            fds.push_back({writer.fd, POLLOUT, 0});
        while (wl_display_prepare_read(session.display()) != 0)
            wl_display_dispatch_pending(session.display());
        wl_display_flush(session.display());
        ::poll(fds.data(), fds.size(), 100);
        if (fds[0].revents & POLLIN)
            connected = wl_display_read_events(session.display()) >= 0;
        else
            wl_display_cancel_read(session.display());
        connected = connected && wl_display_dispatch_pending(session.display()) >= 0;

        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < served.writers.size();) {
            Writer& writer = served.writers[i];
            bool done = false;
            for (;;) {
                const std::size_t n = std::min(piece, utf8.size() - writer.written);
                if (n == 0) {
                    done = true;
                    break;
                }
                const ssize_t put = ::write(writer.fd, utf8.data() + writer.written, n);
                if (put > 0) {
                    writer.written += std::size_t(put);
                    writer.progress = now;
                    continue;
                }
                done = !(put < 0 && (errno == EAGAIN || errno == EINTR));
                break;
            }
            if (done || now - writer.progress >= serving.silence) {
                ::close(writer.fd);
                served.writers.erase(served.writers.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
    }
    for (const Writer& writer : served.writers)
        ::close(writer.fd);
    Destroy(source, SourceDestroy);
    return connected ? 0 : 4;
}

} // namespace Glyphmill::Selection::DataControl

namespace Glyphmill::Selection {

ReadResult ReadBestTextForm(const std::vector<std::string>& offered, const ReadOptions& options,
                            const ReadForm& readForm)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    ReadResult result;
    ReadResult invalid; // the best UTF-8 form, where its bytes were not valid UTF-8
    bool undecodable = false;
    for (const std::string& form : TextFormsInOrder(offered)) {
        ReadOptions left = options;
        if (options.whole.count() > 0) {
            left.whole = options.whole - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            if (left.whole.count() <= 0) {
                result.status = ReadStatus::Failed;
                result.failure = ReadFailure::TimedOut;
                return result;
            }
        }
        std::string bytes;
        std::string detail;
        if (const ReadFailure failure = readForm(form, left, bytes, detail); failure != ReadFailure::None) {
            result.status = ReadStatus::Failed;
            result.failure = failure;
            result.format = form;
            result.detail = std::move(detail);
            return result;
        }
        std::string utf8;
        if (!ToUtf8(form, std::move(bytes), utf8)) {
            undecodable = true;
            continue;
        }
        if (IsUtf8Form(form) && !Str::Utf8::IsValid(utf8)) {
            if (invalid.status != ReadStatus::Text) {
                invalid.status = ReadStatus::Text;
                invalid.format = form;
                invalid.utf8 = std::move(utf8);
            }
            continue;
        }
        result.status = ReadStatus::Text;
        result.format = form;
        result.utf8 = std::move(utf8);
        return result;
    }
    if (invalid.status == ReadStatus::Text) {
        result = std::move(invalid);
    } else if (undecodable) {
        result.status = ReadStatus::Failed;
        result.failure = ReadFailure::Undecodable;
    }
    return result;
}

} // namespace Glyphmill::Selection
