// Whole texts in and out of files for glyphmill-recode: read whole and
// checked before anything is written, written whole and then put in place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Glyphmill::Cli {

// The name that messages give an input: the file's name, or "standard input".
std::string InputName(const std::string& path);

// A file's bytes ("-" is standard input), or why it could not be read
// ("Is a directory", the system's message).
struct ReadResult {
    std::string bytes;
    std::string error; // empty on success
};
ReadResult ReadWhole(const std::string& path);

// The offset of the first byte that does not begin a well-formed UTF-8
// sequence (overlong forms, surrogates and code points above U+10FFFF are
// ill-formed), or nothing when all of bytes is UTF-8.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view bytes);

// Writes bytes to standard output, or, with a path, to a new file beside it
// that is renamed over it once written whole: a failed write leaves the
// path as it was. Returns the system's message on failure, empty on success.
std::string WriteWhole(std::string_view bytes);
std::string WriteWholeFile(const std::string& path, std::string_view bytes);

} // namespace Glyphmill::Cli
