// SPDX-License-Identifier: MIT
#include "repair/Shapes.h"

#include "conversions/Utf8.h"
#include "repair/Codecs.h"
#include "repair/ShapeText.h"

#include <array>

namespace Glyphmill::Repair::detail {
namespace {

using Decoder = std::optional<std::string> (*)(std::string_view);

struct ShapeDecoder {
    Shape shape;
    Decoder decode;
};

// Tried in this order: an encoded word's "=?" would read as a broken
// quoted-printable byte, and each of the others can hold the ones after it.
constexpr std::array<ShapeDecoder, 6> Decoders = {{
    {Shape::MimeWords, DecodeMimeWords},
    {Shape::QuotedPrintable, DecodeQuotedPrintable},
    {Shape::PercentEncoding, DecodePercentEncoding},
    {Shape::UnicodeEscapes, DecodeUnicodeEscapes},
    {Shape::ByteEscapes, DecodeByteEscapes},
    {Shape::CharReferences, DecodeCharReferences},
}};

// A text escaped more times than this (&amp;amp;…) is decoded this far.
constexpr std::size_t MaxShapes = 16;

// Each decoder's marks, one of which a text in its shape holds.
bool MayHaveShape(std::string_view utf8)
{
    return utf8.find_first_of("\\&=%") != std::string_view::npos;
}

// Whether the Russian words of a text, taken apart from what stands between
// them (a URL's %20, say), read as Russian: then no code page garbled it.
bool WordsReadAsRussian(std::string_view utf8)
{
    std::u32string points;
    Str::Utf8::Read(utf8, points);
    std::u32string words;
    for (const char32_t c : points) {
        if (IsCyrillicLetter(c))
            words += c;
        else if (!words.empty() && words.back() != U' ')
            words += U' ';
    }
    return ReadsAsRussian(words, CyrillicLetters(words));
}

} // namespace

std::optional<Shaped> DecodeShapes(std::string_view utf8)
{
    if (!MayHaveShape(utf8))
        return std::nullopt;
    Shaped shaped;
    std::string text(utf8);
    for (bool decoded = true; decoded && shaped.shapes.size() < MaxShapes;) {
        decoded = false;
        for (const ShapeDecoder& decoder : Decoders) {
            if (std::optional<std::string> next = decoder.decode(text)) {
                shaped.shapes.push_back(decoder.shape);
                text = std::move(*next);
                decoded = true;
                break;
            }
        }
    }
    if (shaped.shapes.empty())
        return std::nullopt;
    shaped.text = std::move(text);
    return shaped;
}

Result WithShapes(std::string_view utf8, const Shaped& shaped, const std::function<Result(std::string_view)>& repair)
{
    Result inner = repair(shaped.text);
    // A decoded text whose Russian words read as Russian already, which the
    // search would change all the same, is in doubt: the search may take a
    // URL's "q=" beside the letters for garbling. The text is left as it
    // came, so that its repair is the repair of the result.
    if (inner.changed() && WordsReadAsRussian(shaped.text)) {
        if (!Str::Utf8::IsValid(utf8))
            return repair(utf8);
        Result asItIs;
        asItIs.text = std::string(utf8);
        asItIs.parts = {Part{0, utf8.size(), {}}};
        return asItIs;
    }
    Chain chain;
    for (const Shape shape : shaped.shapes)
        chain.push_back(Layer{Encoding::Utf8, Encoding::Utf8, shape});
    chain.insert(chain.end(), inner.chain.begin(), inner.chain.end());
    inner.chain = chain;
    inner.parts = {Part{0, utf8.size(), std::move(chain)}};
    return inner;
}

} // namespace Glyphmill::Repair::detail
