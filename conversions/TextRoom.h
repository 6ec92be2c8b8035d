// SPDX-License-Identifier: MIT
// Room in memory for a big text.
#pragma once

#include <cstddef>
#include <string>

namespace Glyphmill {

// Empty text with room for size bytes. Room for a big text is backed by
// huge pages where the system offers them: filling a hundred megabytes of
// fresh memory page by page costs more than repairing the text in it.
std::string RoomForText(std::size_t size);
// Asks for huge pages behind the whole ones inside size bytes at data, for
// room made some other way.
void AdviseHugePages(char* data, std::size_t size);

} // namespace Glyphmill
