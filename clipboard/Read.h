// SPDX-License-Identifier: MIT
// What a read of a selection (the clipboard, or the text last selected)
// gives, how it may end, and what the caller tells the reader. Every reader
// (X11, Wayland, and the toolkit where neither applies) answers with this
// one type, so that a failed or doubtful take is known as such to the end
// of the command that made it. No Qt.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace Glyphmill::Selection {

enum class ReadStatus {
    Text,     // the text arrived whole
    NoText,   // nobody owns the selection, or its owner offers no text
    Failed,   // text was offered but did not arrive whole
};

enum class ReadFailure {
    None,
    NoDisplay,    // the display or compositor could not be reached
    NoAnswer,     // the owner sent nothing new for longer than the limit
    Refused,      // the owner refused to give the text it offered
    OwnerGone,    // the owner went away, or another took its place, during the transfer
    TooBig,       // the text is larger than the reader takes
    Undecodable,  // the text came in an encoding that cannot be read
    Cancelled,    // the caller gave up on the read
    TimedOut,     // the whole read took longer than the caller allows
};

struct ReadResult {
    ReadStatus status = ReadStatus::NoText;
    ReadFailure failure = ReadFailure::None;
    std::string utf8;    // the text as UTF-8 (invalid sequences kept as they came)
    std::string format;  // the form it came as, e.g. "UTF8_STRING"
    std::string detail;  // more on a failure where the reader knows it, e.g. a program's own words
    // Bytes of a UTF-8 form that were not valid UTF-8 and came as U+FFFD,
    // where no other form the owner offered was valid: the text is then
    // not the owner's own, and is not put back in its place unasked.
    std::size_t replaced = 0;
};

// A read that failed for failure, with the form it failed on and more on
// it where the reader knows them.
inline ReadResult FailedRead(ReadFailure failure, std::string format = {}, std::string detail = {})
{
    ReadResult result;
    result.status = ReadStatus::Failed;
    result.failure = failure;
    result.format = std::move(format);
    result.detail = std::move(detail);
    return result;
}

// A way for one thread to stop a read running on another. The reader polls
// fd() beside its own descriptors; cancel() may be called from any thread,
// any number of times, and also from a signal handler.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel() noexcept;
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    // Readable once cancel() has been called; -1 where no descriptor could be made.
    int fd() const noexcept { return fd_; }

private:
    std::atomic<bool> cancelled_{false};
    int fd_ = -1;
};

struct ReadOptions {
    // The longest time the owner may send nothing new: no limit on a whole
    // transfer that keeps making progress.
    std::chrono::milliseconds silence{10000};
    // A limit on the whole read, for callers that run unattended; zero for none.
    std::chrono::milliseconds whole{0};
    // The largest text taken, in bytes.
    std::size_t maxBytes = std::size_t{1} << 30;
    // Called once when a read has waited for longer than a glance, so that
    // the caller can show that it is busy. Called on the reading thread.
    std::function<void()> waiting;
    std::chrono::milliseconds glance{150};
    // Called on the reading thread as bytes arrive, with the count so far.
    std::function<void(std::size_t)> progress;
    // Where set, the read ends as Cancelled once it is cancelled.
    const CancelToken* cancel = nullptr;
};

} // namespace Glyphmill::Selection
