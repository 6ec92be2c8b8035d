// The system clipboard's plain text, as the commands use it.
#pragma once

#include <QString>

namespace Glyphmill::Clipboard {

// Whether the clipboard offers plain text, asked without taking it. A
// clipboard holding only a picture, files or nothing offers none.
bool OffersText();
// The clipboard's plain text; empty when its owner has gone meanwhile.
QString Text();
// Puts text on the clipboard as plain text only, in place of what it held;
// an empty text empties the clipboard.
void SetText(const QString& text);

} // namespace Glyphmill::Clipboard
