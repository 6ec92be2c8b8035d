// SPDX-License-Identifier: MIT
#include "conversions/TextRoom.h"

#include <cstdint>

#include <sys/mman.h>

namespace Glyphmill {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

} // namespace

std::string RoomForText(std::size_t size)
{
    std::string room;
    room.reserve(size);
    AdviseHugePages(room.data(), room.capacity());
    return room;
}

void AdviseHugePages(char* data, std::size_t size)
{
    if (size < 4 * HugePage)
        return;
    // Only whole huge pages inside the room; a failure costs only speed.
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (first + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t to = (first + size) & ~(HugePage - 1);
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace Glyphmill
