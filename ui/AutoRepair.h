// SPDX-License-Identifier: MIT
// The repair engine as the window uses it: the clipboard's UTF-8 in and
// out, and what the bottom bar says about a repair.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

#include "repair/Repair.h"

namespace Glyphmill::AutoRepair {

struct Repaired {
    std::string text;         // the repaired text as UTF-8; with an empty chain, unused
    Repair::Chain chain;      // empty: the text was left as it was
    std::size_t lost = 0;     // characters that could not be rebuilt
    std::vector<Repair::Chain> chains; // of the repaired parts, each once, in order; empty: {chain}
    std::size_t parts = 1;    // the parts of the text, repaired or left as they were
    std::size_t repairedParts = 1;
};

// Repairs UTF-8 text; malformed bytes are read as U+FFFD and counted lost.
Repaired RepairText(std::string_view utf8);

// A variant holds the beginning of its text only, enough for the list's
// preview, so that the variants of a huge text cost the memory of one.
inline constexpr std::size_t VariantPreviewBytes = 64 * 1024;
struct Variant {
    Repair::Candidate candidate; // its text the beginning of the repaired (or, for "leave as is", taken) text
    const Repair::Chain& chain() const { return candidate.chain; }
    const std::string& preview() const { return candidate.text; }
};
// The best candidates, best first, "leave as is" among them.
std::vector<Variant> Variants(std::string_view utf8, std::size_t count);
// The chosen variant as a repair of utf8, its whole text built now.
Repaired Chosen(std::string_view utf8, const Variant& variant);

// What the bottom bar says after a repair, in Russian: the chain, or the
// chains and how many parts of the text they repaired, and that the result
// was put on the clipboard, as the window does with every repair.
QString Status(const Repaired& repaired);
// The chain in words for a list, capitalised: "Оставить как есть" for none.
QString ChainCaption(const Repair::Chain& chain);

// The commands that run a fixed mode, for what the bar says after them.
enum class ModeCommand {
    TakeRecodeReturn, // F5: the result is on the clipboard
    TakeAndRecode,    // F8: the clipboard still holds the taken text
    RecodeField,      // F4: the clipboard is not touched
};
struct ModeStatus {
    QString text;           // empty: nothing to say
    bool untilEdit = false; // stale once the field's text changes (the undo it names brings the text back)
};
// What the bar says after a fixed mode, from whether the engine judged the
// text garbled before and after it: where the mode garbled a text that
// looked right, the way back to it; where the text still looks garbled,
// that F6 may repair it. Nothing where the mode did what it should.
ModeStatus AfterMode(ModeCommand command, bool lookedGarbled, bool looksGarbled);

// How much of a text LooksGarbled judges: its beginning, so that judging
// costs the same on any size.
inline constexpr int JudgedCharacters = int(Repair::JudgedUnits);
// Whether the engine judges the beginning of text to be garbled.
bool LooksGarbled(QStringView text);
// The same for UTF-8 text, judging the same beginning.
using Repair::LooksGarbled;

} // namespace Glyphmill::AutoRepair
