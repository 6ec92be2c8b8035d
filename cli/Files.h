// SPDX-License-Identifier: MIT
// Whole texts in and out of files for glyphmill-recode: read whole and
// checked before anything is written, written whole and then put in place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Glyphmill::Cli {

// The name that messages give an input: the file's name, or "standard input".
std::string InputName(const std::string& path);

// The bytes of an input, read into memory or, for a regular file, mapped.
class InputBytes {
public:
    InputBytes() = default;
    explicit InputBytes(std::string bytes) : read_(std::move(bytes)) {}
    InputBytes(const void* mapped, std::size_t size) : mapped_(mapped), size_(size) {}
    ~InputBytes();
    InputBytes(InputBytes&& other) noexcept;
    InputBytes& operator=(InputBytes&& other) noexcept;

    std::string_view view() const
    {
        return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_) : read_;
    }

private:
    std::string read_;
    const void* mapped_ = nullptr;
    std::size_t size_ = 0;
};

// A file's bytes ("-" is standard input), or why it could not be read
// ("Is a directory", the system's message).
struct ReadResult {
    InputBytes bytes;
    std::string error; // empty on success
};
ReadResult ReadWhole(const std::string& path);

// The offset of the first byte that does not begin a well-formed UTF-8
// sequence (overlong forms, surrogates and code points above U+10FFFF are
// ill-formed), or nothing when all of bytes is UTF-8.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view bytes);

// Where the output goes: standard output, or, with a path, a new file
// beside it that finish() renames over it once written whole, so that a
// failed run leaves the path as it was (the new file is removed).
class Output {
public:
    explicit Output(std::string path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Writes bytes; after a failure, writes nothing more.
    void write(std::string_view bytes);
    // Puts a file in place. Returns the system's message of the first
    // failure, empty on success.
    std::string finish();
    // The name that messages give the output.
    std::string name() const { return path_.empty() ? "standard output" : path_; }

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool finished_ = false;
};

} // namespace Glyphmill::Cli
