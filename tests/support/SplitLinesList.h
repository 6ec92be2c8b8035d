// SPDX-License-Identifier: MIT
// The plain line list that the tests and the fuzzers hold the others to:
// the lines of a SplitText, read and replaced through a LineCodec, with the
// rules every line list keeps; and a whole text taken through a pass over
// it, as the text field takes text pasted into it.
#pragma once

#include <QString>
#include <QStringView>

#include <string>

#include "boundary/LineBreaks.h"
#include "boundary/LineCodec.h"
#include "boundary/TextBoundary.h"

namespace Glyphmill {

// The pieces of a split text for PieceLines: each line keeps its own break.
class SplitPieces {
public:
    SplitPieces(SplitText& split, Str::BytePlaces places) : split_(split), codec_(places) {}

    std::size_t pieces() const { return std::size_t(split_.lines.size()); }
    bool lastEmpty() const { return split_.lines.back().isEmpty(); }
    std::string get(std::size_t k) { return codec_.encode(int(k), split_.lines[qsizetype(k)]); }
    void replace(std::size_t k, const std::string& s) { split_.lines[qsizetype(k)] = codec_.decode(int(k), s); }
    void clear() { split_ = SplitText{{QString()}, {}}; }

    void append(const std::string& s, bool afterLast)
    {
        if (afterLast) {
            split_.breaks.push_back(LineBreak::LF);
            split_.lines.append(QString());
        }
        split_.lines.back() = DecodeCp1251(s);
        split_.breaks.push_back(LineBreak::LF);
        split_.lines.append(QString());
    }

private:
    SplitText& split_;
    LineCodec codec_;
};

class SplitLinesList final : public PieceLines<SplitPieces> {
public:
    SplitLinesList(SplitText& split, Str::BytePlaces places) : PieceLines(split, places) {}
};

// Splits text at its breaks and runs pass over its lines: the split with
// each line's own break, the pass through a LineCodec told what the pass
// does with byte places, the lines decoded again.
inline SplitText PassLines(QStringView text, const LinePass& pass, Str::BytePlaces places = Str::BytePlaces::Moved)
{
    SplitText split = SplitLines(text);
    if (pass) {
        SplitLinesList lines(split, places);
        pass(lines);
    }
    return split;
}

// The same, joined back into one text with every line's own break.
inline QString PassText(QStringView text, const LinePass& pass, Str::BytePlaces places = Str::BytePlaces::Moved)
{
    return JoinLines(PassLines(text, pass, places));
}

} // namespace Glyphmill
