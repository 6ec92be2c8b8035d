// SPDX-License-Identifier: MIT
// Reading the X11 clipboard's text over a connection of our own, without the
// toolkit's fixed time limit on a whole transfer: a big or incremental (INCR)
// transfer may take as long as it keeps sending, and only a silence longer
// than the limit, a refusal or the owner going away ends it as a failure.
// Xcb and the C library only; no Qt.
#pragma once

#include <optional>
#include <string>

#include "clipboard/Read.h"

namespace Glyphmill::X11 {

using Selection::ReadFailure;
using Selection::ReadOptions;
using Selection::ReadResult;
using Selection::ReadStatus;

// Reads the CLIPBOARD selection's text from the X display named displayName
// (the DISPLAY variable's form; empty for $DISPLAY), in the best text form
// its owner offers (Selection::ChooseTextForm).
ReadResult ReadClipboardText(const std::string& displayName, const ReadOptions& options = {});
// The same for the selection named selection: "CLIPBOARD", or "PRIMARY",
// the text last selected.
ReadResult ReadSelectionText(const std::string& displayName, const std::string& selection,
                             const ReadOptions& options = {});

// The bytes that the selection's owner gives for target, where it lists
// target among its targets; nothing where it does not, or where the
// transfer fails. For the private targets a program offers beside its text.
std::optional<std::string> ReadSelectionTarget(const std::string& displayName, const std::string& selection,
                                               const std::string& target, const ReadOptions& options = {});

} // namespace Glyphmill::X11
