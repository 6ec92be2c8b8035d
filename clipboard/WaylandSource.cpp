// SPDX-License-Identifier: MIT
#include "clipboard/WaylandSource.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <utility>

namespace Glyphmill::Wayland {

// One paste in flight: the pipe a reader drains and the bytes it gets.
struct SelectionSource::Paste {
    int fd = -1;
    std::shared_ptr<const std::string> text;
    std::size_t written = 0;
    std::chrono::steady_clock::time_point drained;
};

struct SelectionSource::Shared {
    std::mutex mutex;
    struct Request {
        std::shared_ptr<const std::string> text;  // null: give the clipboard up
        std::vector<std::string> types;
        std::uint32_t serial = 0;
    };
    std::optional<Request> request;
    std::shared_ptr<const std::string> owned;
    bool stop = false;
};

// What only the writer thread touches.
struct SelectionSource::Served {
    Shared* shared = nullptr;
    wl_data_source* source = nullptr;
    std::shared_ptr<const std::string> text;
    std::vector<std::string> types;
    std::vector<Paste> pastes;
};

namespace {

using Served = SelectionSource::Served;
using Paste = SelectionSource::Paste;
using Clock = std::chrono::steady_clock;

// Our own device sees the selection too, ours among the rest: its offers
// are of no use to the writer and are let go as they come. Events that
// name them later find no object and carry none.
void OnDataOffer(void*, wl_data_device*, wl_data_offer* offer) { wl_data_offer_destroy(offer); }
void OnEnter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {}
void OnLeave(void*, wl_data_device*) {}
void OnMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void OnDrop(void*, wl_data_device*) {}
void OnSelection(void*, wl_data_device*, wl_data_offer*) {}

const wl_data_device_listener DeviceListener = {OnDataOffer, OnEnter, OnLeave, OnMotion, OnDrop, OnSelection};

void OnTarget(void*, wl_data_source*, const char*) {}
void OnDndDropPerformed(void*, wl_data_source*) {}
void OnDndFinished(void*, wl_data_source*) {}
void OnAction(void*, wl_data_source*, uint32_t) {}

void OnSend(void* data, wl_data_source*, const char* type, int32_t fd)
{
    auto* served = static_cast<Served*>(data);
    if (std::find(served->types.begin(), served->types.end(), type) == served->types.end()) {
        close(fd);
        return;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    served->pastes.push_back({fd, served->text, 0, Clock::now()});
}

void OnCancelled(void* data, wl_data_source* source);

const wl_data_source_listener SourceListener = {OnTarget,      OnSend,   OnCancelled, OnDndDropPerformed,
                                                OnDndFinished, OnAction};

void Drop(Served& served)
{
    if (served.source != nullptr)
        wl_data_source_destroy(served.source);
    served.source = nullptr;
    served.text.reset();
    served.types.clear();
}

void OnCancelled(void* data, wl_data_source* source)
{
    auto* served = static_cast<Served*>(data);
    if (source != served->source)
        return;
    {
        const std::lock_guard<std::mutex> lock(served->shared->mutex);
        // A later offer already waiting has its own text: it stays ours.
        if (served->shared->owned == served->text)
            served->shared->owned.reset();
    }
    Drop(*served);
}

// Writes what the pipe takes now, up to a bound that keeps the thread
// turning; false once the paste is over, whole or not.
bool Write(Paste& paste)
{
    constexpr std::size_t turn = std::size_t{1} << 20;
    const std::string& text = *paste.text;
    std::size_t budget = turn;
    while (paste.written < text.size() && budget > 0) {
        const std::size_t n = std::min(text.size() - paste.written, budget);
        const ssize_t w = write(paste.fd, text.data() + paste.written, n);
        if (w > 0) {
            paste.written += std::size_t(w);
            budget -= std::size_t(w);
            paste.drained = Clock::now();
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            return false;  // the reader has closed its end (EPIPE), or worse
        }
    }
    return paste.written < text.size();
}

} // namespace

SelectionSource::SelectionSource(wl_display* display, wl_seat* seat, wl_data_device* device)
    : queue_(display, seat), shared_(std::make_unique<Shared>()), served_(std::make_unique<Served>())
{
    served_->shared = shared_.get();
    if (!queue_.ready())
        return;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
        return;
    device_ = device;
    if (device_ == nullptr) {
        device_ = wl_data_device_manager_get_data_device(queue_.manager(), queue_.seat());
        wl_data_device_add_listener(device_, &DeviceListener, nullptr);
        ownDevice_ = true;
    }
    wl_display_flush(display);
    writer_ = std::thread([this] { run(); });
}

SelectionSource::~SelectionSource()
{
    if (writer_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->stop = true;
        }
        wake();
        writer_.join();
    }
    if (device_ != nullptr && ownDevice_)
        wl_data_device_destroy(device_);
    if (wake_ >= 0)
        close(wake_);
}

void SelectionSource::offer(std::shared_ptr<const std::string> text, std::vector<std::string> types,
                            std::uint32_t serial)
{
    if (!ready())
        return;
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->owned = text;
        shared_->request = Shared::Request{std::move(text), std::move(types), serial};
    }
    wake();
}

void SelectionSource::clear(std::uint32_t serial)
{
    if (!ready())
        return;
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->owned.reset();
        shared_->request = Shared::Request{nullptr, {}, serial};
    }
    wake();
}

std::shared_ptr<const std::string> SelectionSource::owned() const
{
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->owned;
}

void SelectionSource::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
}

void SelectionSource::run()
{
    // This thread takes no signals: a write to a pipe whose reader has gone
    // fails with EPIPE here instead of ending the program with SIGPIPE, and
    // the program's own signals go to the threads that wait for them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Served& served = *served_;

    for (;;) {
        std::optional<Shared::Request> request;
        {
            const std::lock_guard<std::mutex> lock(shared_->mutex);
            if (shared_->stop)
                break;
            request.swap(shared_->request);
        }
        if (request) {
            Drop(served);
            if (request->text) {
                served.source = wl_data_device_manager_create_data_source(queue_.manager());
                wl_data_source_add_listener(served.source, &SourceListener, &served);
                for (const std::string& type : request->types)
                    wl_data_source_offer(served.source, type.c_str());
                served.text = std::move(request->text);
                served.types = std::move(request->types);
            }
            wl_data_device_set_selection(device_, served.source, request->serial);
        }

        std::vector<pollfd> extra{{wake_, POLLIN, 0}};
        for (const Paste& paste : served.pastes)
            extra.push_back({paste.fd, POLLOUT, 0});
        const std::size_t polled = served.pastes.size();
        constexpr std::chrono::milliseconds idle{1000}, busy{100};
        if (!queue_.pump(polled == 0 ? idle : busy, &extra))
            break;
        if (extra[0].revents != 0) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
        }
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < polled; ++i) {
            Paste& paste = served.pastes[i];
            const bool ready = extra[i + 1].revents != 0;
            if ((ready && !Write(paste)) || now - paste.drained >= DrainLimit) {
                close(paste.fd);
                paste.fd = -1;
            }
        }
        served.pastes.erase(std::remove_if(served.pastes.begin(), served.pastes.end(),
                                           [](const Paste& p) { return p.fd < 0; }),
                            served.pastes.end());
        // A pending SIGPIPE from a reader that went away is of no use.
        const timespec none{0, 0};
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        while (sigtimedwait(&pipe, nullptr, &none) > 0) {
        }
    }

    for (Paste& paste : served.pastes)
        close(paste.fd);
    served.pastes.clear();
    Drop(served);
    wl_display_flush(queue_.display());
}

} // namespace Glyphmill::Wayland
