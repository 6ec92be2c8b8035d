// SPDX-License-Identifier: MIT
#include "clipboard/Read.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Glyphmill::Selection {

CancelToken::CancelToken() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelToken::~CancelToken()
{
    if (fd_ >= 0)
        close(fd_);
}

void CancelToken::cancel() noexcept
{
    cancelled_.store(true, std::memory_order_release);
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        // Only async-signal-safe calls here. A full counter is readable already.
        [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }
}

} // namespace Glyphmill::Selection
