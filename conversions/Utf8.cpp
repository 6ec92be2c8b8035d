// SPDX-License-Identifier: MIT
#include "conversions/Utf8.h"

#include "conversions/Cpu.h"

#ifdef GLYPHMILL_X86
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace Str::Utf8 {

std::size_t SequenceLength(std::string_view bytes, std::size_t at)
{
    std::size_t used = 0;
    bool valid = false;
    ReadSequence(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), at, used, valid);
    return valid ? used : 0;
}

std::size_t Read(std::string_view utf8, std::u32string& out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t invalid = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (bytes[i] < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        std::size_t used = 0;
        bool valid = false;
        out.push_back(ReadSequence(bytes, utf8.size(), i, used, valid));
        invalid += !valid;
        i += used;
    }
    return invalid;
}

std::string MarkEachInvalidByte(std::string_view utf8)
{
    std::string marked;
    marked.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = SequenceLength(utf8, i);
        if (length == 0) {
            marked += ReplacementUtf8;
            ++i;
        } else {
            marked.append(utf8, i, length);
            i += length;
        }
    }
    return marked;
}

void Append(std::u32string_view text, std::string& out)
{
    char bytes[4];
    for (const char32_t point : text)
        out.append(bytes, Encode(point, bytes));
}

namespace {

// Bytes compared as signed: ASCII is 0..7F, continuation bytes 80..BF are
// -128..-65, leads C2..DF are -62..-33. A block is surely valid UTF-8 made
// of ASCII and two-byte characters, the form of Cyrillic text and of most
// Latin text, when every continuation byte follows a lead, every lead is
// followed by one, and nothing else is there. The blocks go at a fixed
// stride, a lead at the end of one carried to the next, so that no load
// waits for the judgement of the block before.
constexpr std::size_t Avx2Block = 32;

#ifdef GLYPHMILL_X86
// The length of the start of the n bytes at s, which start a character,
// that is such blocks of 32, less a lead left open at its end.
__attribute__((target("avx2")))
std::size_t AsciiAndTwoByteSpanAvx2(const unsigned char* s, std::size_t n)
{
    std::size_t i = 0;
    unsigned open = 0;
    for (; i + Avx2Block <= n; i += Avx2Block) {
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

// The same on path where it has a vector kernel; elsewhere nothing, and
// the exact reading takes all.
std::size_t AsciiAndTwoByteSpan(const unsigned char* s, std::size_t n, CheckPath path)
{
#ifdef GLYPHMILL_X86
    if (path == CheckPath::Avx2)
        return AsciiAndTwoByteSpanAvx2(s, n);
#endif
    (void)s;
    (void)n;
    (void)path;
    return 0;
}

CheckPath Checked(CheckPath path)
{
    return CheckPathAvailable(path) ? path : CheckPath::Scalar;
}

} // namespace

bool CheckPathAvailable(CheckPath path)
{
    switch (path) {
    case CheckPath::Scalar:
        return true;
    case CheckPath::Avx2:
        return detail::CpuHas(detail::CpuFeature::Avx2);
    }
    return false;
}

// Source: RFC 3629, section 4 (the syntax of UTF-8 byte sequences).
std::optional<std::size_t> FirstInvalid(std::string_view bytes, CheckPath path)
{
    path = Checked(path);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Where the blocks fail, the exact reading goes on to here before they
    // are tried again.
    std::size_t exactUntil = 0;
    while (i < n) {
        if (i >= exactUntil) {
            i += AsciiAndTwoByteSpan(s + i, n - i, path);
            exactUntil = i + Avx2Block;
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
            if (i + 1 >= n || !IsContinuation(s[i + 1]))
                return i;
            i += 2;
            std::uint32_t pair;
            while (i + 4 <= n && (std::memcpy(&pair, s + i, 4), (pair & 0xC0E0C0E0u) == 0x80C080C0u)
                   && (pair & 0x1Eu) != 0 && (pair & 0x1E0000u) != 0)
                i += 4;
            continue;
        }
        const Lead shape = LeadOf(b);
        const auto length = static_cast<std::size_t>(shape.length);
        if (length == 0 || i + length > n || s[i + 1] < shape.secondLow || s[i + 1] > shape.secondHigh)
            return i;
        for (std::size_t k = 2; k < length; ++k)
            if (!IsContinuation(s[i + k]))
                return i;
        i += length;
    }
    return std::nullopt;
}

std::optional<std::size_t> FirstInvalid(std::string_view bytes)
{
    static const CheckPath fastest = Checked(CheckPath::Avx2);
    return FirstInvalid(bytes, fastest);
}

} // namespace Str::Utf8
