// SPDX-License-Identifier: MIT
#include "modes/RecodeModes.h"

#include <cstddef>

namespace Glyphmill {

// Source: the mode selector's items, their names read out by a screen
// reader (which would read the captions' arrows as "minus greater"), and the
// window caption and application title that each mode sets; the blanks are
// part of the texts.
const std::array<RecodeModeInfo, 5> RecodeModes = {{
    {0, "KOI8-R  ->  Windows", "из KOI8-R в Windows",
     "Перекодировка текста в Clipboard (KOI8-R  ->  WIN)",
     "KOI8-R  ->  WIN", Str::KoiToWin, Str::BytePlaces::Kept},
    {1, "Windows -> KOI8-R", "из Windows в KOI8-R",
     "Перекодировка текста в Clipboard (WIN  ->  KOI8-R  )",
     "WIN  ->  KOI8-R", Str::WinToKoi, Str::BytePlaces::Kept},
    {2, "Windows -> DOS", "из Windows в DOS",
     "Перекодировка текста в Clipboard (WIN  ->  DOS  )",
     "WIN  ->  DOS", Str::WinToDos, Str::BytePlaces::Kept},
    {3, "DOS -> Windows", "из DOS в Windows",
     "Перекодировка текста в Clipboard (DOS  ->  WIN  )",
     "DOS  ->  WIN", Str::DosToWin, Str::BytePlaces::Kept},
    {4, "Windows->\"Птичий\"", "из Windows в «Птичий»",
     "Перекодировка текста в Clipboard (WIN  ->  \"Птичий\"  )",
     "WIN  ->  \"Птичий\"", Str::TranslitLine, Str::BytePlaces::Moved},
}};

const RecodeModeInfo& ModeForIndex(int recodeMode)
{
    if (recodeMode <= 0 || static_cast<std::size_t>(recodeMode) >= RecodeModes.size()) {
        return RecodeModes[0];
    }
    return RecodeModes[static_cast<std::size_t>(recodeMode)];
}

void RecodeLines(Str::TStrings& lines, const std::function<int()>& recodeMode)
{
    const int n = lines.count();
    for (int i = 0; i < n; ++i) {
        std::string line = lines.get(i);
        ModeForIndex(recodeMode()).convert(line);
        lines.replace(i, line);
    }
}

} // namespace Glyphmill
