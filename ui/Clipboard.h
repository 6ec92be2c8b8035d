// SPDX-License-Identifier: MIT
// The system clipboard's plain text, as the commands use it.
#pragma once

#include <QString>

namespace Glyphmill::Clipboard {

// What a take got from the clipboard.
struct Taken {
    enum class Status {
        Text,    // the text, whole
        NoText,  // the clipboard offers no text: nothing, a picture, files
        Failed,  // text was offered but did not arrive whole
    };
    Status status = Status::NoText;
    QString text;
    QString failure; // why a read failed, a sentence for the user
};

// Reads the clipboard's text. A read that is cut short, refused or never
// answered is Failed, never an empty or partial text. Reading shows the
// busy cursor once it takes longer than a glance; on X11 a big transfer
// may take as long as its owner keeps sending.
Taken Take();
// Puts text on the clipboard as plain text only, in place of what it held;
// an empty text empties the clipboard.
void SetText(const QString& text);

} // namespace Glyphmill::Clipboard
