// SPDX-License-Identifier: MIT
#include "cli/Files.h"

#include "conversions/TextRoom.h"
#include "conversions/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <climits>
#include <csignal>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Glyphmill::Cli {
namespace {

std::string SystemError(int error)
{
    return std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(put));
    }
    return true;
}

} // namespace

std::string InputName(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

InputReader::InputReader(const std::string& path) : standardInput_(path == "-")
{
    fd_ = standardInput_ ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0) {
        error_ = SystemError(errno);
    } else if (::fstat(fd_, &st) != 0) {
        error_ = SystemError(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error_ = SystemError(EISDIR);
    } else if (S_ISREG(st.st_mode)) {
        regular_ = true;
        size_ = st.st_size;
        modified_[0] = st.st_mtim.tv_sec;
        modified_[1] = st.st_mtim.tv_nsec;
        const off_t start = ::lseek(fd_, 0, SEEK_CUR);
        expected_ = start >= 0 && st.st_size > start ? std::size_t(st.st_size - start) : 0;
    }
    ended_ = !error_.empty();
}

InputReader::~InputReader()
{
    if (!standardInput_ && fd_ >= 0)
        ::close(fd_);
}

// Reads into bytes until it holds room bytes or the input ends.
bool InputReader::fill(std::string& bytes, std::size_t room)
{
    std::size_t used = bytes.size();
    bytes.resize(std::max(room, used));
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd_, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error_ = SystemError(errno);
            ended_ = true;
            break;
        }
        if (got == 0) {
            ended_ = true;
            break;
        }
        used += std::size_t(got);
        read_ += std::size_t(got);
        if (progress_)
            progress_(read_, size());
    }
    bytes.resize(used);
    if (ended_ && error_.empty())
        checkUnchanged();
    return error_.empty();
}

// The file's size and time against those it had when opened; not the
// bytes read against its size, which files in /proc and /sys do not tell.
void InputReader::checkUnchanged()
{
    if (!regular_)
        return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size != size_ || st.st_mtim.tv_sec != modified_[0]
        || st.st_mtim.tv_nsec != modified_[1])
        error_ = "the input changed while it was read";
}

bool InputReader::next(std::string& piece)
{
    piece.clear();
    piece.swap(carry_);
    if (!ended_ && !fill(piece, PieceSize))
        return false;
    if (!ended_) {
        // An unfinished character at the end waits for the rest of it:
        // up to three continuation bytes after a lead that wants more.
        std::size_t lead = piece.size();
        while (lead > 0 && piece.size() - lead < 3 && Str::Utf8::IsContinuation(static_cast<unsigned char>(piece[lead - 1])))
            --lead;
        if (lead > 0) {
            const auto b = static_cast<unsigned char>(piece[lead - 1]);
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (length > piece.size() - lead + 1) {
                carry_.assign(piece, lead - 1, std::string::npos);
                piece.resize(lead - 1);
            }
        }
    }
    return !piece.empty();
}

bool InputReader::readRest(std::string& bytes)
{
    bytes += carry_;
    carry_.clear();
    // Room for what a regular file still holds and one byte more, to find
    // its end in one read, made once and backed by huge pages where it is
    // big; it is filled through a piece that stays in the cache, so that
    // the room is written once, not cleared first. Room for other inputs
    // doubles as they grow.
    const std::size_t room = bytes.size() + (expected_ > read_ ? expected_ - read_ : 0) + 1;
    if (room > bytes.capacity()) {
        std::string made = RoomForText(room);
        made += bytes;
        bytes.swap(made);
    }
    std::string piece;
    while (!ended_) {
        piece.clear();
        fill(piece, PieceSize);
        bytes += piece;
    }
    return error_.empty();
}

ReadResult ReadWhole(const std::string& path, const ReadProgress& progress)
{
    ReadResult result;
    InputReader input(path);
    input.setProgress(progress);
    if (!input.readRest(result.bytes)) {
        result.error = input.error();
        result.bytes = std::string();
    }
    return result;
}

namespace {

// The temporary file that a signal ending the program removes, empty when
// there is none; written only while those signals are held.
char PendingTemporary[PATH_MAX];
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporaryAndEnd(int signal)
{
    if (PendingTemporary[0] != '\0')
        ::unlink(PendingTemporary);
    // The handler was reset to the default action on entry: the signal,
    // raised again, ends the program as it would have without the handler
    // (exit status 128 + signal) once this returns.
    ::raise(signal);
}

// Holds the ending signals while the temporary's name changes.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : EndingSignals)
            sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_;
};

// Removes the temporary on the ending signals, except those that the
// program was started to ignore (nohup).
void RemoveTemporaryOnSignals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal : EndingSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int other : EndingSignals)
            sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

std::string Directory(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Where writing to path ends up: its symbolic links followed to the name of
// the file they end at, which may not exist yet. A link under /proc (a
// process's open file, which /dev/stdout leads to) points at no name to
// write beside: it is kept, and throughProc set.
std::string FollowLinks(std::string path, bool& throughProc)
{
    throughProc = false;
    // As many links as the kernel follows in one name (MAXSYMLINKS).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        struct statfs fs {};
        if (::statfs(Directory(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
            throughProc = true;
            return path;
        }
        std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size())
            return path;
        const std::string next(target.data(), std::size_t(length));
        path = next.front() == '/' ? next : Directory(path) + "/" + next;
    }
    return path;
}

// Copies the extended attributes of the file at from (ACLs among them) to
// fd where the file system and the user's rights allow; the rest are lost.
void CopyAttributes(const std::string& from, int fd)
{
    const ssize_t listed = ::listxattr(from.c_str(), nullptr, 0);
    if (listed <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
    if (got <= 0)
        return;
    std::vector<char> value;
    for (std::size_t at = 0; at < std::size_t(got); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const ssize_t size = ::getxattr(from.c_str(), name, nullptr, 0);
        if (size < 0)
            continue;
        value.resize(std::size_t(size));
        const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (read >= 0)
            ::fsetxattr(fd, name, value.data(), std::size_t(read), 0);
    }
}

} // namespace

Output::Output(std::string path, bool force) : path_(std::move(path))
{
    if (path_.empty()) {
        fd_ = STDOUT_FILENO;
        return;
    }
    bool throughProc = false;
    const std::string target = FollowLinks(path_, throughProc);
    struct stat st {};
    const bool exists = !throughProc && ::stat(target.c_str(), &st) == 0;
    if (!throughProc && !exists && errno != ENOENT) {
        error_ = SystemError(errno);
        return;
    }
    if (throughProc || (exists && !S_ISREG(st.st_mode))) {
        openDirectly(target, throughProc);
        return;
    }
    if (exists) {
        // As cp and sort -o: a file the user could not write is not replaced
        // behind its back. Root may write anything, so for root a file
        // with no write permission at all counts as protected too.
        const bool protectedFile = (::access(target.c_str(), W_OK) != 0 && errno == EACCES)
                || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        if (protectedFile && !force) {
            error_ = "the file is write-protected; --force replaces it";
            return;
        }
        replacing_ = true;
    }
    openTemporary(target);
}

void Output::openDirectly(const std::string& target, bool truncate)
{
    // A regular file behind /proc is truncated first so that it holds the
    // output alone; FIFOs and devices take the bytes as they come.
    fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    if (fd_ < 0)
        error_ = SystemError(errno);
}

void Output::openTemporary(const std::string& target)
{
    std::string pattern = target + ".XXXXXX";
    if (pattern.size() >= sizeof PendingTemporary) {
        error_ = SystemError(ENAMETOOLONG);
        return;
    }
    RemoveTemporaryOnSignals();
    const HeldSignals held;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = SystemError(errno);
        return;
    }
    temporary_ = pattern;
    target_ = target;
    std::memcpy(PendingTemporary, pattern.c_str(), pattern.size() + 1);
}

Output::~Output()
{
    // A file not put in place by finish() goes.
    if (!temporary_.empty() && !finished_) {
        ::close(fd_);
        const HeldSignals held;
        ::unlink(temporary_.c_str());
        PendingTemporary[0] = '\0';
    } else if (fd_ > STDERR_FILENO && temporary_.empty()) {
        ::close(fd_);
    }
}

void Output::write(std::string_view bytes)
{
    if (error_.empty() && !WriteAll(fd_, bytes))
        error_ = SystemError(errno);
}

std::string Output::finish()
{
    if (finished_ || path_.empty())
        return error_;
    finished_ = true;
    if (temporary_.empty()) {
        if (fd_ >= 0 && ::close(fd_) != 0 && error_.empty())
            error_ = SystemError(errno);
        fd_ = -1;
        return error_;
    }
    if (error_.empty()) {
        struct stat old {};
        if (replacing_ && ::stat(target_.c_str(), &old) == 0) {
            // The owner where the system allows (root), else the group
            // where the user is in it; then the permission bits, which
            // chown may have cleared, never setuid, setgid or sticky: the
            // content is new. A group that could not be kept gets no more
            // than anyone else.
            mode_t mode = old.st_mode & 0777;
            if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && ::fchown(fd_, uid_t(-1), old.st_gid) != 0)
                mode = (mode & ~mode_t(S_IRWXG)) | ((mode & S_IRWXO) << 3);
            if (::fchmod(fd_, mode) != 0)
                error_ = SystemError(errno);
            else
                CopyAttributes(target_, fd_);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            if (::fchmod(fd_, 0666 & ~mask) != 0)
                error_ = SystemError(errno);
        }
    }
    if (error_.empty() && ::fsync(fd_) != 0)
        error_ = SystemError(errno);
    if (::close(fd_) != 0 && error_.empty())
        error_ = SystemError(errno);
    fd_ = -1;
    const HeldSignals held;
    if (error_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        error_ = SystemError(errno);
    if (!error_.empty())
        ::unlink(temporary_.c_str());
    PendingTemporary[0] = '\0';
    return error_;
}

} // namespace Glyphmill::Cli
