// SPDX-License-Identifier: MIT
// The desktop clipboard's text for glyphmill-recode, with no window. On X11
// the text is read over a connection of our own and served by a process
// that stays in the background, as clipboard tools do, until another
// program takes the clipboard over. Under Wayland a client without a
// focused surface cannot set the clipboard, so wl-paste and wl-copy (from
// wl-clipboard) do the transfers, run with a fixed argument list and no shell.
#pragma once

#include <string>

namespace Glyphmill::Cli {

struct ClipboardText {
    enum class Status {
        Text,    // the text, as UTF-8 (checked by the caller)
        NoText,  // nothing on the clipboard, or nothing that is text
        Failed,  // no clipboard to reach, or text offered and not delivered
    };
    Status status = Status::NoText;
    std::string utf8;
    std::string error; // why it failed, for the user
};

ClipboardText ReadClipboard();

// Puts utf8 on the clipboard as plain text. On X11 a process of its own
// serves it until another program takes the clipboard over: in the
// background, this call returning once the clipboard is taken, or, with
// foreground, in this process, returning when it is taken over. Returns why
// it failed, empty on success.
std::string SetClipboard(const std::string& utf8, bool foreground);

} // namespace Glyphmill::Cli
