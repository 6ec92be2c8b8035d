// SPDX-License-Identifier: MIT
// A pass of the fuzzers: one conversion applied to every line of a line
// list, read and replaced in order, as the window's recode pass does.
#pragma once

#include "conversions/LineList.h"

#include <string>

namespace Fuzz {

template <void (*Convert)(std::string&)>
void EachLine(Str::TStrings& lines)
{
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines.get(i);
        Convert(line);
        lines.replace(i, line);
    }
}

} // namespace Fuzz
