// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>
#include <QString>

#include <vector>

namespace Glyphmill {

// Characters that belong to a line but that a text layout would break the
// line at (U+2028) or that a font may draw as nothing (U+2029, a form feed,
// the other control characters but the tab, next line, delete) are laid
// out as a visible marker in their place, one for one, so that every column
// stays where it is. The text itself keeps them.
// The marker c is laid out as, or c itself where it needs none.
QChar MarkerFor(QChar c);
// Puts the markers in place in text; returns their columns, in order.
std::vector<qsizetype> ShowMarkers(QString& text);

} // namespace Glyphmill
