// SPDX-License-Identifier: MIT
// The system clipboard's plain text, as the commands use it.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace Glyphmill::Clipboard {

// What a take got from the clipboard.
struct Taken {
    enum class Status {
        Text,    // the text, whole
        NoText,  // the clipboard offers no text: nothing, a picture, files
        Failed,  // text was offered but did not arrive whole
    };
    Status status = Status::NoText;
    // The text as UTF-8, as it came: malformed sequences and a leading
    // byte-order mark kept, a single terminating NUL dropped.
    std::string utf8;
    QString failure; // why a read failed, a sentence for the user
};

// Reads the clipboard's text. A read that is cut short, refused or never
// answered is Failed, never an empty or partial text. Reading shows the
// busy cursor once it takes longer than a glance; on X11 a big transfer
// may take as long as its owner keeps sending.
Taken Take();
// Puts UTF-8 text on the clipboard as plain text only, in place of what it
// held; an empty text empties the clipboard. The bytes are held as they are
// and served to every paste without a conversion.
void SetUtf8(QByteArray utf8);

} // namespace Glyphmill::Clipboard
