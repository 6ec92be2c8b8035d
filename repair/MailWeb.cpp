// SPDX-License-Identifier: MIT
// The encodings of mail and the web (see Shapes.h).
#include "conversions/Utf8.h"
#include "repair/ShapeText.h"
#include "repair/Shapes.h"

#include <cctype>

namespace Glyphmill::Repair::detail {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// RFC 4648's alphabet; padding may be left out.
std::optional<std::string> Base64(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=')
        --end;
    if (text.size() - end > 2)
        return std::nullopt;
    std::string out;
    unsigned bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const int v = Base64Value(text[i]);
        if (v < 0)
            return std::nullopt;
        bits = ((bits << 6) | static_cast<unsigned>(v)) & 0xFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    if (held >= 6)
        return std::nullopt; // a lone sixth of a byte
    return out;
}

// The byte of =XX at text[at], or -1.
int HexByteAt(std::string_view text, std::size_t at)
{
    if (at + 2 >= text.size() || text[at] != '=' || HexValue(text[at + 1]) < 0 || HexValue(text[at + 2]) < 0)
        return -1;
    return HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]);
}

// RFC 2047's Q: '_' a space, =XX a byte.
std::optional<std::string> QEncoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            const int byte = HexByteAt(text, i);
            if (byte < 0)
                return std::nullopt;
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Word {
    std::string text; // decoded, UTF-8
    std::size_t size; // of the encoded word
};

// An encoded word at text[at] ("=?"): =?charset?B?...?= or =?charset?Q?...?=,
// the charset perhaps with a language after '*'.
std::optional<Word> EncodedWordAt(std::string_view text, std::size_t at)
{
    constexpr std::size_t LongestWord = 75 * 4; // RFC 2047 says 75; programs write longer
    const std::size_t charsetEnd = text.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 3 >= text.size() || text[charsetEnd + 2] != '?')
        return std::nullopt;
    const std::size_t end = text.find("?=", charsetEnd + 3);
    if (end == std::string_view::npos || end - at > LongestWord)
        return std::nullopt;
    std::string_view charset = text.substr(at + 2, charsetEnd - at - 2);
    charset = charset.substr(0, charset.find('*'));
    const std::optional<Encoding> encoding = CharsetNamed(charset);
    const std::string_view data = text.substr(charsetEnd + 3, end - charsetEnd - 3);
    for (const char c : data)
        if (IsBlank(c) || c == '?')
            return std::nullopt;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[charsetEnd + 1])));
    if (!encoding || (kind != 'B' && kind != 'Q'))
        return std::nullopt;
    const std::optional<std::string> bytes = kind == 'B' ? Base64(data) : QEncoded(data);
    if (!bytes)
        return std::nullopt;
    if (bytes->empty())
        return Word{std::string(), end + 2 - at};
    Segment run;
    run.run.bytes = *bytes;
    run.run.written.assign(bytes->size(), std::string_view());
    std::optional<std::string> decoded = DecodeRuns({run}, [](std::size_t, char32_t) { return true; }, encoding);
    if (!decoded)
        return std::nullopt;
    return Word{std::move(*decoded), end + 2 - at};
}

bool OnlyBlanks(std::string_view text)
{
    for (const char c : text)
        if (!IsBlank(c))
            return false;
    return true;
}

// Where a soft line break (=, blanks, a line break or the end) starts at
// text[at], its length; else 0.
std::size_t SoftBreakAt(std::string_view text, std::size_t at)
{
    std::size_t i = at + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size())
        return i - at;
    if (text[i] == '\n')
        return i + 1 - at;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        return i + 2 - at;
    return 0;
}

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A URL: a word with a scheme, or one that starts as a web address does.
bool IsUrl(std::string_view word)
{
    return word.find("://") != std::string_view::npos || word.substr(0, 4) == "www.";
}

} // namespace

std::optional<std::string> DecodeMimeWords(std::string_view utf8)
{
    std::string out;
    std::size_t copied = 0;
    std::size_t lastWordEnd = std::string_view::npos;
    for (std::size_t at = utf8.find("=?"); at != std::string_view::npos; at = utf8.find("=?", at)) {
        const std::optional<Word> word = EncodedWordAt(utf8, at);
        if (!word) {
            at += 2;
            continue;
        }
        const std::string_view between = utf8.substr(copied, at - copied);
        if (lastWordEnd != copied || !OnlyBlanks(between))
            out += between;
        out += word->text;
        at += word->size;
        copied = lastWordEnd = at;
    }
    if (lastWordEnd == std::string_view::npos)
        return std::nullopt;
    out += utf8.substr(copied);
    return out;
}

std::optional<std::string> DecodeQuotedPrintable(std::string_view utf8)
{
    // Every '=' of a quoted-printable body starts a byte or a soft break:
    // text with any other is none.
    Segments segments;
    std::vector<std::string> literals; // each segment's literal text, soft breaks taken out
    std::string literal;
    Segment run;
    std::size_t high = 0;
    const auto endRun = [&] {
        if (run.run.bytes.empty())
            return;
        segments.emplace_back();
        literals.push_back(std::move(literal));
        literal.clear();
        segments.push_back(std::move(run));
        literals.emplace_back();
        run = Segment();
    };
    for (std::size_t at = 0; at < utf8.size();) {
        if (utf8[at] != '=') {
            endRun();
            literal += utf8[at++];
            continue;
        }
        if (at + 2 < utf8.size() && IsUpperHex(utf8[at + 1]) && IsUpperHex(utf8[at + 2])) {
            const int byte = HexByteAt(utf8, at);
            if (byte >= 0x80)
                ++high;
            run.run.bytes += static_cast<char>(byte);
            run.run.written.push_back(utf8.substr(at, 3));
            at += 3;
            continue;
        }
        const std::size_t soft = SoftBreakAt(utf8, at);
        if (soft == 0)
            return std::nullopt;
        at += soft; // a soft break inside a run of bytes goes on with the run
    }
    endRun();
    if (high == 0)
        return std::nullopt;
    segments.emplace_back();
    literals.push_back(std::move(literal));
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (segments[i].run.bytes.empty())
            segments[i].literal = literals[i];
    return DecodeRuns(segments, [](std::size_t, char32_t) { return true; });
}

std::optional<std::string> DecodePercentEncoding(std::string_view utf8)
{
    const auto byteAt = [&](std::size_t at) {
        if (at + 2 >= utf8.size() || utf8[at] != '%' || HexValue(utf8[at + 1]) < 0 || HexValue(utf8[at + 2]) < 0)
            return -1;
        return HexValue(utf8[at + 1]) * 16 + HexValue(utf8[at + 2]);
    };
    Segments segments;
    std::vector<bool> inUrl; // of each segment
    std::size_t copied = 0;
    for (std::size_t at = utf8.find('%'); at != std::string_view::npos; at = utf8.find('%', at)) {
        if (byteAt(at) < 0) {
            ++at;
            continue;
        }
        std::size_t wordStart = at;
        while (wordStart > 0 && !IsBlank(utf8[wordStart - 1]))
            --wordStart;
        std::size_t wordEnd = at;
        while (wordEnd < utf8.size() && !IsBlank(utf8[wordEnd]))
            ++wordEnd;
        segments.push_back({utf8.substr(copied, at - copied), {}});
        inUrl.push_back(false);
        Segment run;
        for (int byte = byteAt(at); byte >= 0; byte = byteAt(at)) {
            run.run.bytes += static_cast<char>(byte);
            run.run.written.push_back(utf8.substr(at, 3));
            at += 3;
        }
        segments.push_back(std::move(run));
        inUrl.push_back(IsUrl(utf8.substr(wordStart, wordEnd - wordStart)));
        copied = at;
    }
    if (segments.empty())
        return std::nullopt;
    segments.push_back({utf8.substr(copied), {}});
    inUrl.push_back(false);
    // In a URL a letter is shown as itself; a reserved character, a space
    // or a '%' decoded would change what the URL says.
    return DecodeRuns(segments,
                      [&](std::size_t segment, char32_t c) { return !inUrl[segment] || IsNonAsciiLetter(c); });
}

} // namespace Glyphmill::Repair::detail
