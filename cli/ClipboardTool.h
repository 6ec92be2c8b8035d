// SPDX-License-Identifier: MIT
// The desktop clipboard's text for glyphmill-recode, with no window. On X11
// the text is read over a connection of our own and served by a process
// that stays in the background, as clipboard tools do, until another
// program takes the clipboard over. Under Wayland a client without a
// focused surface cannot set the clipboard, so wl-paste and wl-copy (from
// wl-clipboard) do the transfers, run with a fixed argument list and no shell.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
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
    std::string error;  // why it failed, for the user
    std::string notice; // the same in Russian for a notification, where there is one
};

// Where the text is taken from: the clipboard, or the primary selection
// (the text last selected, with no copy).
enum class Selection { Clipboard, Primary };

// Makes the application object that QProcess and QtDBus need, where there
// is none. Not before SetClipboard on X11: its server forks and makes one
// of its own.
void NeedCoreApplication();

// The longest a whole read of the clipboard may take by default: the tool
// runs unattended, from a desktop key, and a trickle must not keep it.
inline constexpr std::chrono::seconds DefaultReadTimeout{60};

// Reads the selection's text. Past whole, the read ends as a failure and
// the selection is left to its owner.
ClipboardText ReadClipboard(Selection from = Selection::Clipboard,
                            std::chrono::milliseconds whole = DefaultReadTimeout);

// The bytes that a server of this tool offers on a private target of the
// clipboard beside its text, where the clipboard is still one of ours: so a
// later run learns what an earlier one left, with nothing written to disk.
// X11 only (wl-copy offers one type); nothing elsewhere.
std::optional<std::string> ReadOwnTarget(const std::string& target);

// Called once by the process that serves the text, as soon as the clipboard
// is its own: the private targets to offer beside the text, each name with
// its bytes. Under Wayland it is called after wl-copy took the clipboard,
// and what it returns is not offered.
// Whether the clipboard's server offers private targets: on X11, not
// under Wayland.
bool HoldsPrivateTargets();

using WhenServed = std::function<std::map<std::string, std::string>()>;

// Puts utf8 on the clipboard as plain text. On X11 a process of its own
// serves it until another program takes the clipboard over: in the
// background, this call returning once the clipboard is taken, or, with
// foreground, in this process, returning when it is taken over. Returns why
// it failed, empty on success.
std::string SetClipboard(const std::string& utf8, bool foreground, const WhenServed& whenServed = {});

} // namespace Glyphmill::Cli
