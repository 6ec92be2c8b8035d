// SPDX-License-Identifier: MIT
#include "cli/Progress.h"

#include "conversions/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <utility>

#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Glyphmill::Cli {
namespace {

constexpr std::uint64_t Unknown = ~std::uint64_t{0};
// Where the terminal does not tell its width.
constexpr std::size_t DefaultColumns = 80;

bool Continuation(char c)
{
    return Str::Utf8::IsContinuation(static_cast<unsigned char>(c));
}

// Characters of UTF-8 text, as a terminal counts most of them.
std::size_t Characters(const std::string& text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return !Continuation(c); }));
}

// The last n characters of text.
std::string LastCharacters(const std::string& text, std::size_t n)
{
    std::size_t from = text.size();
    for (std::size_t kept = 0; from > 0 && kept < n; ++kept)
        while (from > 0 && Continuation(text[--from]))
            ;
    return text.substr(from);
}

} // namespace

Progress::Progress(bool shown, std::string program, int fd)
    : program_(std::move(program)), fd_(fd)
{
    total_ = Unknown;
    if (!shown)
        return;
    // The drawer takes no signal: those that end the program go to the main
    // thread, which holds them while it names its temporary file.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    // Without a thread (a limit on processes or memory) the run goes on
    // without its line.
    try {
        drawer_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

Progress::~Progress()
{
    if (!drawer_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    drawer_.join();
    const std::lock_guard<std::mutex> lock(mutex_);
    clear();
}

void Progress::begin(const std::string& name, const char* stage)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    stage_ = stage;
    done_ = 0;
    total_ = Unknown;
}

void Progress::reached(std::uint64_t done, std::optional<std::uint64_t> total)
{
    total_.store(total.value_or(Unknown), std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
}

void Progress::say(const std::string& message)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    clear();
    write(message + '\n');
}

void Progress::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto stopping = [this] { return stopping_; };
    if (wake_.wait_for(lock, Delay, stopping))
        return;
    do
        draw();
    while (!wake_.wait_for(lock, Interval, stopping));
}

void Progress::draw()
{
    if (name_.empty())
        return;
    winsize size{};
    const std::size_t columns = ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : DefaultColumns;
    const std::uint64_t total = total_.load(std::memory_order_relaxed);
    // One column short of the width: a line that fills it would wrap on
    // some terminals, and \r would then go back to the wrong line.
    const std::string line = Line(program_, name_, stage_, done_.load(std::memory_order_relaxed),
                                  total == Unknown ? std::nullopt : std::optional<std::uint64_t>(total), columns - 1);
    const std::size_t length = Characters(line);
    write('\r' + line + std::string(drawn_ > length ? drawn_ - length : 0, ' '));
    drawn_ = length;
}

void Progress::clear()
{
    if (drawn_ == 0)
        return;
    write('\r' + std::string(drawn_, ' ') + '\r');
    drawn_ = 0;
}

void Progress::write(const std::string& bytes)
{
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t put = ::write(fd_, rest.data(), rest.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        rest.remove_prefix(std::size_t(put));
    }
}

std::string Progress::Bytes(std::uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string Progress::Line(const std::string& program, const std::string& name, const std::string& stage,
                           std::uint64_t done, std::optional<std::uint64_t> total, std::size_t columns)
{
    std::string what = stage.empty() ? std::string() : stage + ' ';
    if (total)
        what += std::to_string(*total == 0 ? 100 : std::min<std::uint64_t>(100, std::uint64_t(100.0L * done / *total)))
              + '%';
    else
        what += Bytes(done);
    // A line break or another control character in a file's name would
    // break the line.
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    const std::string head = program + ": ";
    const std::string tail = ": " + what;
    const std::size_t fixed = Characters(head) + Characters(tail);
    if (fixed + Characters(shown) <= columns)
        return head + shown + tail;
    if (fixed + 1 < columns)
        return head + "…" + LastCharacters(shown, columns - fixed - 1) + tail;
    return LastCharacters(what, columns);
}

} // namespace Glyphmill::Cli
