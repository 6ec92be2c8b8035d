// SPDX-License-Identifier: MIT
#include "cli/Files.h"

#include "conversions/Cpu.h"

#ifdef GLYPHMILL_X86
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

// Bytes compared as signed: ASCII is 0..7F, continuation bytes 80..BF are
// -128..-65, leads C2..DF are -62..-33. A block is surely valid UTF-8 made
// of ASCII and two-byte characters, the form of Cyrillic text and of most
// Latin text, when every continuation byte follows a lead, every lead is
// followed by one, and nothing else is there. The blocks go at a fixed
// stride, a lead at the end of one carried to the next, so that no load
// waits for the judgement of the block before.

#ifdef GLYPHMILL_X86
// The length of the start of the n bytes at s, which start a character,
// that is such blocks of 32, less a lead left open at its end.
__attribute__((target("avx2")))
std::size_t AsciiAndTwoByteSpanAvx2(const unsigned char* s, std::size_t n)
{
    std::size_t i = 0;
    unsigned open = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i ascii = _mm256_cmpgt_epi8(block, _mm256_set1_epi8(-1));
        const __m256i continuation = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), block);
        const __m256i lead = _mm256_and_si256(_mm256_cmpgt_epi8(block, _mm256_set1_epi8(-63)),
                                              _mm256_cmpgt_epi8(_mm256_set1_epi8(-32), block));
        const auto known = unsigned(_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(ascii, continuation), lead)));
        const auto leads = unsigned(_mm256_movemask_epi8(lead));
        const auto continuations = unsigned(_mm256_movemask_epi8(continuation));
        if (known != 0xFFFFFFFFu || continuations != ((leads << 1) | open))
            break;
        open = leads >> 31;
    }
    return i - open;
}
#endif

// The same where the processor has AVX2; elsewhere nothing, and the exact
// reading takes all.
std::size_t AsciiAndTwoByteSpan(const unsigned char* s, std::size_t n)
{
#ifdef GLYPHMILL_X86
    static const bool avx2 = Str::detail::CpuHas(Str::detail::CpuFeature::Avx2);
    if (avx2)
        return AsciiAndTwoByteSpanAvx2(s, n);
#endif
    (void)s;
    (void)n;
    return 0;
}

} // namespace

// Source: RFC 3629, section 4 (the syntax of UTF-8 byte sequences).
std::optional<std::size_t> FirstInvalidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto continuation = [s](std::size_t at) { return (s[at] & 0xC0) == 0x80; };
    std::size_t i = 0;
    // Where the blocks fail, the exact reading goes on to here before they
    // are tried again.
    std::size_t exactUntil = 0;
    while (i < n) {
        if (i >= exactUntil) {
            i += AsciiAndTwoByteSpan(s + i, n - i);
            exactUntil = i + 32;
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
