#include "repair/Model.h"

#include "repair/ModelTables.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>

namespace Glyphmill::Repair::detail {
namespace {

constexpr double CostUnit = 1.0 / 8; // the tables count cost in eighths of a nat
// A character of RareFlag costs this much more than its class: a Ukrainian
// letter enough to prefer Russian, too little to make a Ukrainian text look
// garbled; a no-break space enough that a letter is not "repaired" into one.
constexpr unsigned RareCost = 16;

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
    unsigned a = SpaceClass;
    unsigned b = SpaceClass;
    unsigned previousCase = 0; // no letter, small, capital
    unsigned long cost = 0;
    for (const char32_t point : text) {
        const std::uint8_t info = InfoOf(point);
        const unsigned c = info & ClassMask;
        cost += TrigramCost[(a * ClassCount + b) * ClassCount + c];
        if ((c > SpaceClass && c <= LastLetterClass) || c == LatinClass) {
            const unsigned now = (info & CapitalFlag) ? 2 : 1;
            cost += CaseCost[previousCase][now - 1];
            previousCase = now;
        } else {
            previousCase = 0;
        }
        if (info & RareFlag)
            cost += RareCost;
        a = b;
        b = c;
    }
    return -static_cast<double>(cost) * CostUnit;
}

} // namespace Glyphmill::Repair::detail
