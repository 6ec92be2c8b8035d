// SPDX-License-Identifier: MIT
// The encodings under the repair engine: UTF-8 (read leniently, as
// conversions/Utf8.h reads it), and the six single-byte code pages in both
// directions. Text between the
// layers of a repair is code points; bytes are 16-bit units so that a lost
// character can travel through a layer as LostUnit.
#pragma once

#include "conversions/Utf8.h"
#include "repair/Repair.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Glyphmill::Repair::detail {

using Str::Utf8::Replacement;
// A byte that was lost on the way; it stands where U+FFFD stood in the text.
constexpr std::uint16_t LostUnit = 0x100;

using Units = std::vector<std::uint16_t>;
// A unit that stands for no byte of a page.
constexpr std::uint16_t NoByte = 0xFFFF;

// Appends text encoded as the single-byte page to out (U+FFFD as LostUnit);
// false when a character is not in the page, or for UTF-8, which no text is
// shown as.
bool Encode(Encoding page, const std::u32string& text, Units& out);

// Appends the units decoded as page to out and returns how many characters
// could not be rebuilt, or stops and returns a value above maxLost once
// there are more. In UTF-8 a sequence cut short becomes one U+FFFD, and the
// unit after it goes with it when it is LostUnit, a space or a question
// mark: what a clipboard or a program leaves of a lost byte, a no-break
// space or a control character.
//
// missing is the one byte that the page the units were shown in leaves
// undefined (see LoneUndefinedByte), or 0: a UTF-8 sequence cut short where
// a lost unit or a question mark stands, or a two-byte one cut short before
// the next character, takes it back there where it makes the sequence a
// character, and counts nothing lost: nothing else could have been lost
// there. Before a space, which may stand for a no-break space (noBreak, the
// shown page's byte for it), only where the words around read clearly
// better so; where noBreak is NoByte, a space is a space, and the byte was
// lost before it.
//
// dropped, where the shown page was read by a program that drops the bytes
// 0x80-0x9F it shows as controls (ISO-8859-1), or turns them into spaces
// or question marks, tells what such a drop left: a Russian letter of two
// bytes cut short after its lead lost one of them. It is one U+FFFD, with
// the space or question mark after it where the drop left one (a space is
// the text's own where spacesAreReal), counted in droppedLost rather than
// in the value returned: the drop, not a wrong reading, lost it, and which
// of 17 letters it was the model cannot tell reliably.
struct DroppedControls {
    bool dropped = false;
    bool spacesAreReal = false;
};
std::size_t Decode(Encoding page, const Units& units, std::u32string& out, std::size_t maxLost,
                   std::uint16_t missing = 0, std::uint16_t noBreak = NoByte, DroppedControls dropped = {},
                   std::size_t* droppedLost = nullptr);

// The byte of a single-byte page for a no-break space; NoByte for none.
std::uint16_t NoBreakSpaceByte(Encoding page);

// The one byte that a single-byte page leaves undefined, where it leaves
// exactly one (0x98 in Windows-1251); 0 otherwise.
std::uint16_t LoneUndefinedByte(Encoding page);


// The UTF-8 of each byte of a single-byte page, then its length.
using Utf8Table = std::array<std::array<char, 4>, 256>;
const Utf8Table& PageUtf8(Encoding page);

// Appends bytes decoded to UTF-8 through a table, a look-up a byte: every
// byte is a character there.
void AppendAsUtf8(const Utf8Table& table, std::string_view bytes, std::string& out);

// Undoes one layer straight from UTF-8 to UTF-8, appending to out, where
// nothing is lost: utf8 is valid, holds no U+FFFD, encodes whole in
// layer.shown, and (for real UTF-8) its bytes there are valid UTF-8. Returns
// false otherwise, with out cut back to its old size. Gives what Encode and
// Decode give, without the code points in between.
bool UndoLayerDirect(const Layer& layer, std::string_view utf8, std::string& out);

// The size of what UndoLayerDirect would append, where the layer's real
// encoding is a single-byte one and it would succeed; nothing otherwise.
std::optional<std::size_t> UndoLayerDirectSize(const Layer& layer, std::string_view utf8);

} // namespace Glyphmill::Repair::detail
