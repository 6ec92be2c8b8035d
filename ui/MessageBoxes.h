// SPDX-License-Identifier: MIT
// The two standard message boxes of the program, centred on the screen and
// modal to the whole application.
#pragma once

#include <QString>

namespace Glyphmill {

enum class BoxAnswer { Ok, Cancel };

// An information box with the caption "Information" and the button "OK".
void ShowInformation(const QString& text);
// A confirmation box with the caption "Confirm" and the buttons "OK" (the
// default) and "Cancel"; Esc and the box's close button count as "Cancel".
BoxAnswer AskConfirmation(const QString& text);

} // namespace Glyphmill
