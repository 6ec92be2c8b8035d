// SPDX-License-Identifier: MIT
#include "clipboard/TextForms.h"

#include "conversions/Utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

namespace Glyphmill::Selection {
namespace {

// The text forms in order of preference.
constexpr std::array<std::string_view, 5> PreferredForms = {
    "UTF8_STRING",
    "text/plain;charset=utf-8",
    "COMPOUND_TEXT",
    // then any other "text/plain;charset=...", then:
    "STRING",
    "TEXT",
};

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The charset of a "text/plain;charset=..." target, lower case; empty for
// anything else.
std::string CharsetOf(std::string_view target)
{
    const std::string lower = Lower(target);
    constexpr std::string_view prefix = "text/plain;charset=";
    return StartsWith(lower, prefix) ? lower.substr(prefix.size()) : std::string();
}

// Converts bytes in charset to UTF-8 with the C library's iconv. False when
// the charset is unknown or the bytes are not valid in it.
bool IconvToUtf8(const std::string& charset, std::string_view bytes, std::string& out)
{
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == iconv_t(-1))
        return false;
    std::vector<char> in(bytes.begin(), bytes.end());
    char* src = in.data();
    std::size_t srcLeft = in.size();
    std::string result;
    std::vector<char> buffer(std::max<std::size_t>(4 * in.size(), 64));
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        result.append(buffer.data(), buffer.size() - dstLeft);
        if (r == std::size_t(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (ok)
        out += result;
    return ok;
}

// The character sets that COMPOUND_TEXT designates into GR with "ESC - F":
// the 96-character ISO 8859 parts, by their final byte (ECMA-35 registry).
constexpr std::array<std::pair<char, const char*>, 10> CompoundGrSets = {{
    {'A', "ISO-8859-1"}, {'B', "ISO-8859-2"}, {'C', "ISO-8859-3"}, {'D', "ISO-8859-4"},
    {'F', "ISO-8859-7"}, {'G', "ISO-8859-6"}, {'H', "ISO-8859-8"}, {'L', "ISO-8859-5"},
    {'M', "ISO-8859-9"}, {'b', "ISO-8859-15"},
}};

// Decodes COMPOUND_TEXT (the X Consortium's ISO 2022 profile) as its owners
// write it: ASCII in GL, an ISO 8859 part in GR (Latin-1 until another is
// designated), and UTF-8 segments between "ESC % G" and "ESC % @". False for
// anything else, so that no character is guessed.
bool DecodeCompoundText(std::string_view bytes, std::string& out)
{
    std::string gr = "ISO-8859-1";
    std::size_t i = 0;
    std::string run; // GR bytes waiting to be converted
    const auto flush = [&]() {
        if (run.empty())
            return true;
        const bool ok = IconvToUtf8(gr, run, out);
        run.clear();
        return ok;
    };
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {
            if (!flush())
                return false;
            if (bytes.substr(i, 3) == "\x1B(B") {
                i += 3;
            } else if (bytes.substr(i, 2) == "\x1B-" && i + 2 < bytes.size()) {
                const char final = bytes[i + 2];
                const auto set = std::find_if(CompoundGrSets.begin(), CompoundGrSets.end(),
                                              [final](const auto& s) { return s.first == final; });
                if (set == CompoundGrSets.end())
                    return false;
                gr = set->second;
                i += 3;
            } else if (bytes.substr(i, 3) == "\x1B%G") {
                const std::size_t end = bytes.find("\x1B%@", i + 3);
                const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
                out.append(bytes.substr(i + 3, stop - (i + 3)));
                i = end == std::string_view::npos ? bytes.size() : end + 3;
            } else {
                return false;
            }
        } else if (c >= 0xA0) {
            run += char(c);
            ++i;
        } else if (c < 0x80) {
            // The right half's run so far comes first: the text's order.
            if (!flush())
                return false;
            out += char(c);
            ++i;
        } else {
            return false; // C1 controls are not part of compound text
        }
    }
    return flush();
}

} // namespace

std::vector<std::string> TextFormsInOrder(const std::vector<std::string>& offered)
{
    std::vector<std::string> order;
    const auto take = [&](std::string_view form) {
        if (std::find(offered.begin(), offered.end(), form) != offered.end()
            && std::find(order.begin(), order.end(), form) == order.end())
            order.emplace_back(form);
    };
    for (std::size_t i = 0; i < 3; ++i)
        take(PreferredForms[i]);
    for (const std::string& form : offered)
        if (!CharsetOf(form).empty())
            take(form);
    for (std::size_t i = 3; i < PreferredForms.size(); ++i)
        take(PreferredForms[i]);
    take("text/plain");
    return order;
}

std::optional<std::string> ChooseTextForm(const std::vector<std::string>& offered)
{
    std::vector<std::string> order = TextFormsInOrder(offered);
    if (order.empty())
        return std::nullopt;
    return std::move(order.front());
}

bool IsUtf8Form(const std::string& form)
{
    if (form == "UTF8_STRING" || form == "text/plain" || form == "TEXT")
        return true;
    const std::string charset = CharsetOf(form);
    return charset == "utf-8" || charset == "utf8";
}

bool ToUtf8(const std::string& format, std::string bytes, std::string& utf8)
{
    if (IsUtf8Form(format)) {
        utf8 = std::move(bytes);
        return true;
    }
    if (format == "COMPOUND_TEXT")
        return DecodeCompoundText(bytes, utf8);
    if (format == "STRING")
        return IconvToUtf8("ISO-8859-1", bytes, utf8);
    const std::string charset = CharsetOf(format);
    return !charset.empty() && IconvToUtf8(charset, bytes, utf8);
}

std::size_t InvalidUtf8Bytes(std::string_view utf8)
{
    std::size_t invalid = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = Str::Utf8::SequenceLength(utf8, i);
        invalid += length == 0;
        i += length == 0 ? 1 : length;
    }
    return invalid;
}

std::size_t ReplaceInvalidUtf8(std::string& text)
{
    const std::size_t invalid = InvalidUtf8Bytes(text);
    if (invalid > 0)
        text = Str::Utf8::MarkEachInvalidByte(text);
    return invalid;
}

void DropTerminator(std::string& text)
{
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
}

bool IsTextForm(const std::string& form)
{
    return std::find(PreferredForms.begin(), PreferredForms.end(), form) != PreferredForms.end() ||
           form == "text/plain" || !CharsetOf(form).empty();
}

} // namespace Glyphmill::Selection
