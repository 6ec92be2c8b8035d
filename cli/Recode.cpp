// SPDX-License-Identifier: MIT
#include "cli/Recode.h"


#include <cmath>
#include <cstdio>
#include <cstring>

#include "boundary/LineCodec.h"
#include "conversions/TextRoom.h"
#include "cli/Files.h"
#include "conversions/Cipher.h"

namespace Glyphmill::Cli {

// Finds a conversion by name, runs it over UTF-8 text, and renders repair candidates as JSON. A
// name goes through FindMode to a row of this table; RecodeText serves the rows with a recode
// pointer and the two cipher rows, while automatic repair goes through the RepairWhole overloads.
// Those pass the work to Repair::RepairText and add a readable account of what was undone. The
// functions share no changing state. Rows point into RecodeModes by position, so reordering that
// array would change what a name does.
const ToolMode ToolModes[8] = {
    {"auto", ToolAction::AutoRepair, nullptr, "find how the text was garbled and undo it"},
    {"koi8r-to-1251", ToolAction::Recode, &RecodeModes[0], "KOI8-R text read as Windows-1251"},
    {"1251-to-koi8r", ToolAction::Recode, &RecodeModes[1], "Windows-1251 text read as KOI8-R"},
    {"1251-to-866", ToolAction::Recode, &RecodeModes[2], "Russian text to DOS 866, as Windows-1251 shows it"},
    {"866-to-1251", ToolAction::Recode, &RecodeModes[3], "DOS 866 text read as Windows-1251"},
    {"translit", ToolAction::Recode, &RecodeModes[4], "Russian letters in Latin ones"},
    {"encrypt", ToolAction::Encrypt, nullptr, "the window's line cipher"},
    {"decrypt", ToolAction::Decrypt, nullptr, "undo the line cipher"},
};

// The match is exact and case-sensitive. The pointer leads into the constant table, so nobody
// frees it; an unknown name gives null.
const ToolMode* FindMode(std::string_view name)
{
    for (const ToolMode& mode : ToolModes)
        if (name == mode.name)
            return &mode;
    return nullptr;
}

// AutoRepair must not come here: a mode with no recode that is not Decrypt is encrypted.
std::string RecodeText(const ToolMode& mode, std::string_view utf8)
{
    if (mode.recode != nullptr) {
        const int index = mode.recode->index;
        // RecodeLines takes a callable for the index; this one gives the same index at every call.
        return PassUtf8(
            utf8, [index](Str::TStrings& lines) { RecodeLines(lines, [index] { return index; }); },
            mode.recode->places);
    }
    const bool decrypt = mode.action == ToolAction::Decrypt;
    return PassUtf8(
        utf8, [decrypt](Str::TStrings& lines) { Str::CryptLines(decrypt, true, lines); }, Str::BytePlaces::Kept);
}

std::optional<std::size_t> RepairWhole(std::string_view utf8, const Repair::Sink& sink,
                                       const Repair::Check& check, std::string* explanation, Repair::Chain* chain)
{
    const std::optional<Repair::Result> repaired = Repair::RepairText(utf8, sink, check);
    // Without a result, explanation and chain keep what they held.
    if (!repaired)
        return std::nullopt;
    const Repair::Result& result = *repaired;
    if (chain != nullptr)
        *chain = result.chain;
    if (explanation != nullptr) {
        std::string& say = *explanation;
        say.clear();
        std::size_t changedParts = 0;
        for (const Repair::Part& part : result.parts)
            changedParts += part.chain.empty() ? 0 : 1;
        // Once one part has changed, unchanged parts are listed too, so the ranges account for
        // every part. A part at offset 100 of size 50 reads "bytes 100..150", the end being
        // exclusive.
        if (result.parts.size() > 1 && changedParts > 0) {
            // Parts garbled differently: each with its own chain.
            for (const Repair::Part& part : result.parts) {
                if (!say.empty())
                    say += "; ";
                say += "bytes " + std::to_string(part.offset) + ".." + std::to_string(part.offset + part.size)
                     + ": " + Repair::DescribeChain(part.chain);
            }
        } else {
            say = Repair::DescribeChain(result.chain);
        }
    }
    return result.lost;
}

Repaired RepairWhole(std::string_view utf8, std::string* explanation)
{
    Repaired repaired;
    // The check always lets the repair go on, and the dereference relies on a result then coming
    // back.
    repaired.lost = *RepairWhole(
        utf8, [&repaired](std::string_view piece) { repaired.text += piece; },
        [](std::size_t, std::string_view) { return true; }, explanation, &repaired.chain);
    return repaired;
}

std::string JsonString(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned{b});
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string CandidateJson(const std::string& input, std::size_t line, std::size_t rank,
                          const Repair::Candidate& candidate)
{
    // "null" also stays for a NaN score.
    char score[32] = "null"; // JSON has no infinities
    if (std::isfinite(candidate.score))
        std::snprintf(score, sizeof score, "%.4f", candidate.score);
    std::string json = "{\"input\":" + JsonString(input);
    if (line > 0)
        json += ",\"line\":" + std::to_string(line);
    // Line breaks inside strings are escaped, so each object takes exactly one line.
    json += ",\"rank\":" + std::to_string(rank) + ",\"chain\":" + JsonString(Repair::DescribeChain(candidate.chain))
          + ",\"score\":" + score + ",\"lost\":" + std::to_string(candidate.lost)
          + ",\"text\":" + JsonString(candidate.text) + "}\n";
    return json;
}

} // namespace Glyphmill::Cli
