#include "cli/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Glyphmill::Cli {
namespace {

std::string SystemError(int error)
{
    return std::strerror(error);
}

// Appends everything that fd still has to bytes.
bool ReadAll(int fd, std::string& bytes, std::size_t sizeHint)
{
    std::size_t used = bytes.size();
    bytes.resize(std::max<std::size_t>(sizeHint + 1, 1 << 16));
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        used += std::size_t(got);
    }
    bytes.resize(used);
    return true;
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

InputBytes::~InputBytes()
{
    if (mapped_ != nullptr)
        ::munmap(const_cast<void*>(mapped_), size_);
}

InputBytes::InputBytes(InputBytes&& other) noexcept
    : read_(std::move(other.read_)), mapped_(std::exchange(other.mapped_, nullptr)), size_(other.size_)
{
}

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept
{
    if (this != &other) {
        if (mapped_ != nullptr)
            ::munmap(const_cast<void*>(mapped_), size_);
        read_ = std::move(other.read_);
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = other.size_;
    }
    return *this;
}

std::string InputName(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

ReadResult ReadWhole(const std::string& path)
{
    ReadResult result;
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = SystemError(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = SystemError(errno);
    } else if (S_ISDIR(st.st_mode)) {
        result.error = SystemError(EISDIR);
    } else {
        // A regular file read from its start is mapped, as iconv does, which
        // costs no copy and no fresh memory; anything else is read.
        const bool whole = S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0;
        void* mapped = whole ? ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0)
                             : MAP_FAILED;
        std::string bytes;
        if (mapped != MAP_FAILED)
            result.bytes = InputBytes(mapped, std::size_t(st.st_size));
        else if (ReadAll(fd, bytes, S_ISREG(st.st_mode) ? std::size_t(st.st_size) : 0))
            result.bytes = InputBytes(std::move(bytes));
        else
            result.error = SystemError(errno);
    }
    if (!standardInput)
        ::close(fd);
    return result;
}

namespace {

// How far the 16 bytes at s, which start a sequence, are surely valid
// UTF-8 made of ASCII and two-byte characters: 16, or 15 when the last byte
// starts a character that runs on; 0 when they hold anything else, or a
// fault, for the exact reading to find. The form of Cyrillic text and of
// most Latin text.
inline std::size_t AsciiAndTwoByteRun(const unsigned char* s)
{
    // Bytes compared as signed: ASCII is 0..7F, continuation bytes 80..BF
    // are -128..-65, leads C2..DF are -62..-33.
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i ascii = _mm_cmpgt_epi8(block, _mm_set1_epi8(-1));
    const __m128i continuation = _mm_cmplt_epi8(block, _mm_set1_epi8(-64));
    const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(-63)),
                                       _mm_cmplt_epi8(block, _mm_set1_epi8(-32)));
    const unsigned known = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ascii, continuation), lead)));
    const unsigned leads = unsigned(_mm_movemask_epi8(lead));
    const unsigned continuations = unsigned(_mm_movemask_epi8(continuation));
    // Every continuation byte right after a lead, and every lead but the
    // last byte's followed by one.
    if (known != 0xFFFF || continuations != ((leads << 1) & 0xFFFF))
        return 0;
    return leads & 0x8000 ? 15 : 16;
}

} // namespace

// Source: RFC 3629, section 4 (the syntax of UTF-8 byte sequences).
std::optional<std::size_t> FirstInvalidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto continuation = [s](std::size_t at) { return (s[at] & 0xC0) == 0x80; };
    std::size_t i = 0;
    // Where the sixteen bytes at a time fail, the exact reading goes on to
    // here before they are tried again.
    std::size_t exactUntil = 0;
    while (i < n) {
        if (i >= exactUntil) {
            while (i + 16 <= n) {
                const std::size_t run = AsciiAndTwoByteRun(s + i);
                if (run == 0)
                    break;
                i += run;
            }
            exactUntil = i + 16;
            if (i >= n)
                break;
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            // Then eight ASCII bytes at a time: Latin text is mostly ASCII.
            ++i;
            std::uint64_t word;
            while (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0))
                i += 8;
            continue;
        }
        // Two bytes, the form of every Cyrillic letter, first, and then two
        // such characters at a time: a lead byte C2..DF and a continuation
        // byte each, read as one little-endian word.
        if (b >= 0xC2 && b <= 0xDF) {
            if (i + 1 >= n || !continuation(i + 1))
                return i;
            i += 2;
            std::uint32_t pair;
            while (i + 4 <= n && (std::memcpy(&pair, s + i, 4), (pair & 0xC0E0C0E0u) == 0x80C080C0u)
                   && (pair & 0x1Eu) != 0 && (pair & 0x1E0000u) != 0)
                i += 4;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;  // no overlong forms
            else if (b == 0xED)
                high = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;  // no overlong forms
            else if (b == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return i;
        }
        if (i + length > n || s[i + 1] < low || s[i + 1] > high)
            return i;
        for (std::size_t k = 2; k < length; ++k)
            if (!continuation(i + k))
                return i;
        i += length;
    }
    return std::nullopt;
}

Output::Output(std::string path) : path_(std::move(path))
{
    if (path_.empty()) {
        fd_ = STDOUT_FILENO;
        return;
    }
    std::string pattern = path_ + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    temporary_ = name.data();
}

Output::~Output()
{
    // A file not put in place by finish() goes.
    if (!temporary_.empty() && !finished_) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void Output::write(std::string_view bytes)
{
    if (error_ == 0 && !WriteAll(fd_, bytes))
        error_ = errno;
}

std::string Output::finish()
{
    if (!temporary_.empty() && error_ == 0) {
        // The new file gets the old one's permissions, or those that a new
        // file gets under the umask.
        struct stat old {};
        mode_t mode = 0666;
        if (::stat(path_.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode &= ~mask;
        }
        if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
            error_ = errno;
        const int closed = ::close(fd_);
        if (closed != 0 && error_ == 0)
            error_ = errno;
        if (error_ == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0)
            error_ = errno;
        if (error_ != 0)
            ::unlink(temporary_.c_str());
        finished_ = true;
    }
    return error_ == 0 ? std::string() : SystemError(error_);
}

} // namespace Glyphmill::Cli
