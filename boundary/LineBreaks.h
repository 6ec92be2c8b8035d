// Splitting a text into lines while remembering each line's own break, so
// that the text can be put back together byte for byte.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace Glyphmill {

// Every sequence that the text field would turn into a new line.
enum class LineBreak : int {
    LF = 0,                 // "\n", also the break of a line the user types
    CRLF = 1,               // "\r\n"
    CR = 2,                 // a lone "\r"
    ParagraphSeparator = 3, // U+2029
    FrameStart = 4,         // U+FDD0, which the text field also breaks at
    FrameEnd = 5,           // U+FDD1, likewise
};

// The characters of a break; a value outside the enum reads as LF.
QStringView LineBreakText(LineBreak br);

struct SplitText {
    QStringList lines;               // always breaks.size() + 1 entries
    std::vector<LineBreak> breaks;   // breaks[i] follows lines[i]
};

// Splits text at every break; the piece after the last break (empty when
// the text ends with a break) is the last entry of lines.
SplitText SplitLines(QStringView text);
// The exact inverse of SplitLines: lines[0], breaks[0], lines[1], ... .
// A split whose sizes do not match loses nothing either: lines beyond
// breaks.size() + 1 are joined with LF, and breaks beyond the last line
// follow it one after another.
QString JoinLines(const SplitText& split);

} // namespace Glyphmill
