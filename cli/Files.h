// SPDX-License-Identifier: MIT
// Texts in and out of files for glyphmill-recode: read whole, or a piece at
// a time where the output is a new file that is put in place only once
// written whole.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Glyphmill::Cli {

// The name that messages give an input: the file's name, or "standard input".
std::string InputName(const std::string& path);

// Told, as an input is read, the bytes read so far and, for a regular
// file, the bytes it holds.
using ReadProgress = std::function<void(std::size_t read, std::optional<std::size_t> size)>;

// An input ("-" is standard input) read a piece at a time, for output that
// can be written as it comes: memory bounded by a piece, not by the input.
// Its bytes are copies of the file's own, never mapped, and a regular file
// that changed while it was read (truncated by log rotation, say) fails at
// its end with "the input changed while it was read".
class InputReader {
public:
    // About the size of a piece.
    static constexpr std::size_t PieceSize = std::size_t{1} << 20;

    explicit InputReader(const std::string& path);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Puts the next piece of the input in piece: it ends at a character's
    // end, so that a UTF-8 character is never cut, unless it is the
    // input's last (an unfinished character at the end comes as it is).
    // False at the end of the input or on a failure, which error() tells.
    bool next(std::string& piece);
    // Appends the rest of the input to bytes; false on a failure.
    bool readRest(std::string& bytes);
    // Why the input could not be read ("Is a directory", the system's
    // message), empty when it could.
    const std::string& error() const { return error_; }
    // The bytes a regular file holds from where it is read; nothing for
    // other inputs, whose size is known only at their end.
    std::optional<std::size_t> size() const { return regular_ ? std::optional(expected_) : std::nullopt; }
    // Called after every read from the input.
    void setProgress(ReadProgress progress) { progress_ = std::move(progress); }

private:
    bool fill(std::string& bytes, std::size_t room);
    void checkUnchanged();

    int fd_ = -1;
    bool standardInput_ = false;
    bool regular_ = false;
    long long size_ = 0;         // a regular file's size when opened
    long long modified_[2] = {}; // and its time of change, s and ns
    std::size_t expected_ = 0;   // the bytes it holds from where it is read
    std::size_t read_ = 0;
    std::string carry_;          // an unfinished character for the next piece
    bool ended_ = false;
    std::string error_;
    ReadProgress progress_;
};

// A file's bytes ("-" is standard input), or why it could not be read
// ("Is a directory", the system's message, or that it changed while it was
// read), as InputReader reads it. Throws std::bad_alloc when the input does
// not fit in memory.
struct ReadResult {
    std::string bytes;
    std::string error; // empty on success
};
ReadResult ReadWhole(const std::string& path, const ReadProgress& progress = nullptr);

// Where the output goes: standard output, or a path.
//
// A path naming a regular file, or nothing yet, gets a new file beside it
// that finish() renames over it once written whole, so that a failed run
// leaves the path as it was (the new file is removed, also when SIGINT,
// SIGTERM or SIGHUP ends the program). Symbolic links are followed: the file
// they end at is replaced and the links stay. A file replaced keeps its
// owner and group where the system allows, its permission bits less setuid,
// setgid and sticky, and its extended attributes (ACLs among them) where the
// file system takes them. A write-protected file (one the user may not
// write, or with no write permission for anyone) is refused unless force.
//
// Anything else (a FIFO, a device, a process's open file under /proc such as
// /dev/stdout) is written directly and never replaced.
//
// One Output with a path at a time: the signal handlers know one temporary.
class Output {
public:
    Output(std::string path, bool force);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Why the output cannot be written, found when it was set up; empty
    // when it can.
    const std::string& error() const { return error_; }
    // Writes bytes; after a failure, writes nothing more.
    void write(std::string_view bytes);
    // Puts a file in place. Returns the system's message of the first
    // failure, empty on success.
    std::string finish();
    // The name that messages give the output.
    std::string name() const { return path_.empty() ? "standard output" : path_; }

private:
    void openDirectly(const std::string& target, bool truncate);
    void openTemporary(const std::string& target);

    std::string path_;
    std::string temporary_;
    std::string target_;    // the file that the temporary replaces
    bool replacing_ = false; // target_ exists; replaced keeps its owner, mode and attributes
    int fd_ = -1;
    std::string error_;
    bool finished_ = false;
};

} // namespace Glyphmill::Cli
