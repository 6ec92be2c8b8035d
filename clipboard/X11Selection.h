// SPDX-License-Identifier: MIT
// Reading the X11 clipboard's text over a connection of our own, without the
// toolkit's fixed time limit on a whole transfer: a big or incremental (INCR)
// transfer may take as long as it keeps sending, and only a silence longer
// than the limit, a refusal or the owner going away ends it as a failure.
// Xcb and the C library only; no Qt.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace Glyphmill::X11 {

enum class ReadStatus {
    Text,     // the text arrived whole
    NoText,   // nobody owns the clipboard, or its owner offers no text
    Failed,   // text was offered but did not arrive whole
};

enum class ReadFailure {
    None,
    NoDisplay,    // the display could not be opened
    NoAnswer,     // the owner stayed silent longer than the limit
    Refused,      // the owner refused to give the text it offered
    OwnerGone,    // the owner went away during the transfer
    TooBig,       // the text is larger than the reader takes
    Undecodable,  // the text came in an encoding that cannot be read
};

struct ReadResult {
    ReadStatus status = ReadStatus::NoText;
    ReadFailure failure = ReadFailure::None;
    std::string utf8;        // the text as UTF-8 (invalid sequences kept as they came)
    std::string format;      // the target it came as, e.g. "UTF8_STRING"
};

struct ReadOptions {
    // The longest silence of the owner that the reader waits through.
    std::chrono::milliseconds silence{10000};
    // The largest text taken, in bytes.
    std::size_t maxBytes = std::size_t{1} << 30;
    // Called once when a read has waited for longer than a glance, so that
    // the caller can show that it is busy.
    std::function<void()> waiting;
    std::chrono::milliseconds glance{150};
};

// Reads the CLIPBOARD selection's text from the X display named displayName
// (the DISPLAY variable's form; empty for $DISPLAY). The preferred forms are
// UTF8_STRING and text/plain;charset=utf-8, then COMPOUND_TEXT, other
// text/plain charsets, STRING and TEXT.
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

// Whether a target names a text form that ReadClipboardText reads.
bool IsTextTarget(const std::string& target);

} // namespace Glyphmill::X11
