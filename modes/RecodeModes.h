// SPDX-License-Identifier: MIT
// The five conversion modes of the mode selector and the recode pass that
// applies the selected one to every line of a line list. Qt-free.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "conversions/Str.h"

namespace Glyphmill {

struct RecodeModeInfo {
    int index;               // the selector's item index
    const char* item;        // the selector's item caption (UTF-8)
    const char* spoken;      // the item's accessible name, in words, for screen readers
    const char* caption;     // the main window's caption after choosing the mode
    const char* title;       // the application title after choosing the mode
    void (*convert)(std::string&);
    Str::BytePlaces places;  // what convert does with the bytes it leaves alone
};

extern const std::array<RecodeModeInfo, 5> RecodeModes;

// The mode that a selector index stands for: 0 or less, and anything above
// 4, is mode 0.
const RecodeModeInfo& ModeForIndex(int recodeMode);

// Converts every line of lines in place with the mode that recodeMode()
// reports, asked afresh for each line. The line count is read once; every
// line is replaced, changed or not.
void RecodeLines(Str::TStrings& lines, const std::function<int()>& recodeMode);

} // namespace Glyphmill
