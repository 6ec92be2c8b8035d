// SPDX-License-Identifier: MIT
// UTF-8 read, checked and written in one place, for every layer: the shape
// of a well-formed sequence (RFC 3629, section 4: no overlong forms, no
// surrogates, nothing above U+10FFFF), a lenient reader that marks what is
// not well-formed, a checker with a vector path, and the encoder.
// Standard C++17 only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Str::Utf8 {

// U+FFFD, the character that stands for what could not be read.
constexpr char32_t Replacement = 0xFFFD;
// Its UTF-8.
constexpr std::string_view ReplacementUtf8 = "\xEF\xBF\xBD";

constexpr bool IsContinuation(unsigned unit)
{
    return unit >= 0x80 && unit <= 0xBF;
}

// The start of the character that the byte at `at` (below text.size())
// belongs to: `at` itself, or back over the continuation bytes before it,
// never before 0.
inline std::size_t CharStart(std::string_view text, std::size_t at)
{
    while (at > 0 && IsContinuation(static_cast<unsigned char>(text[at])))
        --at;
    return at;
}

// The length of the sequence of two to four bytes that lead starts and the
// range its second byte must be in (which rules out overlong forms,
// surrogates and points above U+10FFFF); length 0 for ASCII and for a byte
// that starts none.
struct Lead {
    int length;
    unsigned secondLow, secondHigh;
};

// Source: RFC 3629, section 4 (the syntax of UTF-8 byte sequences).
constexpr Lead LeadOf(unsigned lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Reads one sequence at units[i] of size units (bytes, or wider units of
// which only 0x00..0xFF are bytes): returns its code point and sets used
// to the units that form it, or returns Replacement with used set to the
// length of its valid start (at least 1), and valid false, where it is cut
// short or ill-formed: each ill-formed sequence, its maximal valid start,
// is one U+FFFD, as Unicode recommends.
template <typename Unit>
inline char32_t ReadSequence(const Unit* units, std::size_t size, std::size_t i, std::size_t& used, bool& valid)
{
    const unsigned lead = units[i];
    valid = true;
    used = 1;
    if (lead < 0x80)
        return lead;
    // Two-byte sequences, all of Cyrillic, first.
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size && IsContinuation(units[i + 1])) {
        used = 2;
        return static_cast<char32_t>((lead & 0x1F) << 6 | (units[i + 1] & 0x3F));
    }
    const Lead shape = LeadOf(lead);
    valid = false;
    if (shape.length == 0)
        return Replacement;
    char32_t point = lead & (0x7Fu >> shape.length);
    for (int k = 1; k < shape.length; ++k) {
        if (i + used >= size)
            return Replacement;
        const unsigned unit = units[i + used];
        const bool fits = k == 1 ? unit >= shape.secondLow && unit <= shape.secondHigh : IsContinuation(unit);
        if (!fits)
            return Replacement;
        point = (point << 6) | (unit & 0x3F);
        ++used;
    }
    valid = true;
    return point;
}

// The length (1 to 4) of the well-formed sequence that starts at bytes[at],
// or 0 where none does.
std::size_t SequenceLength(std::string_view bytes, std::size_t at);

// Appends the code points of utf8 to out, each ill-formed sequence as one
// U+FFFD (see ReadSequence); returns how many there were.
std::size_t Read(std::string_view utf8, std::u32string& out);

// utf8 with each byte of every ill-formed sequence replaced by U+FFFD, one
// for each byte, as Qt's decoder reads such bytes into the field.
std::string MarkEachInvalidByte(std::string_view utf8);

// The code point of the sequence at s in text already known to be valid
// UTF-8, and in length its length: no check of its own.
inline char32_t ReadValid(const unsigned char* s, std::size_t& length)
{
    const unsigned char lead = s[0];
    if (lead >= 0xF0) {
        length = 4;
        return char32_t(lead & 0x07) << 18 | char32_t(s[1] & 0x3F) << 12 | char32_t(s[2] & 0x3F) << 6
             | (s[3] & 0x3F);
    }
    if (lead >= 0xE0) {
        length = 3;
        return char32_t(lead & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    }
    if (lead >= 0xC0) {
        length = 2;
        return char32_t(lead & 0x1F) << 6 | (s[1] & 0x3F);
    }
    length = 1;
    return lead;
}

// The UTF-8 of point (below U+110000) in out; returns its length, 1 to 4.
constexpr std::size_t Encode(char32_t point, char* out)
{
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
}

// The UTF-8 of a character below U+10000, its length first: {length, then
// one to three bytes}, the form in which tables of characters keep it, so
// that a writer may copy three bytes and move on by the length.
constexpr std::array<char, 4> LengthAndUtf8(char32_t point)
{
    std::array<char, 4> utf8{};
    utf8[0] = static_cast<char>(Encode(point, utf8.data() + 1));
    return utf8;
}

// Appends the UTF-8 of the code points of text to out.
void Append(std::u32string_view text, std::string& out);

// The ways the check can go: every one gives the same answer.
enum class CheckPath {
    Scalar, // a character at a time, ASCII eight bytes and two-byte pairs two at a time; everywhere
    Avx2,   // stretches of ASCII and two-byte characters 32 bytes at a time, the rest as Scalar
};

constexpr std::array<CheckPath, 2> AllCheckPaths = {CheckPath::Scalar, CheckPath::Avx2};

// Whether this processor (and this build's architecture) can run path.
bool CheckPathAvailable(CheckPath path);

// The offset of the first byte that does not begin a well-formed sequence,
// or nothing when all of bytes is UTF-8. A path that is not available falls
// back to CheckPath::Scalar.
std::optional<std::size_t> FirstInvalid(std::string_view bytes, CheckPath path);
// The same through the fastest available path.
std::optional<std::size_t> FirstInvalid(std::string_view bytes);

inline bool IsValid(std::string_view bytes)
{
    return !FirstInvalid(bytes).has_value();
}

} // namespace Str::Utf8
