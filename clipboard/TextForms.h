// SPDX-License-Identifier: MIT
// The forms a selection's text may be offered in (X11 targets and Wayland
// MIME types share their names), which one a reader asks for, and how its
// bytes become UTF-8. No Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Glyphmill::Selection {

// The text forms among those offered, best first: UTF8_STRING and
// text/plain;charset=utf-8, then COMPOUND_TEXT, other text/plain charsets,
// STRING, TEXT and text/plain. A reader tries the next where a form's bytes
// cannot be read in it.
std::vector<std::string> TextFormsInOrder(const std::vector<std::string>& offered);

// The best text form among those offered, or nothing where none is text.
std::optional<std::string> ChooseTextForm(const std::vector<std::string>& offered);

// Whether a form names text that ToUtf8 reads.
bool IsTextForm(const std::string& form);

// Whether a form's bytes are taken as UTF-8 as they came (ToUtf8 keeps
// them), so that they may turn out not to be valid UTF-8.
bool IsUtf8Form(const std::string& form);

// Puts U+FFFD in place of each byte of text that is not part of a valid
// UTF-8 sequence; returns how many bytes it replaced.
std::size_t ReplaceInvalidUtf8(std::string& text);

// The bytes of a text in the form it came as, as UTF-8; false where they
// cannot be read in it (an unknown charset, bytes not valid in it). Forms
// that are UTF-8 already are taken as they came, invalid sequences kept.
bool ToUtf8(const std::string& form, std::string bytes, std::string& utf8);

// How many bytes of utf8 are not part of a well-formed UTF-8 sequence: the
// bytes that a reader of the text sees as U+FFFD, one each.
std::size_t InvalidUtf8Bytes(std::string_view utf8);

// A text on a selection may end with one NUL that terminates it, as C
// strings and Windows clipboard texts do: it is dropped. Every other NUL,
// a second one before it included, is text.
void DropTerminator(std::string& text);

} // namespace Glyphmill::Selection
