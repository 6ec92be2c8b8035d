// SPDX-License-Identifier: MIT
// The repair engine as the window uses it: Unicode text in and out, and
// what the bottom bar says about a repair.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

#include "repair/Repair.h"

namespace Glyphmill::AutoRepair {

struct Repaired {
    QString text;
    Repair::Chain chain;      // empty: the text was left as it was
    std::size_t lost = 0;     // characters that could not be rebuilt
};

Repaired RepairText(QStringView text);

struct Variant {
    QString text;
    Repair::Chain chain;
    std::size_t lost = 0;
};
// The best candidates, best first, "leave as is" among them.
std::vector<Variant> Variants(QStringView text, std::size_t count);

// What the bottom bar says after a repair, in Russian.
QString Status(const Repair::Chain& chain, std::size_t lost);
// The chain in words for a list, capitalised: "Оставить как есть" for none.
QString ChainCaption(const Repair::Chain& chain);

// How much of a text LooksGarbled judges: its beginning, so that judging
// costs the same on any size.
inline constexpr int JudgedCharacters = 16 * 1024;
// Whether the engine judges the beginning of text to be garbled.
bool LooksGarbled(QStringView text);

} // namespace Glyphmill::AutoRepair
