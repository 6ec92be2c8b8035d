// SPDX-License-Identifier: MIT
// What glyphmill-recode does to one text: the modes of its --mode option,
// each a pass of the window over the text's lines, or the automatic repair.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "modes/RecodeModes.h"
#include "repair/Repair.h"

namespace Glyphmill::Cli {

// What a mode of the tool does with the text.
enum class ToolAction {
    Recode,      // the window's pass of one of its modes
    AutoRepair,  // find how the text was garbled and undo it
    Encrypt,     // the window's line cipher
    Decrypt,
};

struct ToolMode {
    const char* name;               // the value of --mode
    ToolAction action;
    const RecodeModeInfo* recode;   // with ToolAction::Recode, the window's mode; else nullptr
    const char* description;        // for --help
};

// The modes, auto first: it is the default.
extern const ToolMode ToolModes[8];

// The mode named, or nullptr.
const ToolMode* FindMode(std::string_view name);

// A fixed mode's pass over valid UTF-8 text, exactly as the window makes it
// on the same text: the same line breaks, and every character outside
// Windows-1251 back in its place.
std::string RecodeText(const ToolMode& mode, std::string_view utf8);

// The automatic repair of valid UTF-8 text, as a whole or, with eachLine,
// every line on its own (lines end at LF, CR LF or CR, each keeping its own).
struct Repaired {
    std::string text;
    std::size_t lost = 0;  // characters that could not be rebuilt
    Repair::Chain chain;   // the garbling undone over the largest part; empty when nothing was
};
Repaired RepairWhole(std::string_view utf8, std::string* explanation);
// The same handed to sink a run at a time, every run given to check
// before any is handed on; returns the characters that could not be
// rebuilt, or nothing, with nothing handed on, where check stops it.
std::optional<std::size_t> RepairWhole(std::string_view utf8, const Repair::Sink& sink,
                                       const Repair::Check& check, std::string* explanation,
                                       Repair::Chain* chain = nullptr);
// Calls onLine(number, line, break) for every line of utf8, numbered from
// first; returns the number after the last.
template <typename OnLine>
std::size_t ForEachLine(std::string_view utf8, std::size_t first, OnLine&& onLine);

// One line of JSON for a candidate repair.
std::string CandidateJson(const std::string& input, std::size_t line, std::size_t rank,
                          const Repair::Candidate& candidate);

// A string as a JSON string literal, quotes included (valid UTF-8 in).
std::string JsonString(std::string_view utf8);

template <typename OnLine>
std::size_t ForEachLine(std::string_view utf8, std::size_t first, OnLine&& onLine)
{
    std::size_t number = first;
    while (!utf8.empty()) {
        const std::size_t end = utf8.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            onLine(number, utf8, std::string_view());
            return number + 1;
        }
        const std::size_t breakLength = utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n' ? 2 : 1;
        onLine(number++, utf8.substr(0, end), utf8.substr(end, breakLength));
        utf8.remove_prefix(end + breakLength);
    }
    return number;
}

} // namespace Glyphmill::Cli
