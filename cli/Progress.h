// SPDX-License-Identifier: MIT
// glyphmill-recode's progress on standard error: one line, drawn over
// itself with \r, for a run that takes more than a second, and cleared
// when the run ends. It is drawn from a thread of its own, so that a step
// that tells nothing on its way (the repair of a whole text) still shows
// the line; the work only notes how far it has got.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Glyphmill::Cli {

class Progress {
public:
    // How long a run goes before the line is drawn, and how often after.
    static constexpr std::chrono::milliseconds Delay{1000};
    static constexpr std::chrono::milliseconds Interval{200};

    // Draws on fd when shown; otherwise only passes on what say() is given.
    Progress(bool shown, std::string program, int fd);
    // Stops drawing and clears the line.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The input now being gone through and the stage of it ("reading", or
    // empty where it is read and treated at once); nothing gone through yet.
    void begin(const std::string& name, const char* stage);
    // How many of its bytes have been gone through, and how many it holds
    // where that is known.
    void reached(std::uint64_t done, std::optional<std::uint64_t> total = std::nullopt);
    // Writes a message and a line break to fd, the progress line cleared
    // first; the next drawing puts the line back below it.
    void say(const std::string& message);

    // The line for an input: its name, the stage, and the share gone
    // through where the size is known, else the bytes so far, cut to
    // columns characters (the name's beginning goes first).
    static std::string Line(const std::string& program, const std::string& name, const std::string& stage,
                            std::uint64_t done, std::optional<std::uint64_t> total, std::size_t columns);
    // 512 B, 2.0 KiB, 12.5 MiB, 1.2 GiB.
    static std::string Bytes(std::uint64_t bytes);

private:
    void run();
    void draw();  // with mutex_ held
    void clear(); // with mutex_ held
    void write(const std::string& bytes);

    const std::string program_;
    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string name_;
    std::string stage_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0}; // 0: not known
    std::size_t drawn_ = 0;               // characters of the line on the terminal now
    std::thread drawer_;
};

} // namespace Glyphmill::Cli
