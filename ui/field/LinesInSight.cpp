// SPDX-License-Identifier: MIT
#include "ui/field/LinesInSight.h"

#include <algorithm>
#include <cmath>

namespace Glyphmill {

// Turns the height of a viewport into counts of lines, rounding up for the lines to paint and down
// for those that fit whole: 100 pixels at 18 a line show 6 lines, 5 of them whole.
LineRange VisibleLines(qsizetype firstLine, qreal viewportHeight, qreal lineHeight, qsizetype lineCount)
{
    if (lineCount <= 0 || lineHeight <= 0)
        return {};
    const qsizetype first = std::clamp<qsizetype>(firstLine, 0, lineCount - 1);
    const auto shown = std::max<qsizetype>(1, qsizetype(std::ceil(viewportHeight / lineHeight)));
    return {first, std::min(lineCount - 1, first + shown - 1)};
}

qsizetype WholeLines(qreal viewportHeight, qreal lineHeight)
{
    if (lineHeight <= 0)
        return 1;
    return std::max<qsizetype>(1, qsizetype(std::floor(viewportHeight / lineHeight)));
}

} // namespace Glyphmill
