// SPDX-License-Identifier: MIT
// What the shape decoders share: which characters are text, and bytes
// written as escapes read in the encoding they were in.
#pragma once

#include "repair/Repair.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Glyphmill::Repair::detail {

bool IsCyrillicLetter(char32_t c);
// A letter of the Cyrillic, Latin or Greek scripts outside ASCII.
bool IsNonAsciiLetter(char32_t c);
// A character that text is made of: no control character but tab and line
// breaks, no surrogate, no noncharacter.
bool IsTextCharacter(char32_t c);

std::size_t CyrillicLetters(const std::u32string& text);
// Whether text, of which letters are Cyrillic, costs little enough for
// each under the model of Russian text.
bool ReadsAsRussian(const std::u32string& text, std::size_t letters);

// A text split into what stays as written and runs of bytes written as
// escapes: each byte with how it was written.
struct EscapedRun {
    std::string bytes;
    std::vector<std::string_view> written; // one a byte
};
struct Segment {
    std::string_view literal;  // what stays as written, where run is empty
    EscapedRun run;
};
using Segments = std::vector<Segment>;

// Says, for a character decoded from the run of segment index, whether it is
// shown as a character (true) or stays as it was written.
using ShowDecoded = std::function<bool(std::size_t segment, char32_t c)>;

// The segments with their runs decoded: in charset where it is given (the
// bytes must be text there), else in UTF-8 where every run is valid UTF-8,
// else in the Cyrillic code page whose text reads best as Russian. Nothing
// where the decoded characters hold fewer than two Cyrillic letters, or
// something other than text, or read as no Russian.
std::optional<std::string> DecodeRuns(const Segments& segments, const ShowDecoded& show,
                                      std::optional<Encoding> charset = std::nullopt);

// The engine's encoding of a charset named in mail (case aside), or nothing.
std::optional<Encoding> CharsetNamed(std::string_view name);

int HexValue(char c);

} // namespace Glyphmill::Repair::detail
