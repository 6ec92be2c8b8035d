// SPDX-License-Identifier: MIT
#include "clipboard/PipeRead.h"

#include "conversions/TextRoom.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Glyphmill::Selection {

// Drains the pipe in a loop: each pass looks at the cancel token, makes room, and tries one read.
// A piece that arrives goes straight round to the next read, while an empty pipe leads to the time
// limits and then to a short poll. On failure, whatever had arrived stays in bytes.
ReadFailure ReadPipe(int fd, std::string& bytes, const ReadOptions& options, const PipeWatch& watch)
{
    using Clock = std::chrono::steady_clock;
    constexpr int tick = 100; // ms between looks at the watch
    constexpr std::size_t piece = std::size_t{1} << 16;

    const int flags = fcntl(fd, F_GETFL);
    // A blocking read would hold the loop inside the kernel, where neither a cancel nor a time
    // limit could end it.
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const Clock::time_point started = Clock::now();
    Clock::time_point lastByte = started;
    bool announced = false;

    for (;;) {
        if (options.cancel != nullptr && options.cancel->cancelled())
            return ReadFailure::Cancelled;
        // Room at least doubles, so that each byte is moved a bounded number of times.
        if (bytes.capacity() - bytes.size() < piece) {
            // A full 65536-byte buffer asks for 131072 next.
            std::string room = RoomForText(std::max(bytes.size() + piece, 2 * bytes.capacity()));
            room.append(bytes);
            bytes.swap(room);
        }
        const std::size_t before = bytes.size();
        bytes.resize(before + piece);
        const ssize_t n = read(fd, bytes.data() + before, piece);
        // Trims the unused tail; a failed read, n = -1, restores the old size.
        bytes.resize(before + std::size_t(std::max<ssize_t>(n, 0)));
        // End of file alone doesn't prove the text whole, so the watch has the last word.
        if (n == 0)
            return watch.check ? watch.check() : ReadFailure::None;
        if (n > 0) {
            lastByte = Clock::now();
            if (bytes.size() > options.maxBytes)
                return ReadFailure::TooBig;
            if (options.progress)
                options.progress(bytes.size());
            if (watch.check)
                if (const ReadFailure f = watch.check(); f != ReadFailure::None)
                    return f;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return ReadFailure::OwnerGone;

        const Clock::time_point now = Clock::now();
        if (!announced && now - started >= options.glance) {
            announced = true;
            if (options.waiting)
                options.waiting();
        }
        // Counted from the last byte, or from the start if none came.
        if (now - lastByte >= options.silence)
            return ReadFailure::NoAnswer;
        if (options.whole.count() > 0 && now - started >= options.whole)
            return ReadFailure::TimedOut;

        // poll skips negative descriptors, so an absent watch or token needs no special case.
        pollfd fds[3] = {{fd, POLLIN, 0}, {watch.fd, POLLIN, 0},
                         {options.cancel != nullptr ? options.cancel->fd() : -1, POLLIN, 0}};
        poll(fds, 3, tick);
        // If only the pipe woke us, its data is read first and the check follows that read.
        if (watch.check && (fds[1].revents != 0 || fds[0].revents == 0))
            if (const ReadFailure f = watch.check(); f != ReadFailure::None)
                return f;
    }
}

} // namespace Glyphmill::Selection
