// SPDX-License-Identifier: MIT
#include "ui/field/LineMarkers.h"

#include <algorithm>

namespace Glyphmill {
namespace {

struct Marker {
    char16_t character;
    char16_t shownAs;
};
const Marker Markers[] = {
    {u'\u000C', u'\u21A1'}, // form feed: ↡
    {u'\u2028', u'\u21B5'}, // line separator: ↵
    {u'\u2029', u'\u00B6'}, // paragraph separator: ¶
    {u'\u0085', u'\u2424'}, // next line: ␤
    {u'\u007F', u'\u2421'}, // delete: ␡
};
// The other control characters of ASCII but the tab are shown as their
// pictures (U+2400 on): many fonts draw them as nothing at all.
constexpr char16_t ControlPictures = u'\u2400';

} // namespace

QChar MarkerFor(QChar c)
{
    if (c.unicode() < 0x20 && c != u'\t' && c != u'\u000C')
        return QChar(char16_t(ControlPictures + c.unicode()));
    for (const Marker& m : Markers)
        if (c == m.character)
            return m.shownAs;
    return c;
}

std::vector<qsizetype> ShowMarkers(QString& text)
{
    std::vector<qsizetype> columns;
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    // Most lines have none: look before detaching the text.
    const QChar* at = std::find_if(begin, end, [](QChar c) { return MarkerFor(c) != c; });
    if (at == end)
        return columns;
    for (qsizetype i = at - begin; i < text.size(); ++i) {
        const QChar shown = MarkerFor(text[i]);
        if (shown != text[i]) {
            text[i] = shown;
            columns.push_back(i);
        }
    }
    return columns;
}

} // namespace Glyphmill
