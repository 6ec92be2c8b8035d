// SPDX-License-Identifier: MIT
// The shapes text is written in on its way through mail, the web and
// programs (escapes, character references, encoded words, percent-encoding),
// decoded before the repair engine's search for code pages. Each decoder is
// a pure function over UTF-8 that gives nothing where the text reads as it
// is: a shape is decoded only where its escapes stand for the text's
// Russian letters, so that source code, paths and prose about the shapes
// stay as they are.
#pragma once

#include "repair/Repair.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Glyphmill::Repair::detail {

// The escapes: \uXXXX (surrogate pairs joined), \UXXXXXXXX; \xNN and octal
// \NNN runs of bytes in UTF-8 or in a Cyrillic code page.
std::optional<std::string> DecodeUnicodeEscapes(std::string_view utf8);
std::optional<std::string> DecodeByteEscapes(std::string_view utf8);
// HTML and XML references: numeric ones (&#1055; &#x41F;) and the named
// ones of Russian typography, with &amp; &lt; &gt; &quot; &apos; among them.
std::optional<std::string> DecodeCharReferences(std::string_view utf8);

// RFC 2047 encoded words, B and Q, in any charset the engine knows; the
// white space between two adjacent encoded words is dropped.
std::optional<std::string> DecodeMimeWords(std::string_view utf8);
// A quoted-printable body: =XX bytes, soft line breaks (= at a line's end).
std::optional<std::string> DecodeQuotedPrintable(std::string_view utf8);
// %XX bytes: a bare percent-encoded text is decoded whole; in a URL only
// the letters are, the rest stays encoded so that the URL stays valid.
std::optional<std::string> DecodePercentEncoding(std::string_view utf8);

// The shapes undone one after another, outermost first, and the text left.
struct Shaped {
    std::vector<Shape> shapes;
    std::string text;
};

// Every shape the text is in, undone from the outside in; nothing where
// it is in none.
std::optional<Shaped> DecodeShapes(std::string_view utf8);

// The repair of a text whose shapes were undone first, where repair is the
// search for code pages: its repair of shaped.text, with the shapes as the
// outer layers of the chain and the input one part; or, where that text's
// Russian words read as Russian and the search changes it all the same,
// the search's repair of the input as it came.
Result WithShapes(std::string_view utf8, const Shaped& shaped, const std::function<Result(std::string_view)>& repair);

} // namespace Glyphmill::Repair::detail
