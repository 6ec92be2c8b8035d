// SPDX-License-Identifier: MIT
// The system clipboard's plain text, as the commands use it.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

#include "clipboard/Read.h"
#include "ui/TakeFrame.h"

namespace Glyphmill::Clipboard {

// What a take got from the clipboard: the text as UTF-8, as it came
// (malformed sequences and a leading byte-order mark kept, a single
// terminating NUL dropped), no text, or a failure and its reason. The same
// for every reader, so that a failed take is known as such to the end of
// the command.
using Taken = Selection::ReadResult;

// Makes the clipboard's own reader and writer where the platform needs
// them (Wayland), before the window first gets the keyboard: from then on
// the compositor tells them what the clipboard holds.
void Start();

// Why a take failed, a sentence for the user; empty where it did not.
QString FailureText(const Taken& taken);

// Reads the clipboard's text. A read that is cut short, refused or never
// answered is Failed, never an empty or partial text. A reader of the
// display's own runs in a TakeFrame: the window answers meanwhile, and the
// user may give up (Cancelled); on X11 and Wayland a big transfer may
// take as long as its owner keeps sending.
Taken Take();
// Runs reader in a TakeFrame over the active window.
Taken TakeWith(const Reader& reader);
// Gives up on the take under way, if any; whether there was one.
bool CancelTake();
// Puts UTF-8 text on the clipboard as plain text only, in place of what it
// held; an empty text empties the clipboard. The bytes are held as they are
// and served to every paste without a conversion; under Wayland from a
// thread of their own, so that a slow paste never holds up the window.
void SetUtf8(QByteArray utf8);

} // namespace Glyphmill::Clipboard
