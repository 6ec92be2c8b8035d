// SPDX-License-Identifier: MIT
// Reading a selection's bytes from the pipe its owner writes them to, as
// Wayland's data offers (and data-control offers) deliver them: until the
// owner closes its end, with a limit on silence and none on a transfer that
// keeps making progress. No Qt.
#pragma once

#include <functional>
#include <string>

#include "clipboard/Read.h"

namespace Glyphmill::Selection {

// Something else the read keeps an eye on while it waits: a descriptor
// (-1 for none) that wakes it, and a check called when that descriptor is
// readable, after every piece and at least every 100 ms. The check returns
// a failure (the owner gone or replaced) to end the read, None to go on.
struct PipeWatch {
    int fd = -1;
    std::function<ReadFailure()> check;
};

// Appends what comes from fd to bytes until the writer closes its end.
// None when the whole text came; NoAnswer after options.silence without a
// new byte; TooBig past options.maxBytes; Cancelled, TimedOut, or the
// watch's failure. Sets fd non-blocking; the caller closes it.
ReadFailure ReadPipe(int fd, std::string& bytes, const ReadOptions& options, const PipeWatch& watch = {});

} // namespace Glyphmill::Selection
