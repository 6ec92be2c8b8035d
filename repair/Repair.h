// SPDX-License-Identifier: MIT
// Automatic repair of garbled Russian text: finds which chain of "bytes in
// one encoding were shown as another" garbled a text and undoes it. Works
// on UTF-8 text; Qt-free, standard C++17.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Glyphmill::Repair {

enum class Encoding {
    Utf8,
    Windows1251,
    Windows1252,
    Koi8R,
    Dos866,
    MacCyrillic,
    Iso8859_5,
};

// The shapes that mail, the web and programs write text in, apart from its
// encoding; None for a layer of code pages.
enum class Shape {
    None,
    UnicodeEscapes,  // \u041f, \U0001F600 (JSON, Java, JavaScript, Python)
    ByteEscapes,     // \xd0\x9f, \320\237 (Python bytes, git's quoted names)
    CharReferences,  // &#1055; &#x41F; &laquo;
    MimeWords,       // =?UTF-8?B?...?= in mail headers
    QuotedPrintable, // =D0=9F in mail bodies
    PercentEncoding, // %D0%9F in URLs
};

// One garbling: text whose bytes were in `real` was shown as `shown`.
// Undoing it encodes the text as `shown` and decodes the bytes as `real`.
// A layer with a shape is that shape undone instead, its encodings unused.
struct Layer {
    Encoding shown;
    Encoding real;
    Shape shape = Shape::None;
};

inline bool operator==(const Layer& a, const Layer& b)
{
    return a.shown == b.shown && a.real == b.real && a.shape == b.shape;
}
inline bool operator!=(const Layer& a, const Layer& b)
{
    return !(a == b);
}

// The layers a repair undoes, outermost (the last garbling) first; empty
// for "leave as is".
using Chain = std::vector<Layer>;

struct Candidate {
    Chain chain;
    double score = 0;            // higher is more Russian-looking
    std::string text;            // the repaired text, valid UTF-8 (its beginning only for a preview)
    std::size_t lost = 0;        // characters that could not be rebuilt (U+FFFD put in), in the whole text
    bool partByPart = false;     // RepairText's repair; else chain undone throughout
    bool preview = false;        // text is the beginning of the repaired text only
};

// A run of the input repaired with one chain.
struct Part {
    std::size_t offset = 0;      // byte offset in the input
    std::size_t size = 0;        // bytes of the input
    Chain chain;
};

struct Result {
    std::string text;            // the repaired text, valid UTF-8
    Chain chain;                 // the chain of the largest repaired part; empty when nothing changed
    std::vector<Part> parts;     // every part of the input, in order, with its chain
    std::size_t lost = 0;        // characters that could not be rebuilt
    bool changed() const { return !chain.empty(); }
};

// Repairs text (valid UTF-8; invalid bytes are read as U+FFFD and counted in
// lost). A text whose parts were garbled differently is repaired part by
// part. Correct text comes back unchanged, with an empty chain.
Result RepairText(std::string_view utf8);

// Takes a repaired text piece by piece, in order.
using Sink = std::function<void(std::string_view)>;

// The same repair handed to sink a run of about a megabyte at a time
// instead of built whole (the result's text stays empty): a long text is
// repaired in memory of the size of a run, straight to where it goes.
// Gives the same text, chain, parts and lost characters as RepairText.
Result RepairText(std::string_view utf8, const Sink& sink);

// Is given every run of a text with its byte offset, in order; false stops
// the repair.
using Check = std::function<bool(std::size_t offset, std::string_view run)>;

// The same for a caller that checks the text on the way (that it is UTF-8,
// say): every run goes to check before any is handed on, where the repair
// reads it anyway, so that the text is read once for both. Nothing, with
// nothing handed on, where check stops it.
std::optional<Result> RepairText(std::string_view utf8, const Sink& sink, const Check& check);

// The best n candidates for the text, best first: RepairText's repair,
// then the text with one chain undone throughout; "leave as is" is always
// among them.
std::vector<Candidate> Candidates(std::string_view utf8, std::size_t n);

// The same candidates, each text cut to its first previewBytes bytes at a
// character's start (marked preview where that cut anything): only one
// whole repaired text is held at a time, so that a list of candidates of a
// huge text costs the memory of one repair.
std::vector<Candidate> Candidates(std::string_view utf8, std::size_t n, std::size_t previewBytes);

// The whole repaired text of a candidate that Candidates gave for utf8.
std::string CandidateText(std::string_view utf8, const Candidate& candidate);

// The chain that RepairText's first round undoes over most of the text,
// decided as RepairText decides it (from a bounded sample of a long text,
// in a few milliseconds whatever its size) but without repairing: empty for
// "leave as is".
Chain DecideChain(std::string_view utf8);

// How much of a text LooksGarbled judges: the characters of its first
// JudgedUnits UTF-16 units (one beyond U+FFFF takes two, and is left out
// where it would end past them), so that judging costs the same on any
// size and judges the beginning that the field, which holds UTF-16, shows.
inline constexpr std::size_t JudgedUnits = 16 * 1024;
// Whether DecideChain finds anything to undo in the beginning of utf8.
// Bytes that are not UTF-8 are judged as the field shows them: a U+FFFD,
// one unit, for each.
bool LooksGarbled(std::string_view utf8);

// The chain in words, "UTF-8 shown as Windows-1251", layers joined by ", then ";
// "left as is" for an empty chain.
std::string DescribeChain(const Chain& chain);
// The same in Russian, "UTF-8, прочитанный как Windows-1251", a layer that
// follows told as what happened before ("…, а до того …"); "оставлен как есть".
std::string DescribeChainRu(const Chain& chain);
// What a layer with a shape says in DescribeChain and in DescribeChainRu.
const char* ShapeName(Shape shape);
const char* ShapeNameRu(Shape shape);
// "UTF-8", "Windows-1251", "KOI8-R", "DOS 866", "Mac Cyrillic", "ISO-8859-5", "Windows-1252".
const char* EncodingName(Encoding encoding);

namespace detail {
// RepairText with every run taken through its code points, never straight
// from UTF-8 to UTF-8: the plain way that the fast one must match byte for
// byte, for the tests and the fuzzer.
Result RepairThroughCodePoints(std::string_view utf8);
} // namespace detail

} // namespace Glyphmill::Repair
