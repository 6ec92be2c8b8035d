// SPDX-License-Identifier: MIT
#include "repair/Model.h"

#include "repair/ModelTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Glyphmill::Repair::detail {
namespace {

constexpr double CostUnit = 1.0 / 8; // the tables count cost in eighths of a nat

// Costs the training text cannot teach, in eighths of a nat, added to what
// the tables give:
// - a character of RareFlag: a Ukrainian or Belarusian letter enough to
//   prefer Russian, too little to make a text in those languages look
//   garbled; a no-break or thin space enough that a capital letter is not
//   "repaired" into one;
constexpr unsigned NearLetterCost = 24;
constexpr unsigned RareSpaceCost = 64;
// - a Latin letter right beside a Cyrillic one: words mix scripts only when
//   they are garbled;
constexpr unsigned MixedScriptCost = 48;
// - a character of no class of its own: runs of them (box drawing, signs)
//   are what garbled text is made of, and the training text has enough of
//   them to make them look cheap;
constexpr unsigned OtherCost = 32;
// - a character of a script far from Russian (from U+0800 on, leaving out
//   the punctuation, signs and box drawing of U+2000..U+2BFF): the wrong
//   UTF-8 repairs make one of them from three or four letters.
constexpr unsigned FarScriptCost = 96;

// U+FFFD, a character lost on the way, is in every candidate where it is in
// one: it costs nothing and is read as a word boundary.
constexpr char32_t Lost = 0xFFFD;

bool IsFarScript(char32_t point)
{
    return point >= 0x0800 && (point < 0x2000 || point >= 0x2C00);
}

bool IsCyrillicLetter(unsigned c)
{
    return c > SpaceClass && c <= LastLetterClass;
}

constexpr bool SortedByPoint()
{
    for (std::size_t i = 1; i < TypographicClasses.size(); ++i)
        if (TypographicClasses[i - 1].point >= TypographicClasses[i].point)
            return false;
    return true;
}
static_assert(SortedByPoint(), "InfoOf searches the typographic signs by code point");

std::uint8_t InfoOf(char32_t point)
{
    if (point < ClassTableEnd)
        return ClassTable[point];
    const auto at = std::lower_bound(TypographicClasses.begin(), TypographicClasses.end(), point,
                                     [](const PointClass& entry, char32_t p) { return entry.point < p; });
    return at != TypographicClasses.end() && at->point == point ? at->info : OtherClass;
}

} // namespace

double Score(const std::u32string& text)
{
    enum CaseState { NoLetter, Small, Capital, Sentence };
    unsigned a = SpaceClass;
    unsigned b = SpaceClass;
    CaseState state = Sentence;
    unsigned long cost = 0;
    for (const char32_t point : text) {
        if (point == Lost) {
            a = b = SpaceClass;
            state = NoLetter;
            continue;
        }
        const std::uint8_t info = InfoOf(point);
        const unsigned c = info & ClassMask;
        cost += TrigramCost[(a * ClassCount + b) * ClassCount + c];
        if ((IsCyrillicLetter(c) && b == LatinClass) || (c == LatinClass && IsCyrillicLetter(b)))
            cost += MixedScriptCost;
        if (IsCyrillicLetter(c) || c == LatinClass) {
            const bool capital = (info & CapitalFlag) != 0;
            cost += CaseCost[state][capital];
            state = capital ? Capital : Small;
        } else if (c == EndClass || (state == Sentence && ((KeepsSentence >> c) & 1))) {
            state = Sentence;
        } else {
            state = NoLetter;
        }
        if (c == OtherClass)
            cost += OtherCost;
        if (IsFarScript(point))
            cost += FarScriptCost;
        if (info & RareFlag)
            cost += c == SpaceClass ? RareSpaceCost : NearLetterCost;
        a = b;
        b = c;
    }
    return -static_cast<double>(cost) * CostUnit;
}

} // namespace Glyphmill::Repair::detail
