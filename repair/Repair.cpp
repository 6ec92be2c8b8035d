// SPDX-License-Identifier: MIT
#include "repair/Repair.h"

#include "repair/Codecs.h"
#include "conversions/Utf8.h"
#include "repair/Model.h"
#include "repair/Shapes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Glyphmill::Repair {
namespace {

using detail::Units;

// Every repair layer costs this much (in nats of the model's score), so that
// "leave as is" wins unless a repair beats it clearly.
constexpr double StepCost = 4.0;
// Hardly any program shows text as ISO-8859-5: a layer shown so costs this
// much more, so that where it explains a text no better than a common one
// (Windows-1251 in capitals shown as ISO-8859-5 looks as small letters of
// ISO-8859-5 shown as Windows-1251 do), the common one wins.
constexpr double RareShownCost = 4.0;
// Text written in Mac Cyrillic is rare beside text in Windows-1251, which
// shows its small letters alike: where a layer read as Mac Cyrillic
// explains a text no better than one read as Windows-1251 (a dash that
// Mac Cyrillic reads as Ч is all that tells them apart), the common one
// wins.
constexpr double RareRealCost = 2.0;
// Changing the chain between two parts of a text costs this much, so that
// a text is cut into parts only where the evidence is clear.
constexpr double SwitchCost = 12.0;
// A text starts and ends as it is: a chain that starts at its start or
// runs on to its end costs this much there, so that one word at an edge of
// a correct text is not "repaired" on weak evidence; a chain that repairs
// a text whole pays one edge at most (see RepairsWhole).
constexpr double EdgeCost = 6.0;
// Each character that a repair could not rebuild costs this much.
// The first in a piece costs less, so that a letter that lost a byte and
// stands apart (Р and a no-break space turned into a space: "Р абота")
// goes with the garbled text around it; a correct word that a wrong chain
// would lose several letters of still costs enough to keep it.
constexpr double LostCost = 24.0;
constexpr double FirstLostCost = 8.0;
// A chain that loses more than 2 + 1/8 of the characters is no repair.
constexpr std::size_t LostAllowance = 2;
constexpr std::size_t LostShare = 8;
// A chain that loses characters must rebuild at least this many characters
// outside ASCII for each.
constexpr std::size_t RebuiltPerLost = 2;
// A repair that puts a capital in the middle of a word in one of this many
// characters it changes, or more often, is no repair.
constexpr std::size_t MixedShare = 4;

// A text with fewer characters outside ASCII than this is left as it is: one
// character alone is no evidence of a garbling.
constexpr std::size_t MinEvidence = 2;

// A quick judgement of a text as a whole (DecideChain, the order of
// Candidates) reads texts up to WholeLimit bytes whole, longer ones from
// their first SampleHead bytes and SampleWindows windows of SampleWindow
// bytes spread over the rest. The repair itself reads every piece.
constexpr std::size_t WholeLimit = 32 * 1024;
constexpr std::size_t SampleHead = 16 * 1024;
constexpr std::size_t SampleWindow = 4 * 1024;
constexpr std::size_t SampleWindows = 3;
// A word longer than this is cut into pieces after an ASCII character, where
// no encoding has a sequence running on.
constexpr std::size_t PieceLimit = 4 * 1024;
// A text is repaired in runs of about this many bytes.
constexpr std::size_t RunSize = 1 << 20;
// A piece of ordinary characters (see Ordinary) that, left as it is or
// undone with the chains that the path before it follows, scores at least
// this much for each character reads as Russian already: no other chain is
// tried on it. Nine in ten words of correct Russian text score more.
constexpr double SettledScore = -3.6;
// A piece that reads as Russian is scored by the chains of the path's this
// many best ways through the pieces before it.
constexpr std::size_t LeadingChains = 4;
// The decision is made and kept for this many pieces at a time.
constexpr std::size_t BlockPieces = 4096;

// How far past a place Align looks for a line break or an ASCII character.
constexpr std::size_t AlignReach = 256;

constexpr double Impossible = -std::numeric_limits<double>::infinity();

constexpr std::array<Encoding, 6> ShownEncodings = {
    Encoding::Windows1251, Encoding::Windows1252, Encoding::Koi8R,
    Encoding::Dos866,      Encoding::MacCyrillic, Encoding::Iso8859_5,
};
constexpr std::array<Encoding, 6> RealEncodings = {
    Encoding::Utf8,   Encoding::Windows1251, Encoding::Koi8R,
    Encoding::Dos866, Encoding::MacCyrillic, Encoding::Iso8859_5,
};

constexpr std::size_t CountPairs()
{
    std::size_t n = 0;
    for (const Encoding shown : ShownEncodings)
        for (const Encoding real : RealEncodings)
            n += real != shown;
    return n;
}

// Every pair (shown, real) with real != shown.
constexpr std::size_t PairCount = CountPairs();

constexpr std::array<Layer, PairCount> MakePairs()
{
    std::array<Layer, PairCount> pairs{};
    std::size_t n = 0;
    for (const Encoding shown : ShownEncodings)
        for (const Encoding real : RealEncodings)
            if (real != shown)
                pairs[n++] = Layer{shown, real};
    return pairs;
}

constexpr std::array<Layer, PairCount> Pairs = MakePairs();

// Chain k: 0 leaves the text as is, 1 + 2p undoes pair p once, 2 + 2p twice.
constexpr std::size_t ChainCount = 1 + 2 * PairCount;

Chain ChainOf(std::size_t k)
{
    if (k == 0)
        return {};
    const Layer layer = Pairs[(k - 1) / 2];
    return k % 2 == 1 ? Chain{layer} : Chain{layer, layer};
}

std::size_t StepsOf(std::size_t k)
{
    return k == 0 ? 0 : 2 - k % 2;
}

std::size_t LostLimit(std::size_t characters)
{
    return LostAllowance + characters / LostShare;
}

struct Scratch {
    bool direct = true; // runs go straight from UTF-8 to UTF-8 where nothing is lost
    // A mark of a lost byte (U+FFFD) may stand for the byte the shown page
    // leaves undefined; not where the repair's own rounds before put it.
    bool marksMayBeBytes = true;
    // The text keeps its no-break spaces (see KeepsNoBreakSpaces): a space
    // after a sequence cut short is no no-break space that a program turned
    // into one.
    bool spacesAreSpaces = false;
    // What the text shows of bytes that a program dropped (see
    // DroppedControlsOf).
    detail::DroppedControls dropped;
    std::size_t droppedLost = 0; // by the drop, in the last chain applied
    Units units;
    std::u32string points, once, twice;
    std::string middle;
};

bool UndoLayer(const Layer& layer, const std::u32string& in, std::u32string& out, std::size_t& lost,
               std::size_t maxLost, Scratch& scratch);

// Undoes the layer again, scratch.once into scratch.twice: the marks of lost
// characters that the first undo put in are its own, no bytes.
bool UndoAgain(const Layer& layer, std::size_t& lost, std::size_t maxLost, Scratch& scratch)
{
    const bool marks = scratch.marksMayBeBytes;
    scratch.marksMayBeBytes = marks && lost == 0;
    const bool undone = UndoLayer(layer, scratch.once, scratch.twice, lost, maxLost, scratch);
    scratch.marksMayBeBytes = marks;
    return undone;
}

// Undoes one layer of in into out; false when in does not encode in the
// shown encoding or more than maxLost characters in all would be lost.
bool UndoLayer(const Layer& layer, const std::u32string& in, std::u32string& out, std::size_t& lost,
               std::size_t maxLost, Scratch& scratch)
{
    Units& units = scratch.units;
    units.clear();
    if (!detail::Encode(layer.shown, in, units))
        return false;
    out.clear();
    const std::size_t now =
        detail::Decode(layer.real, units, out, maxLost - lost,
                       scratch.marksMayBeBytes ? detail::LoneUndefinedByte(layer.shown) : 0,
                       scratch.spacesAreSpaces ? detail::NoByte : detail::NoBreakSpaceByte(layer.shown),
                       layer.shown == Encoding::Windows1252 ? scratch.dropped : detail::DroppedControls{},
                       &scratch.droppedLost);
    if (now > maxLost - lost)
        return false;
    lost += now;
    return true;
}

// Applies chain k to in; the result is in scratch.once or scratch.twice.
const std::u32string* ApplyChain(std::size_t k, const std::u32string& in, std::size_t& lost, Scratch& scratch)
{
    lost = 0;
    scratch.droppedLost = 0;
    if (k == 0)
        return &in;
    const Layer layer = Pairs[(k - 1) / 2];
    const std::size_t maxLost = LostLimit(in.size());
    if (!UndoLayer(layer, in, scratch.once, lost, maxLost, scratch))
        return nullptr;
    if (StepsOf(k) == 1)
        return &scratch.once;
    if (!UndoAgain(layer, lost, maxLost, scratch))
        return nullptr;
    return &scratch.twice;
}

using Scores = std::array<double, ChainCount>;

// What a chain's result for a piece rebuilt, for judging a part repaired
// with one chain as a whole.
struct Evidence {
    std::uint16_t rebuilt = 0; // characters outside ASCII, but for U+FFFD
    std::uint16_t lost = 0;    // characters that could not be rebuilt
    std::uint16_t changed = 0; // characters that differ from the piece's
    std::uint16_t mixed = 0;   // of them, capitals right after a small letter
    std::uint16_t inWords = 0; // of them, those beside a letter
    bool letter = false;       // a Russian letter beside another where the piece had other characters
    bool sign = false;         // a typographic sign of three UTF-8 bytes, read from the three characters shown
};
using Evidences = std::array<Evidence, ChainCount>;

// A letter in small case, for comparing texts without their case: Russian
// and Latin letters, with those of Latin-1.
char32_t Folded(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

// Whether b differs from a in more than one letter, and only in letter
// case. One letter alone may be a garbled capital: я for Я, say.
bool OnlyCaseChanged(const std::u32string& a, const std::u32string& b)
{
    if (a.size() != b.size())
        return false;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Folded(a[i]) != Folded(b[i]))
            return false;
        changed += a[i] != b[i];
    }
    return changed > 1;
}

bool IsRussianLetter(char32_t c)
{
    return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

bool IsSmallRussianLetter(char32_t c)
{
    return (c >= 0x430 && c <= 0x44F) || c == 0x451;
}

bool IsCapital(char32_t c)
{
    return Folded(c) != c;
}

// What a chain's result rebuilt, against the piece it came from.
// A dash, a quotation mark, an ellipsis, a bullet, €, № or ™: each three
// bytes in UTF-8, which a single-byte page shows as three characters that
// correct text never holds together.
bool IsTypographicSign(char32_t c)
{
    return (c >= 0x2010 && c <= 0x2026) || c == 0x20AC || c == 0x2116 || c == 0x2122;
}

Evidence EvidenceOf(const std::u32string& in, const std::u32string& out, std::size_t lost, bool toUtf8)
{
    Evidence evidence;
    evidence.sign = toUtf8 && lost == 0 && out.size() + 2 <= in.size() &&
                    std::any_of(out.begin(), out.end(), IsTypographicSign);
    evidence.lost = static_cast<std::uint16_t>(lost);
    // A letter read from the characters that its UTF-8 bytes were shown as
    // is evidence even alone: "СЏ" is я, and no text of any language.
    const bool collapsed = toUtf8 && lost == 0 && out.size() < in.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char32_t c = out[i];
        evidence.rebuilt += c >= 0x80 && c != detail::Replacement;
        if (i < in.size() && in[i] == c)
            continue;
        ++evidence.changed;
        const bool afterSmall = i > 0 && (IsSmallRussianLetter(out[i - 1]) || (out[i - 1] >= U'a' && out[i - 1] <= U'z'));
        evidence.mixed += afterSmall && IsCapital(c);
        const bool inWord = (i > 0 && IsRussianLetter(out[i - 1])) || (i + 1 < out.size() && IsRussianLetter(out[i + 1]));
        evidence.inWords += inWord;
        evidence.letter = evidence.letter || (IsRussianLetter(c) && (inWord || collapsed));
    }
    if (out.size() != in.size())
        evidence.changed = std::max<std::uint16_t>(evidence.changed, 1);
    return evidence;
}

// The score of a chain's result, or Impossible where the result is no
// repair: one that differs from the piece only in letter case (a text in
// capitals is not garbled small letters).
double ScoreResult(const std::u32string& in, const std::u32string& out, std::size_t lost, detail::Start start)
{
    if (OnlyCaseChanged(in, out))
        return Impossible;
    const double lostCost = lost == 0 ? 0 : FirstLostCost + LostCost * static_cast<double>(lost - 1);
    return detail::Score(out, start) - lostCost;
}

// The model's score of the results of undoing pair p once and twice, and
// what each rebuilt; Impossible where the chain does not apply.
void ScorePair(std::size_t p, const std::u32string& in, detail::Start start, Scores& scores, Evidences& evidences,
               Scratch& scratch)
{
    double& once = scores[1 + 2 * p];
    double& twice = scores[2 + 2 * p];
    once = twice = Impossible;
    evidences[1 + 2 * p] = evidences[2 + 2 * p] = Evidence{};
    const std::size_t maxLost = LostLimit(in.size());
    std::size_t lost = 0;
    if (!UndoLayer(Pairs[p], in, scratch.once, lost, maxLost, scratch))
        return;
    once = ScoreResult(in, scratch.once, lost, start);
    const bool toUtf8 = Pairs[p].real == Encoding::Utf8;
    evidences[1 + 2 * p] = EvidenceOf(in, scratch.once, lost, toUtf8);
    if (!UndoAgain(Pairs[p], lost, maxLost, scratch))
        return;
    twice = ScoreResult(in, scratch.twice, lost, start);
    evidences[2 + 2 * p] = EvidenceOf(in, scratch.twice, lost, toUtf8);
}

// The model's score of every chain's result for one piece, without the cost
// of the steps, and what each rebuilt.
void ScorePiece(const std::u32string& in, detail::Start start, Scores& scores, Evidences& evidences, Scratch& scratch)
{
    scores[0] = detail::Score(in, start);
    evidences = Evidences{};
    for (std::size_t p = 0; p < PairCount; ++p)
        ScorePair(p, in, start, scores, evidences, scratch);
}

// A run of the input that is decided and repaired as one: a word with the
// spaces after it, a line break, or a part of a long word.
struct Piece {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool plain = true; // ASCII only: every chain leaves it as it is
    detail::Start start = detail::Start::Sentence; // where it stands, for the case of its first letter
};

bool IsAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Whether the character that the two bytes before a space make is Р
// (D0 A0): the lead byte of И in Windows-1251 shown as Р, with the 0x98
// after it dropped, or Р itself with a no-break space that became that
// space. Which one it was can only be told from the words around, so they
// go into the same piece (see LostBeforeSpace).
bool LostInBeforeSpace(char first, char second)
{
    return static_cast<unsigned char>(first) == 0xD0 && static_cast<unsigned char>(second) == 0xA0;
}

// Whether a text keeps its no-break spaces where it shows UTF-8 as
// Windows-1251: it holds Р before a no-break space (D0 A0 C2 A0), which
// is how the capital Р (D0 A0) looks so. A lone Р before a space there is
// И that lost its 0x98, not Р whose no-break space became a space.
bool KeepsNoBreakSpaces(std::string_view text)
{
    // Found by its rare half: D0 leads every other letter of Russian text.
    for (std::size_t at = text.find("\xC2\xA0", 2); at != std::string_view::npos; at = text.find("\xC2\xA0", at + 2))
        if (text[at - 2] == '\xD0' && text[at - 1] == '\xA0')
            return true;
    return false;
}

// Whether a text is UTF-8 shown as ISO-8859-1 by a program that dropped the
// bytes 0x80-0x9F, or turned them into spaces or question marks: the lead
// of a Russian letter (Ð, Ñ) stands before the character that its second
// byte is shown as (U+00A0..U+00BF: Ð° is а) at least twice, and cut short
// at least twice, before ASCII or before the lead of the next letter. It is
// not where a lead stands before one of the signs that Windows-1252 shows
// 0x80-0x9F as (Ñ€ is р shown so), nor where Ð and Ñ stand before other
// Latin letters more than now and then (Ðîññèÿ is Россия in Windows-1251
// shown as ISO-8859-1). Where one cut stands before anything but a space
// or a question mark, the bytes were dropped, and a space after a cut is a
// space.
detail::DroppedControls DroppedControlsOf(std::string_view text)
{
    constexpr std::size_t MinSeen = 2;
    constexpr std::size_t OtherShare = 8;
    std::size_t kept = 0, cuts = 0, unmarked = 0, other = 0;
    for (std::size_t at = text.find('\xC3'); at != std::string_view::npos && at + 2 < text.size();
         at = text.find('\xC3', at + 1)) {
        const unsigned char second = static_cast<unsigned char>(text[at + 1]);
        if (second != 0x90 && second != 0x91)
            continue;
        const unsigned char next = static_cast<unsigned char>(text[at + 2]);
        const unsigned char after = at + 3 < text.size() ? static_cast<unsigned char>(text[at + 3]) : 0;
        if (next == 0xC2) {
            kept += after >= 0xA0 && after <= 0xBF;
        } else if (next == 0xC5 || next == 0xC6 || next == 0xCB || next == 0xE2) {
            return {};
        } else if (next < 0x80 || (next == 0xC3 && (after == 0x90 || after == 0x91))) {
            ++cuts;
            unmarked += next != ' ' && next != '?';
        } else {
            ++other;
        }
    }
    if (kept < MinSeen || cuts < MinSeen || other * OtherShare > cuts)
        return {};
    return {true, unmarked > 0};
}

// A scratch for repairing text, with what the text as a whole tells of how
// it was shown.
Scratch ScratchFor(std::string_view text, bool marksMayBeBytes = true)
{
    Scratch scratch;
    scratch.marksMayBeBytes = marksMayBeBytes;
    scratch.spacesAreSpaces = KeepsNoBreakSpaces(text);
    scratch.dropped = DroppedControlsOf(text);
    return scratch;
}

// The piece of text[at, last) that starts at at: it ends after a line
// break, after the spaces that end a word (but for one after Р, see
// LostInBeforeSpace), and in a long word after an ASCII character, where
// no encoding has a sequence running on. at must be
// where a piece may start (see Align). Text is a string_view or a
// SampledText.
template <typename Text>
Piece NextPiece(const Text& text, std::size_t at, std::size_t last)
{
    Piece piece{at, last - at, true};
    for (std::size_t i = at; i < last; ++i) {
        const char c = text[i];
        piece.plain = piece.plain && IsAscii(c);
        const bool blank = c == ' ' || c == '\t';
        // Р and one space go with the words on either side (see LostInBeforeSpace).
        const bool afterР = c == ' ' && i + 1 < last && i >= at + 2 && LostInBeforeSpace(text[i - 2], text[i - 1]);
        const bool beforeР = c == ' ' && i + 3 < last && LostInBeforeSpace(text[i + 1], text[i + 2]) && text[i + 3] == ' ';
        const bool wordEnds =
            blank && (i + 1 == last || (text[i + 1] != ' ' && text[i + 1] != '\t')) && !afterР && !beforeР;
        if (c == '\n' || wordEnds || (i + 1 - at >= PieceLimit && IsAscii(c))) {
            piece.size = i + 1 - at;
            break;
        }
    }
    return piece;
}

// Cuts text[first, last) into pieces.
template <typename Text>
void CutPieces(const Text& text, std::size_t first, std::size_t last, std::vector<Piece>& pieces)
{
    for (std::size_t at = first; at < last; at += pieces.back().size)
        pieces.push_back(NextPiece(text, at, last));
}

// The first place at or after at where a sample may start or end: after a
// line break or another ASCII character nearby, or else at the start of a
// UTF-8 sequence.
template <typename Text>
std::size_t Align(const Text& text, std::size_t at)
{
    constexpr std::size_t Reach = AlignReach;
    if (at == 0 || at >= text.size())
        return std::min(at, text.size());
    for (std::size_t i = at; i < text.size() && i < at + Reach; ++i)
        if (text[i - 1] == '\n')
            return i;
    for (std::size_t i = at; i < text.size() && i < at + Reach; ++i)
        if (IsAscii(text[i - 1]))
            return i;
    std::size_t i = at;
    while (i < text.size() && Str::Utf8::IsContinuation(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// The pieces that decide: the whole text's, or those of its samples.
template <typename Text>
std::vector<Piece> DecidingPieces(const Text& text)
{
    std::vector<Piece> pieces;
    if (text.size() <= WholeLimit) {
        CutPieces(text, 0, text.size(), pieces);
        return pieces;
    }
    CutPieces(text, 0, Align(text, SampleHead), pieces);
    for (std::size_t w = 1; w <= SampleWindows; ++w) {
        const std::size_t first = Align(text, text.size() / (SampleWindows + 1) * w);
        const std::size_t last = Align(text, first + SampleWindow);
        if (first >= pieces.back().offset + pieces.back().size)
            CutPieces(text, first, last, pieces);
    }
    return pieces;
}

// The text cut into runs of about RunSize bytes, for a repair with one
// chain throughout.
std::vector<Piece> Runs(std::string_view text)
{
    std::vector<Piece> runs;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t end = Align(text, offset + RunSize);
        runs.push_back(Piece{offset, end - offset, false});
        offset = end;
    }
    return runs;
}

// Whether a piece holds only what correct Russian text is made of, in the
// way it is: ASCII; Russian letters in a word of small letters or one
// that starts with a capital, but for a small letter at the start of a
// sentence and Ё at the start of a word; a dash, an ellipsis, №, a no-break
// space or guillemets, not glued to a small letter after them. Everything
// else may be a garbled letter (Ѕ, “, – before a word, я for Я, ё for Ю,
// a word in capitals in KOI8-R read as Windows-1251).
bool Ordinary(const std::u32string& points, detail::Start start)
{
    bool sentence = start != detail::Start::MidSentence;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        const char32_t before = i > 0 ? points[i - 1] : U' ';
        const bool wordStart = !IsRussianLetter(before) && !(before >= U'a' && before <= U'z');
        if (c < 0x80) {
            sentence = sentence && (c == U' ' || c == U'"' || c == U'(');
            continue;
        }
        if (IsRussianLetter(c)) {
            const bool small = IsSmallRussianLetter(c);
            if ((!small && !wordStart) || (small && sentence) || (wordStart && (c == U'Ё' || c == U'ё')))
                return false;
            sentence = false;
            continue;
        }
        const bool sign = c == U'—' || c == U'–' || c == U'…' || c == U'№' || c == 0xA0 || c == U'«' || c == U'»';
        if (!sign || (i + 1 < points.size() && IsSmallRussianLetter(points[i + 1])))
            return false;
    }
    return true;
}

std::size_t CountForeign(const std::u32string& points)
{
    return static_cast<std::size_t>(std::count_if(points.begin(), points.end(), [](char32_t c) { return c >= 0x80; }));
}

// Reads the pieces of a text in order, perhaps with gaps between them: the
// code points of each, and where it stands in its sentence.
template <typename Text>
class PieceReader {
public:
    explicit PieceReader(const Text& text) : text_(text) {}

    // Returns how many invalid sequences the piece holds.
    std::size_t Read(Piece& piece, std::u32string& points)
    {
        // A line starts a sentence; a sample, read from its middle, too.
        if (piece.offset != end_ || (piece.offset > 0 && text_[piece.offset - 1] == '\n'))
            start_ = start_ == detail::Start::AfterCapitals ? start_ : detail::Start::Sentence;
        end_ = piece.offset + piece.size;
        piece.start = start_;
        points.clear();
        const std::size_t invalid = Str::Utf8::Read(text_.substr(piece.offset, piece.size), points);
        start_ = detail::StartAfter(points, start_);
        return invalid;
    }

private:
    const Text& text_;
    std::size_t end_ = 0; // where the piece before ends
    detail::Start start_ = detail::Start::Sentence;
};

// Every chain's score for each piece that decides a text (see
// DecidingPieces), for ranking the chains over the text as a whole.
struct Evaluation {
    std::vector<Scores> scores;  // of each piece that is not plain
    std::size_t foreign = 0;     // characters outside ASCII in them
};

template <typename Text>
Evaluation Evaluate(const Text& text)
{
    Evaluation evaluation;
    Scratch scratch = ScratchFor(text);
    std::u32string points;
    Evidences evidences;
    PieceReader<Text> reader(text);
    for (Piece piece : DecidingPieces(text)) {
        scratch.marksMayBeBytes = reader.Read(piece, points) == 0; // see Decider::Add
        if (piece.plain)
            continue;
        evaluation.foreign += CountForeign(points);
        evaluation.scores.emplace_back();
        ScorePiece(points, piece.start, evaluation.scores.back(), evidences, scratch);
    }
    return evaluation;
}

double EntryCost(std::size_t k)
{
    if (k == 0)
        return 0;
    const Layer& layer = Pairs[(k - 1) / 2];
    const double step = StepCost + (layer.shown == Encoding::Iso8859_5 ? RareShownCost : 0.0) +
                        (layer.real == Encoding::MacCyrillic ? RareRealCost : 0.0);
    return step * static_cast<double>(StepsOf(k));
}

template <typename Array>
std::size_t ArgMax(const Array& values, std::size_t from = 0)
{
    return static_cast<std::size_t>(std::max_element(values.begin() + std::ptrdiff_t(from), values.end()) -
                                    values.begin());
}

// What a chain's repair of a stretch of pieces rebuilt, summed up.
struct Tally {
    std::size_t rebuilt = 0;
    std::size_t lost = 0;
    std::size_t changed = 0;
    std::size_t mixed = 0;
    std::size_t inWords = 0;
    bool letter = false;
    bool sign = false;
    bool everyPiece = true; // every piece changed

    void Add(const Evidence& evidence)
    {
        rebuilt += evidence.rebuilt;
        lost += evidence.lost;
        changed += evidence.changed;
        mixed += evidence.mixed;
        inWords += evidence.inWords;
        letter = letter || evidence.letter;
        sign = sign || evidence.sign;
        everyPiece = everyPiece && evidence.changed > 0;
    }

    // Whether a repair that rebuilt this is a repair as a whole. One that
    // makes no word of Russian letters turns a sign of a correct text into
    // a letter at most, unless it reads a typographic sign from the three
    // characters its UTF-8 was shown as ("вЂ”" for —). One that loses characters where it rebuilds few is a
    // correct word of another language read as UTF-8 (it loses its letters
    // with a mark), where a garbled text rebuilds several characters for
    // each byte that the garbling itself lost. One that puts capitals in
    // the middle of words, in a quarter of what it changes there or more,
    // reads a correct text of another alphabet (Serbian ђ, ј) as garbled
    // capitals, or dashes between words as letters (— as С in Mac
    // Cyrillic) and я in a word as Я.
    bool Repairs() const
    {
        return (letter || sign) && rebuilt >= RebuiltPerLost * lost && mixed * MixedShare < changed &&
               (mixed == 0 || mixed * MixedShare < inWords);
    }
};

// A stretch of a text that one chain repairs: from offset to where the
// next stretch starts, or to the text's end.
struct Stretch {
    std::size_t offset = 0;
    std::size_t k = 0;
    std::size_t bytes = 0; // of the pieces that decided it
};

// Decides the chain of every piece of a text, the pieces given in order:
// the best path through their scores, counting the cost of each chain's
// steps where it starts and of each change of chain. The path is found and
// kept a block of pieces at a time, so that memory stays bounded whatever
// the size of the text. A piece is scored by every chain only where
// neither leaving it as it is nor the chains that the path follows read as
// Russian (SettledScore): a long text costs little more than scoring it
// a few times.
// The chains that leave a piece as it is: those that give back each of its
// characters as it was (Windows-1251 shown as Mac Cyrillic gives back the
// small letters but я, for one). Such a chain's score for the piece is the
// piece's own, with nothing scored, where one chain is judged throughout:
// a text with one garbled word among words that the chain leaves alone
// ("спроси у ¬адима") is repaired whole. The path through the pieces does
// not take it: it would run on from a garbled line through correct ones,
// and a correct sign there (—) would cost less to change than to leave.
using FixedMask = std::uint64_t;
static_assert(ChainCount <= 64, "a set of chains is kept in 64 bits");
constexpr char32_t FixedTableEnd = 0x460;

const std::array<FixedMask, FixedTableEnd>& FixedChainsTable()
{
    static const std::array<FixedMask, FixedTableEnd> table = [] {
        std::array<FixedMask, FixedTableEnd> fixed{};
        Scratch scratch;
        for (char32_t c = 0; c < FixedTableEnd; ++c) {
            const std::u32string one(1, c);
            for (std::size_t k = 1; k < ChainCount; ++k) {
                std::size_t lost = 0;
                const std::u32string* result = ApplyChain(k, one, lost, scratch);
                if (result != nullptr && lost == 0 && *result == one)
                    fixed[c] |= FixedMask{1} << k;
            }
        }
        return fixed;
    }();
    return table;
}

FixedMask FixedChainsOf(const std::u32string& points)
{
    const std::array<FixedMask, FixedTableEnd>& table = FixedChainsTable();
    FixedMask fixed = ~FixedMask{0} & ~FixedMask{1};
    for (const char32_t c : points) {
        fixed &= c < FixedTableEnd ? table[c] : 0;
        if (fixed == 0)
            break;
    }
    return fixed;
}

template <typename Text>
class Decider {
public:
    explicit Decider(const Text& text) : Decider(text, ScratchFor(text)) {}
    // With the scratch of the text (see ScratchFor).
    Decider(const Text& text, const Scratch& textScratch)
        : reader_(text), marksMayBeBytes_(textScratch.marksMayBeBytes), scratch_(textScratch)
    {
    }

    void Add(Piece piece)
    {
        // The U+FFFD that an invalid sequence is read as stands for no byte
        // the shown page lacks.
        const std::size_t invalid = reader_.Read(piece, points_);
        scratch_.marksMayBeBytes = marksMayBeBytes_ && invalid == 0;
        if (piece.plain)
            return;
        foreign_ += CountForeign(points_);
        // The entries of a block are made once and used again: each one is
        // a kilobyte, and a piece is a word.
        if (blockSize_ == block_.size())
            block_.emplace_back();
        Entry& entry = block_[blockSize_++];
        entry.piece = piece;
        ScoreSettling(entry);
        Step(entry);
        // A chain that leaves the piece as it is scores as it does, for
        // the judgement of one chain throughout (see FixedChainsOf).
        const ChainSet unchanged = FixedChainsOf(points_) & AllChains & ~entry.scored;
        wholeScored_ &= entry.scored | unchanged;
        ForEach(entry.scored, [&](std::size_t k) {
            wholeTotals_[k] += entry.scores[k];
            wholeTallies_[k].Add(entry.evidences[k]);
        });
        ForEach(wholeScored_ & unchanged, [&](std::size_t k) {
            wholeTotals_[k] += entry.scores[0];
            wholeTallies_[k].Add(Evidence{});
        });
        if (blockSize_ == BlockPieces)
            Commit();
    }

    // The stretches of one chain each, in order, the first from the text's
    // start: a chain's stretch whose repair is no repair as a whole is left
    // as it is (see Close).
    std::vector<Stretch> Finish()
    {
        for (std::size_t k = 1; k < ChainCount; ++k)
            best_[k] -= EdgeCost;
        if (!committed_ && blockSize_ > 0 && RepairsWhole()) {
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < blockSize_; ++i)
                bytes += block_[i].piece.size;
            return {Stretch{0, wholeBest_, bytes}};
        }
        Commit();
        Close();
        if (foreign_ < MinEvidence || stretches_.empty())
            return {Stretch{}};
        std::vector<Stretch> merged;
        for (const Stretch& stretch : stretches_) {
            if (!merged.empty() && merged.back().k == stretch.k) {
                merged.back().bytes += stretch.bytes;
                continue;
            }
            merged.push_back(stretch);
        }
        merged.front().offset = 0;
        return merged;
    }

private:
    // A set of chains, one bit each.
    using ChainSet = std::uint64_t;
    static_assert(ChainCount <= 64, "a set of chains is kept in 64 bits");
    static constexpr ChainSet AllChains = (ChainSet{1} << ChainCount) - 1;

    template <typename Visit>
    static void ForEach(ChainSet chains, Visit&& visit)
    {
        for (; chains != 0; chains &= chains - 1)
            visit(static_cast<std::size_t>(__builtin_ctzll(chains)));
    }

    // Only what belongs to the chains scored is set: the rest holds what an
    // earlier piece left.
    struct Entry {
        Piece piece;
        Scores scores;
        Evidences evidences;
        ChainSet scored = 1; // the chains scored; as it is always
        std::array<std::uint8_t, ChainCount> from;
    };

    // The first chain of the set with the highest value.
    static std::size_t ArgMaxOf(const Scores& values, ChainSet chains)
    {
        std::size_t best = static_cast<std::size_t>(__builtin_ctzll(chains));
        ForEach(chains, [&](std::size_t k) {
            if (values[k] > values[best])
                best = k;
        });
        return best;
    }

    // As-is and the pairs of the chains the path leads with, then, unless
    // one of them reads as Russian, every other pair.
    void ScoreSettling(Entry& entry)
    {
        entry.scores[0] = detail::Score(points_, entry.piece.start);
        entry.evidences[0] = Evidence{};
        entry.scored = 1;
        const auto score = [&](std::size_t k) {
            if (k == 0)
                return;
            const ChainSet pair = ChainSet{3} << (1 + 2 * ((k - 1) / 2));
            if ((entry.scored & pair) != 0)
                return;
            entry.scored |= pair;
            ScorePair((k - 1) / 2, points_, entry.piece.start, entry.scores, entry.evidences, scratch_);
        };
        if (started_) {
            // The chains the path leads with, best first, where a path
            // through them is not beaten by changing to the best here: a
            // path that is, changes anyway.
            const double leader = best_[ArgMaxOf(best_, live_)];
            ChainSet left = live_ & ~ChainSet{1};
            for (std::size_t i = 0; i < LeadingChains && left != 0; ++i) {
                const std::size_t next = ArgMaxOf(best_, left);
                left &= ~(ChainSet{1} << next);
                if (best_[next] < leader - SwitchCost - EntryCost(next))
                    break;
                score(next);
            }
        }
        score(lastBest_);
        const double settled = SettledScore * static_cast<double>(points_.size());
        const std::size_t best = ArgMaxOf(entry.scores, entry.scored);
        // While the text may still be judged as a whole (see RepairsWhole),
        // every chain is scored on a piece that is not ordinary Russian.
        if (entry.scores[best] < settled || ((best == 0 || !committed_) && !Ordinary(points_, entry.piece.start)))
            for (std::size_t p = 0; p < PairCount; ++p)
                score(1 + 2 * p);
        lastBest_ = ArgMaxOf(entry.scores, entry.scored);
    }

    // One step of the path: the best score of a path to each chain here. A
    // chain not scored here has no path through it.
    void Step(Entry& entry)
    {
        if (!started_) {
            best_.fill(Impossible);
            ForEach(entry.scored, [&](std::size_t k) {
                best_[k] = entry.scores[k] - EntryCost(k) - (k != 0 ? EdgeCost : 0);
                entry.from[k] = static_cast<std::uint8_t>(k);
            });
            live_ = entry.scored;
            started_ = true;
            return;
        }
        const std::size_t leader = ArgMaxOf(best_, live_);
        const double leaderBest = best_[leader];
        ForEach(live_ & ~entry.scored, [&](std::size_t k) { best_[k] = Impossible; });
        ForEach(entry.scored, [&](std::size_t k) {
            const double stay = live_ >> k & 1 ? best_[k] : Impossible;
            const double change = leaderBest - SwitchCost - EntryCost(k);
            entry.from[k] = static_cast<std::uint8_t>(stay >= change ? k : leader);
            best_[k] = std::max(stay, change) + entry.scores[k];
        });
        live_ = entry.scored;
    }

    // Whether one chain throughout beats the best path of a text decided in
    // one block; wholeBest_ is that chain. It pays one edge, or none where
    // it changes every piece: a chain that leaves most words as they are
    // (Mac Cyrillic changes only the capitals) may be changing one correct
    // word of another language.
    bool RepairsWhole()
    {
        const auto cost = [this](std::size_t k) {
            return EntryCost(k) + (k != 0 && !wholeTallies_[k].everyPiece ? EdgeCost : 0);
        };
        wholeBest_ = 0;
        ForEach(wholeScored_ & ~ChainSet{1}, [&](std::size_t k) {
            if (wholeTallies_[k].Repairs() && wholeTotals_[k] - cost(k) > wholeTotals_[wholeBest_] - cost(wholeBest_))
                wholeBest_ = k;
        });
        return wholeBest_ != 0 && wholeTotals_[wholeBest_] - cost(wholeBest_) >= best_[ArgMax(best_)];
    }

    // Keeps the best path through the block, and goes on from where it ends.
    void Commit()
    {
        if (blockSize_ == 0)
            return;
        committed_ = true;
        path_.resize(blockSize_);
        std::size_t k = ArgMax(best_);
        for (std::size_t i = blockSize_; i-- > 0;) {
            path_[i] = k;
            k = block_[i].from[k];
        }
        for (std::size_t i = 0; i < blockSize_; ++i)
            Keep(block_[i], path_[i]);
        const std::size_t end = path_.back();
        for (std::size_t other = 0; other < ChainCount; ++other)
            best_[other] = other == end ? 0 : -SwitchCost - EntryCost(other);
        live_ = AllChains;
        blockSize_ = 0;
    }

    void Keep(const Entry& entry, std::size_t k)
    {
        if (stretches_.empty() || stretches_.back().k != k) {
            Close();
            stretches_.push_back(Stretch{entry.piece.offset, k});
        }
        stretches_.back().bytes += entry.piece.size;
        scored_ &= entry.scored;
        ForEach(entry.scored, [&](std::size_t other) {
            totals_[other] += entry.scores[other];
            tallies_[other].Add(entry.evidences[other]);
        });
    }

    // Ends the last stretch: where its chain's repair is no repair as a
    // whole (see Tally), it takes the best chain scored on every piece of
    // it whose repair is one, or is left as it is.
    void Close()
    {
        if (!stretches_.empty() && stretches_.back().k != 0 && !tallies_[stretches_.back().k].Repairs()) {
            std::size_t best = 0;
            ForEach(scored_ & ~ChainSet{1}, [&](std::size_t other) {
                if (tallies_[other].Repairs() && totals_[other] - EntryCost(other) > totals_[best] - EntryCost(best))
                    best = other;
            });
            stretches_.back().k = best;
        }
        totals_.fill(0);
        tallies_.fill(Tally{});
        scored_ = AllChains;
    }

    PieceReader<Text> reader_;
    bool marksMayBeBytes_;
    std::u32string points_;
    Scratch scratch_;
    std::size_t foreign_ = 0;
    std::vector<Entry> block_;
    std::size_t blockSize_ = 0; // the entries of block_ in use
    std::vector<std::size_t> path_;
    Scores best_{};
    ChainSet live_ = 0; // the chains whose best_ may not be Impossible
    bool started_ = false;
    std::size_t lastBest_ = 0; // the best chain of the piece before
    std::vector<Stretch> stretches_;
    Scores totals_{};                         // of every chain over the last stretch
    std::array<Tally, ChainCount> tallies_{}; // the same
    ChainSet scored_ = AllChains;             // the chains scored on every piece of it
    bool committed_ = false;                  // a block was decided
    Scores wholeTotals_{};                    // of every chain over the whole text
    std::array<Tally, ChainCount> wholeTallies_{};
    ChainSet wholeScored_ = AllChains;
    std::size_t wholeBest_ = 0;
};

// Appends bytes repaired with chain k to out, straight from UTF-8 to UTF-8
// where nothing is lost, else through the code points, and adds the
// characters lost; false, with nothing appended, when chain k does not apply.
bool RepairRun(std::string_view bytes, std::size_t k, std::string& out, std::size_t& lost, Scratch& scratch)
{
    if (k == 0 && scratch.direct && Str::Utf8::IsValid(bytes)) {
        out.append(bytes);
        return true;
    }
    if (k != 0 && scratch.direct) {
        const Layer layer = Pairs[(k - 1) / 2];
        if (StepsOf(k) == 1 && detail::UndoLayerDirect(layer, bytes, out))
            return true;
        scratch.middle.clear();
        if (StepsOf(k) == 2 && detail::UndoLayerDirect(layer, bytes, scratch.middle) &&
            detail::UndoLayerDirect(layer, scratch.middle, out))
            return true;
    }
    std::u32string& points = scratch.points;
    points.clear();
    const std::size_t invalid = Str::Utf8::Read(bytes, points);
    std::size_t chainLost = 0;
    const bool marks = scratch.marksMayBeBytes;
    scratch.marksMayBeBytes = marks && invalid == 0; // see Decider::Add
    const std::u32string* repaired = ApplyChain(k, points, chainLost, scratch);
    scratch.marksMayBeBytes = marks;
    if (!repaired)
        return false;
    lost += invalid + chainLost + scratch.droppedLost;
    Str::Utf8::Append(*repaired, out);
    return true;
}

// Whether a word, valid UTF-8, reads as correct Russian as it is (see
// Ordinary): a chain that would lose characters of it is no repair of it,
// whatever the words around it need (Я at the start of a correct line after
// a garbled one, read as UTF-8 shown as Windows-1251).
bool ReadsAsCorrect(std::string_view bytes, Scratch& scratch)
{
    scratch.points.clear();
    if (Str::Utf8::Read(bytes, scratch.points) != 0)
        return false;
    return std::find(scratch.points.begin(), scratch.points.end(), detail::Replacement) == scratch.points.end() &&
           Ordinary(scratch.points, detail::Start::MidSentence);
}

// Whether a repair turned the capital that starts a word into a sign
// before its small letters (’ираж of Тираж, „оговор of Договор): what a
// chain that leaves small letters as they are does to a correct word where
// it changes its capital. Such a run is repaired word by word, and such a
// word that reads as correct as it is stays as it is. Only a repair that
// keeps the number of characters can do it.
bool TurnsLettersIntoSigns(std::string_view in, std::string_view out, Scratch& scratch)
{
    if (in == out)
        return false;
    scratch.once.clear();
    scratch.twice.clear();
    Str::Utf8::Read(in, scratch.once);
    Str::Utf8::Read(out, scratch.twice);
    const std::u32string& a = scratch.once;
    const std::u32string& b = scratch.twice;
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        const bool capital = IsRussianLetter(a[i]) && !IsSmallRussianLetter(a[i]);
        const bool wordStart = i == 0 || !IsRussianLetter(a[i - 1]);
        if (capital && wordStart && b[i] >= 0x80 && !IsRussianLetter(b[i]) && !IsCapital(b[i]) &&
            IsSmallRussianLetter(b[i + 1]) && a[i + 1] == b[i + 1])
            return true;
    }
    return false;
}

// Adds a run of the input repaired with chain k to the parts: a new part
// where the chain changes, except that a plain run joins the part before it.
// outputStarts gets where each new part starts in the repaired text, which
// is output bytes long before the run.
void Record(Result& result, std::size_t offset, std::size_t size, std::size_t k, bool plain, std::size_t output,
            std::vector<std::size_t>& outputStarts)
{
    if (result.parts.empty() || (!plain && result.parts.back().chain != ChainOf(k))) {
        result.parts.push_back(Part{offset, 0, ChainOf(k)});
        outputStarts.push_back(output);
    }
    result.parts.back().size = offset + size - result.parts.back().offset;
}

// The chain of a result is that of its largest repaired part.
void SetChainOfLargest(Result& result)
{
    result.chain.clear();
    std::size_t largest = 0;
    for (const Part& part : result.parts)
        if (!part.chain.empty() && part.size > largest) {
            largest = part.size;
            result.chain = part.chain;
        }
}

// Repairs every piece of text with its chain and sums up the parts.
// Consecutive pieces of one chain are repaired as one run where that works;
// where it does not, word by word, and a word that the chain does not apply
// to stays as it is.
// A further round (deeper) undoes what the rounds before left, in a text
// that the first round has judged word by word already.
Result Build(std::string_view text, const std::vector<Piece>& pieces, const std::vector<std::size_t>& chains,
             std::vector<std::size_t>& outputStarts, bool direct, bool marksMayBeBytes = true, bool deeper = false)
{
    Result result;
    const std::size_t extent = pieces.empty() ? 0 : pieces.back().offset + pieces.back().size - pieces.front().offset;
    result.text.reserve(extent + extent / 8);
    Scratch scratch = ScratchFor(text, marksMayBeBytes);
    scratch.direct = direct;
    std::vector<Piece> words;
    for (std::size_t first = 0; first < pieces.size();) {
        const std::size_t k = chains[first];
        std::size_t last = first + 1;
        bool plain = pieces[first].plain;
        while (last < pieces.size() && chains[last] == k &&
               pieces[last].offset + pieces[last].size - pieces[first].offset <= RunSize) {
            plain = plain && pieces[last].plain;
            ++last;
        }
        const std::size_t offset = pieces[first].offset;
        const std::size_t size = pieces[last - 1].offset + pieces[last - 1].size - offset;
        const std::size_t start = result.text.size();
        std::size_t lost = 0;
        const std::string_view run = text.substr(offset, size);
        // Only a chain between single-byte pages keeps the number of
        // characters, which turning a letter into a sign needs.
        const bool checkSigns = !deeper && k != 0 && Pairs[(k - 1) / 2].real != Encoding::Utf8;
        if (RepairRun(run, k, result.text, lost, scratch) && lost == 0 &&
            !(checkSigns && TurnsLettersIntoSigns(run, std::string_view(result.text).substr(start), scratch))) {
            // A run that the chain gives back as it was is left as it is.
            const bool same = std::string_view(result.text).substr(start) == run;
            Record(result, offset, size, same ? 0 : k, plain, start, outputStarts);
        } else {
            result.text.resize(start);
            words.clear();
            CutPieces(text, offset, offset + size, words);
            for (const Piece& word : words) {
                const std::string_view bytes = text.substr(word.offset, word.size);
                const std::size_t output = result.text.size();
                std::size_t used = word.plain ? 0 : k;
                std::size_t wordLost = 0;
                if (!RepairRun(bytes, used, result.text, wordLost, scratch) ||
                    ((wordLost > 0 ||
                      (checkSigns && TurnsLettersIntoSigns(bytes, std::string_view(result.text).substr(output), scratch))) &&
                     ReadsAsCorrect(bytes, scratch))) {
                    result.text.resize(output);
                    used = 0;
                    wordLost = 0;
                    RepairRun(bytes, used, result.text, wordLost, scratch);
                }
                result.lost += wordLost;
                if (std::string_view(result.text).substr(output) == bytes)
                    used = 0;
                Record(result, word.offset, word.size, used, word.plain, output, outputStarts);
            }
        }
        first = last;
    }
    SetChainOfLargest(result);
    return result;
}

// The chain of every part of a text: runs of at most about RunSize bytes,
// each repaired with one chain.
struct Decision {
    std::vector<Piece> pieces;
    std::vector<std::size_t> chains;

    bool Changes() const
    {
        return std::any_of(chains.begin(), chains.end(), [](std::size_t k) { return k != 0; });
    }
};

// Signs that Russian text holds beside its letters, outside ASCII.
bool IsRussianSign(char32_t c)
{
    switch (c) {
    case 0xA0: case 0xAB: case 0xBB: case 0xB0: case 0xA7: case 0xB1: case 0xD7:
    case 0x2013: case 0x2014: case 0x2026: case 0x2116: case 0x2019: case 0x201C: case 0x201D: case 0x201E:
        return true;
    default:
        return false;
    }
}

// Whether a page shows Russian letters where another Cyrillic page has
// them: undoing one such page for another changes letters into letters.
bool IsCyrillicPage(Encoding page)
{
    return page != Encoding::Utf8 && page != Encoding::Windows1252;
}

// A stretch amid text left as it is that chain k repairs by changing
// Russian letters into other Russian letters only, and no more than a few
// of them (хз for А4 in "А4.\nхз"), or the same one or two again and again
// (ёж for ож, line after line), is left as it is too, and a text repaired
// whole so that it swaps one or two letters again and again: between two
// single-byte Cyrillic pages every correct word is another word, and so few
// letters are too few for the model to tell which is right.
void LeaveFewSwappedLetters(std::string_view text, std::vector<Stretch>& stretches, const Scratch& textScratch)
{
    constexpr std::size_t MinSwapped = 6;
    constexpr std::size_t MinDistinct = 3; // different letters swapped, case aside
    constexpr std::size_t MostBytes = 256;
    // A text repaired whole keeps a repair of a few letters (ОЕФ is нет),
    // but not one of the same letter or two again and again.
    const bool whole = stretches.size() == 1;
    Scratch scratch = textScratch;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const std::size_t k = stretches[i].k;
        if (k == 0 || (i > 0 && stretches[i - 1].k != 0) || (i + 1 < stretches.size() && stretches[i + 1].k != 0))
            continue;
        const Layer layer = Pairs[(k - 1) / 2];
        const std::size_t end = i + 1 < stretches.size() ? stretches[i + 1].offset : text.size();
        if (!IsCyrillicPage(layer.shown) || !IsCyrillicPage(layer.real) ||
            end - stretches[i].offset > (whole ? WholeLimit : MostBytes))
            continue;
        std::u32string points;
        if (Str::Utf8::Read(text.substr(stretches[i].offset, end - stretches[i].offset), points) != 0)
            continue;
        std::size_t lost = 0;
        const std::u32string* result = ApplyChain(k, points, lost, scratch);
        if (result == nullptr || result->size() != points.size())
            continue;
        std::size_t swapped = 0, other = 0;
        std::vector<std::pair<char32_t, char32_t>> swaps;
        for (std::size_t j = 0; j < points.size(); ++j) {
            if (points[j] == (*result)[j])
                continue;
            if (IsRussianLetter(points[j]) && IsRussianLetter((*result)[j])) {
                ++swapped;
                const std::pair<char32_t, char32_t> swap{Folded(points[j]), Folded((*result)[j])};
                if (std::find(swaps.begin(), swaps.end(), swap) == swaps.end())
                    swaps.push_back(swap);
            } else {
                ++other;
            }
        }
        const bool few = whole ? swaps.size() < MinDistinct && swapped > swaps.size()
                               : swapped < MinSwapped || swaps.size() < MinDistinct;
        if (other == 0 && few)
            stretches[i].k = 0;
    }
}

// How the letters of a stretch of text are cased.
enum class Casing { None, Capitals, Small, Mixed };

// Capitals: letters and no small one among them (two at least). Small:
// small letters, and capitals only at the starts of words. Mixed: the rest.
Casing CasingOf(const std::u32string& text)
{
    std::size_t letters = 0, capitals = 0;
    bool midWordCapital = false, capitalsWord = false;
    std::size_t wordCapitals = 0, wordLetters = 0;
    const auto endWord = [&] {
        capitalsWord = capitalsWord || (wordLetters >= 2 && wordCapitals == wordLetters);
        wordCapitals = wordLetters = 0;
    };
    for (const char32_t c : text) {
        if (!IsRussianLetter(c)) {
            endWord();
            continue;
        }
        midWordCapital = midWordCapital || (wordLetters > 0 && IsCapital(c) && wordCapitals < wordLetters);
        ++letters;
        ++wordLetters;
        capitals += IsCapital(c);
        wordCapitals += IsCapital(c);
    }
    endWord();
    if (letters == 0)
        return Casing::None;
    if (capitals == letters)
        return letters >= 2 ? Casing::Capitals : Casing::Small;
    return midWordCapital || capitalsWord ? Casing::Mixed : Casing::Small;
}

// Whether text holds only what Russian text is made of: Russian letters,
// its signs, and ASCII that is no letter.
bool RussianOnly(const std::u32string& text)
{
    return std::all_of(text.begin(), text.end(), [](char32_t c) {
        return c < 0x80 ? !((c | 0x20) >= U'a' && (c | 0x20) <= U'z') : IsRussianLetter(c) || IsRussianSign(c);
    });
}

// Whether a word or two at an end of a line, read now with chain from,
// go with the rest of the line read with chain to: where to makes Russian
// letters and signs of characters that Russian text does not hold (À4,
// êâ., €, ¹, І), or gives them the case of the rest of the line (с
// ОПАЗДЫВАЮ, gone with the garbled line before, is Я ОПАЗДЫВАЮ; 46 ЯЛ is 46
// см). A line is garbled whole far more often than one word of it is left,
// and a short word alone is too little for the model to tell.
bool GoesWithLine(std::string_view edge, std::string_view rest, bool edgeFirst, std::size_t from, std::size_t to,
                  Scratch& scratch)
{
    constexpr std::size_t MostBytes = 64;
    if (edge.size() > MostBytes || from == to)
        return false;
    std::u32string points, restPoints;
    if (Str::Utf8::Read(edge, points) != 0 || Str::Utf8::Read(rest, restPoints) != 0)
        return false;
    const auto read = [&](std::size_t k, const std::u32string& in, std::u32string& out) {
        std::size_t lost = 0;
        const std::u32string* result = ApplyChain(k, in, lost, scratch);
        if (result == nullptr || lost != 0)
            return false;
        out = *result;
        return true;
    };
    std::u32string now, then, restThen;
    if (!read(from, points, now) || !read(to, points, then) || !read(to, restPoints, restThen) || now == then)
        return false;
    // The rest of the line is the larger part, and reads as Russian.
    const auto letters = [](const std::u32string& s) { return std::count_if(s.begin(), s.end(), IsRussianLetter); };
    if (!RussianOnly(then) || !RussianOnly(restThen) || letters(restThen) < 2 || letters(restThen) <= letters(points))
        return false;
    if (!RussianOnly(now))
        return true;
    const Casing line = CasingOf(restThen);
    const auto hasSmall = [](const std::u32string& s) { return std::any_of(s.begin(), s.end(), IsSmallRussianLetter); };
    // In a line in capitals, the edge goes with it where to makes capitals
    // of small letters, or of signs alone (— 9:00 ДО 18:00 is С 9:00 …).
    if (line == Casing::Capitals)
        return !hasSmall(then) && (hasSmall(now) || (letters(then) > 0 && letters(now) == 0));
    if (line == Casing::Small && CasingOf(then) == Casing::Small &&
        (CasingOf(now) == Casing::Capitals || CasingOf(now) == Casing::Mixed))
        return true;
    // Else the model reads the line both ways, the rest of it as to makes
    // it: the edge goes with it where it reads at least as well so.
    const std::u32string withThen = edgeFirst ? then + restThen : restThen + then;
    const std::u32string withNow = edgeFirst ? now + restThen : restThen + now;
    return detail::Score(withThen) >= detail::Score(withNow);
}

// Whether a word of text starts with Ъ, Ы or Ь, as no Russian word does.
bool StartsNoWord(const std::u32string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = Folded(text[i]);
        if ((c == U'ъ' || c == U'ы' || c == U'ь') && (i == 0 || !IsRussianLetter(text[i - 1])))
            return true;
    }
    return false;
}

// A line of Russian letters and signs, cased as Russian is, in a stretch
// that a chain repairs, that the chain would make something other than
// Russian of (ИНН 7712345678, КПП 771201001 read as ISO-8859-5 is ШЭЭ …
// ЪЯЯ): a correct line amid garbled ones, which the chain that repairs
// them would harm. It is left as it is.
void KeepCorrectLines(std::string_view text, std::vector<Stretch>& stretches, const Scratch& textScratch)
{
    Scratch scratch = textScratch;
    std::vector<Stretch> kept;
    std::u32string points;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const std::size_t k = stretches[i].k;
        const std::size_t end = i + 1 < stretches.size() ? stretches[i + 1].offset : text.size();
        const auto add = [&](std::size_t offset, std::size_t chain) {
            if (!kept.empty() && kept.back().k == chain)
                return;
            if (!kept.empty() && kept.back().offset == offset)
                kept.pop_back();
            if (!kept.empty() && kept.back().k == chain)
                return;
            kept.push_back(Stretch{offset, chain});
        };
        add(stretches[i].offset, k);
        if (k == 0)
            continue;
        // Lines whole inside the stretch: from its first line break on.
        for (std::size_t line = text.find('\n', stretches[i].offset); line != std::string_view::npos && line < end;) {
            const std::size_t from = line + 1;
            const std::size_t to = std::min(text.find('\n', from), text.size());
            if (to > end || to == from)
                break;
            points.clear();
            bool correct = false;
            if (Str::Utf8::Read(text.substr(from, to - from), points) == 0 && RussianOnly(points) &&
                std::count_if(points.begin(), points.end(), IsRussianLetter) >= 2 &&
                (CasingOf(points) == Casing::Small || CasingOf(points) == Casing::Capitals)) {
                std::size_t lost = 0;
                const std::u32string* result = ApplyChain(k, points, lost, scratch);
                correct = result == nullptr || lost != 0 || !RussianOnly(*result) ||
                          (StartsNoWord(*result) && !StartsNoWord(points));
            }
            if (correct) {
                add(from, 0);
                add(to, k);
            }
            line = to;
        }
    }
    if (!kept.empty())
        kept.front().offset = 0;
    stretches.swap(kept);
}

// Drops the stretches left empty and joins neighbours of one chain.
void DropEmptyStretches(std::string_view text, std::vector<Stretch>& stretches)
{
    const auto endOf = [&](std::size_t i) { return i + 1 < stretches.size() ? stretches[i + 1].offset : text.size(); };
    std::vector<Stretch> kept;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (endOf(i) <= stretches[i].offset && i + 1 < stretches.size())
            continue;
        if (!kept.empty() && kept.back().k == stretches[i].k)
            continue;
        kept.push_back(stretches[i]);
    }
    kept.front().offset = 0;
    stretches.swap(kept);
}

// Moves the place where one chain gives way to another inside a line to
// the line's start or end, where the word or two on one side go with the
// rest of the line (see GoesWithLine).
void SnapToLines(std::string_view text, std::vector<Stretch>& stretches, const Scratch& textScratch)
{
    constexpr std::size_t MostWords = 5;
    Scratch scratch = textScratch;
    const auto endOf = [&](std::size_t i) { return i + 1 < stretches.size() ? stretches[i + 1].offset : text.size(); };
    const auto words = [](std::string_view part) {
        std::size_t n = 0;
        bool inWord = false;
        for (const char c : part) {
            const bool letter = c != ' ' && c != '\t' && (static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)));
            n += letter && !inWord;
            inWord = letter || (inWord && c != ' ' && c != '\t');
        }
        return n;
    };
    for (std::size_t j = 1; j < stretches.size(); ++j) {
        const std::size_t at = stretches[j].offset;
        const std::size_t newline = text.rfind('\n', at - 1);
        const std::size_t lineStart = newline == std::string_view::npos ? 0 : newline + 1;
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
        if (lineStart == at)
            continue;
        // The word or two before the change go with the rest of the line
        // after it, as far as the stretch after goes; or the other way round.
        const std::size_t before = stretches[j - 1].k, after = stretches[j].k;
        const std::size_t leftFrom = std::max(stretches[j - 1].offset, lineStart), rightTo = std::min(endOf(j), lineEnd);
        const std::string_view left = text.substr(leftFrom, at - leftFrom), right = text.substr(at, rightTo - at);
        if (leftFrom == lineStart && words(left) <= MostWords && GoesWithLine(left, right, true, before, after, scratch)) {
            stretches[j].offset = lineStart;
        } else if (rightTo == lineEnd && lineEnd > at && words(right) <= MostWords &&
                   GoesWithLine(right, left, false, after, before, scratch)) {
            stretches[j].offset = lineEnd;
        } else {
            continue;
        }
        DropEmptyStretches(text, stretches);
        j = 0;
    }
}

// Moves a change of chain at the start of a line to a paragraph break (a
// blank line) a line or two away, where the lines between read about as
// well with the chain of the paragraph they stand in: a text put together
// from parts is put together paragraph by paragraph, and a short line (я,
// цирк, 1941—1945) is too little for the model to tell which chain it
// takes. A line that reads clearly better as it is read now stays.
void SnapToParagraphs(std::string_view text, std::vector<Stretch>& stretches, const Scratch& textScratch)
{
    constexpr double MostLoss = 6.0;
    constexpr std::size_t MostLines = 2;
    Scratch scratch = textScratch;
    std::u32string points;
    // The model's score of text[from, to) read with chain k; nothing where
    // the chain does not apply or loses a character.
    const auto score = [&](std::size_t k, std::size_t from, std::size_t to) -> std::optional<double> {
        points.clear();
        if (Str::Utf8::Read(text.substr(from, to - from), points) != 0)
            return std::nullopt;
        std::size_t lost = 0;
        const std::u32string* result = ApplyChain(k, points, lost, scratch);
        if (result == nullptr || lost != 0)
            return std::nullopt;
        return detail::Score(*result);
    };
    const auto endOf = [&](std::size_t i) { return i + 1 < stretches.size() ? stretches[i + 1].offset : text.size(); };
    // Whether the line that starts at line is blank; a line ends with LF or
    // CR LF.
    const auto blankAt = [&](std::size_t line) {
        return line < text.size() && (text[line] == '\n' || (text[line] == '\r' && line + 1 < text.size() && text[line + 1] == '\n'));
    };
    // Whether the line that ends just before at (after its LF) is blank.
    const auto blankBefore = [&](std::size_t at) {
        if (at == 0 || text[at - 1] != '\n')
            return false;
        const std::size_t start = at >= 2 ? text.rfind('\n', at - 2) : std::string_view::npos;
        return blankAt(start == std::string_view::npos ? 0 : start + 1) && (start != std::string_view::npos || at <= 2);
    };
    for (std::size_t j = 1; j < stretches.size(); ++j) {
        // A change just before a line break is one at the next line's start.
        std::size_t at = stretches[j].offset;
        if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n')
            at += 2;
        else if (at < text.size() && text[at] == '\n')
            at += 1;
        if (at == 0 || at >= text.size() || text[at - 1] != '\n' || blankBefore(at) || blankAt(at))
            continue;
        const std::size_t before = stretches[j - 1].k, after = stretches[j].k;
        // How much better (or worse) text[from, to) reads with chain to than with from.
        const auto gain = [&](std::size_t from, std::size_t to, std::size_t chainFrom, std::size_t chainTo) {
            const std::optional<double> now = score(chainFrom, from, to), then = score(chainTo, from, to);
            return now && then ? *then - *now : Impossible;
        };
        // Forward: the lines up to a blank line go with the paragraph before.
        double bestGain = -MostLoss;
        std::size_t bestAt = stretches[j].offset;
        for (std::size_t line = at, n = 0; n < MostLines && line < endOf(j); ++n) {
            const std::size_t end = std::min(text.find('\n', line), text.size());
            if (end >= endOf(j) || end == text.size())
                break;
            if (blankAt(end + 1)) {
                const double g = gain(at, end + 1, after, before);
                if (g > bestGain) {
                    bestGain = g;
                    bestAt = end + 1;
                }
                break;
            }
            line = end + 1;
        }
        // Backward: the lines after a blank line go with the paragraph after.
        for (std::size_t line = at, n = 0; n < MostLines && line > stretches[j - 1].offset + 1; ++n) {
            const std::size_t start = text.rfind('\n', line - 2);
            const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
            if (from <= stretches[j - 1].offset)
                break;
            if (blankBefore(from)) {
                const double g = gain(from, at, before, after);
                if (g > bestGain) {
                    bestGain = g;
                    bestAt = from;
                }
                break;
            }
            line = from;
        }
        if (bestAt != stretches[j].offset) {
            stretches[j].offset = bestAt;
            DropEmptyStretches(text, stretches);
            j = 0;
        }
    }
}

Decision Decide(std::string_view utf8, bool marksMayBeBytes = true)
{
    // What the text as a whole tells of how it was shown, read once for
    // the decision and the passes after it.
    const Scratch textScratch = ScratchFor(utf8, marksMayBeBytes);
    Decider<std::string_view> decider(utf8, textScratch);
    for (std::size_t at = 0; at < utf8.size();) {
        const Piece piece = NextPiece(utf8, at, utf8.size());
        decider.Add(piece);
        at += piece.size;
    }
    std::vector<Stretch> stretches = decider.Finish();
    KeepCorrectLines(utf8, stretches, textScratch);
    LeaveFewSwappedLetters(utf8, stretches, textScratch);
    SnapToLines(utf8, stretches, textScratch);
    SnapToParagraphs(utf8, stretches, textScratch);
    Decision decision;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const std::size_t end = i + 1 < stretches.size() ? stretches[i + 1].offset : utf8.size();
        for (std::size_t offset = stretches[i].offset; offset < end;) {
            const std::size_t next = std::min(end, Align(utf8, offset + RunSize));
            decision.pieces.push_back(Piece{offset, next - offset, false});
            decision.chains.push_back(stretches[i].k);
            offset = next;
        }
    }
    return decision;
}

// Where a byte offset of a text lands in its repair: exact at the start of
// a part and inside a part left as is, the part's start elsewhere.
std::size_t Follow(std::size_t offset, const Result& repair, const std::vector<std::size_t>& outputStarts)
{
    const auto after = std::upper_bound(repair.parts.begin(), repair.parts.end(), offset,
                                        [](std::size_t x, const Part& part) { return x < part.offset; });
    if (after == repair.parts.begin())
        return 0;
    const std::size_t j = static_cast<std::size_t>(after - repair.parts.begin()) - 1;
    const Part& part = repair.parts[j];
    if (offset >= part.offset + part.size)
        return repair.text.size();
    return outputStarts[j] + (part.chain.empty() ? offset - part.offset : 0);
}

// Adds the layers that a further round undid to the parts of the rounds
// before: each part takes the chain of the further round's part that covers
// most of what it had become.
void Deepen(Result& result, std::vector<std::size_t>& outputStarts, Result& deeper,
            const std::vector<std::size_t>& deeperStarts)
{
    for (std::size_t i = 0; i < result.parts.size(); ++i) {
        const std::size_t first = outputStarts[i];
        const std::size_t last = i + 1 < outputStarts.size() ? outputStarts[i + 1] : result.text.size();
        std::size_t widest = 0;
        const Chain* chain = nullptr;
        const auto from = std::upper_bound(deeper.parts.begin(), deeper.parts.end(), first,
                                           [](std::size_t x, const Part& part) { return x < part.offset; });
        for (auto part = from == deeper.parts.begin() ? from : from - 1;
             part != deeper.parts.end() && part->offset < last; ++part) {
            const std::size_t end = part->offset + part->size;
            if (end <= first)
                continue;
            const std::size_t overlap = std::min(last, end) - std::max(first, part->offset);
            if (overlap > widest) {
                widest = overlap;
                chain = &part->chain;
            }
        }
        if (chain)
            result.parts[i].chain.insert(result.parts[i].chain.end(), chain->begin(), chain->end());
    }
    for (std::size_t& start : outputStarts)
        start = Follow(start, deeper, deeperStarts);
    result.text = std::move(deeper.text);
    result.lost += deeper.lost;
    SetChainOfLargest(result);
}

// A text garbled more times than one chain undoes is repaired again until
// nothing changes, so that the repair of a repaired text leaves it as it is.
// Each round raises the text's score by more than the cost of its steps, so
// the rounds end; MaxRounds bounds them on garbage all the same, fewer on a
// long text, where each round costs as much as the text.
Result RepairWith(std::string_view utf8, bool direct, bool shapesUndone = false)
{
    // Escapes, character references and the encodings of mail and the web
    // are undone first, as the chain's outer layers; the search for code
    // pages goes on from the text they give.
    if (!shapesUndone)
        if (const std::optional<detail::Shaped> shaped = detail::DecodeShapes(utf8))
            return detail::WithShapes(utf8, *shaped,
                                      [direct](std::string_view text) { return RepairWith(text, direct, true); });

    constexpr int MaxRounds = 16;
    constexpr int MaxLongRounds = 4;
    const int rounds = utf8.size() <= WholeLimit ? MaxRounds : MaxLongRounds;
    const Decision decision = Decide(utf8);
    std::vector<std::size_t> outputStarts;
    Result result = Build(utf8, decision.pieces, decision.chains, outputStarts, direct);
    // Rounds that only lead back to the text given change nothing, and
    // the text is left as it is; rounds that lead back to a text of a round
    // before end there. (A round is judged on its own text, and two texts
    // may each read a little better as the other.)
    const auto asItIs = [&] {
        std::vector<std::size_t> starts;
        return Build(utf8, decision.pieces, std::vector<std::size_t>(decision.chains.size(), 0), starts, direct);
    };
    if (result.changed() && result.text == utf8)
        return asItIs();
    std::vector<std::size_t> seen = {std::hash<std::string_view>{}(result.text)};
    for (int round = 1; round < rounds && result.changed(); ++round) {
        // The marks of lost characters in the text are the rounds' own.
        const bool marks = result.lost == 0;
        const Decision deeper = Decide(result.text, marks);
        if (!deeper.Changes())
            break;
        std::vector<std::size_t> deeperStarts;
        Result next = Build(result.text, deeper.pieces, deeper.chains, deeperStarts, direct, marks, true);
        if (!next.changed())
            break;
        if (next.text == utf8)
            return asItIs();
        const std::size_t hash = std::hash<std::string_view>{}(next.text);
        if (std::find(seen.begin(), seen.end(), hash) != seen.end())
            break;
        seen.push_back(hash);
        Deepen(result, outputStarts, next, deeperStarts);
    }
    return result;
}

void HandOn(Result& result, const Sink& sink)
{
    if (!result.text.empty())
        sink(result.text);
    result.text = std::string();
}

} // namespace

Result RepairText(std::string_view utf8)
{
    return RepairWith(utf8, true);
}

Result RepairText(std::string_view utf8, const Sink& sink)
{
    return *RepairText(utf8, sink, [](std::size_t, std::string_view) { return true; });
}

// The check sees every run of the text before anything is handed on.
std::optional<Result> RepairText(std::string_view utf8, const Sink& sink, const Check& check)
{
    for (const Piece& run : Runs(utf8))
        if (!check(run.offset, utf8.substr(run.offset, run.size)))
            return std::nullopt;
    Result result = RepairWith(utf8, true);
    HandOn(result, sink);
    return result;
}

Result detail::RepairThroughCodePoints(std::string_view utf8)
{
    return RepairWith(utf8, false);
}

// Decided as RepairText decides, from the pieces of the text's samples.
Chain DecideChain(std::string_view utf8)
{
    Decider<std::string_view> decider(utf8);
    for (const Piece& piece : DecidingPieces(utf8))
        decider.Add(piece);
    std::array<std::size_t, ChainCount> bytes{};
    for (const Stretch& stretch : decider.Finish())
        bytes[stretch.k] += stretch.bytes;
    const std::size_t widest = ArgMax(bytes, 1);
    return bytes[widest] > 0 ? ChainOf(widest) : Chain();
}

bool LooksGarbled(std::string_view utf8)
{
    std::size_t units = 0;
    std::size_t end = 0;
    bool valid = true;
    while (end < utf8.size()) {
        const std::size_t length = Str::Utf8::SequenceLength(utf8, end);
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > JudgedUnits)
            break;
        units += width;
        valid = valid && length != 0;
        end += length == 0 ? 1 : length;
    }
    const std::string_view judged = utf8.substr(0, end);
    if (valid)
        return !DecideChain(judged).empty();
    return !DecideChain(Str::Utf8::MarkEachInvalidByte(judged)).empty();
}

namespace {

// The chain index of chain, for a candidate undone throughout.
std::size_t ChainIndex(const Chain& chain)
{
    for (std::size_t k = 0; k < ChainCount; ++k)
        if (ChainOf(k) == chain)
            return k;
    throw std::invalid_argument("no such chain");
}

Result UndoneThroughout(std::string_view utf8, const std::vector<Piece>& runs, std::size_t k)
{
    std::vector<std::size_t> outputStarts;
    return Build(utf8, runs, std::vector<std::size_t>(runs.size(), k), outputStarts, true);
}

// A candidate that keeps the beginning of its text only, and what tells
// its whole text from the others'.
struct Kept {
    std::size_t size;
    std::size_t hash;
};

Kept Keep(Candidate& candidate, std::size_t previewBytes)
{
    const Kept kept{candidate.text.size(), std::hash<std::string_view>()(candidate.text)};
    if (candidate.text.size() > previewBytes) {
        candidate.text.resize(Str::Utf8::CharStart(candidate.text, previewBytes));
        candidate.text.shrink_to_fit();
        candidate.preview = true;
    }
    return kept;
}

} // namespace

std::vector<Candidate> Candidates(std::string_view utf8, std::size_t n)
{
    return Candidates(utf8, n, std::string::npos);
}

std::vector<Candidate> Candidates(std::string_view utf8, std::size_t n, std::size_t previewBytes)
{
    const Evaluation evaluation = Evaluate(utf8);
    std::vector<std::pair<double, std::size_t>> ranked;
    for (std::size_t k = 0; k < ChainCount; ++k) {
        double score = -EntryCost(k);
        for (const Scores& scores : evaluation.scores)
            score += scores[k];
        if (score != Impossible)
            ranked.emplace_back(score, k);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // RepairText leaves such a text as it is, whatever the scores.
    if (evaluation.foreign < MinEvidence)
        std::stable_partition(ranked.begin(), ranked.end(), [](const auto& entry) { return entry.second == 0; });

    // The last place goes to "leave as is" when no better place has.
    const std::vector<Piece> runs = Runs(utf8);
    std::vector<Candidate> candidates;
    std::vector<Kept> kept;
    bool leaveTaken = false;
    // The first is the repair itself, part by part, so that the best
    // variant is always what the repair gives (but for a single place,
    // which is "leave as is"); the others undo one chain throughout.
    // A chain whose text is the text as it is leaves it as it is, whatever
    // it undoes and does again (Mac Cyrillic shown as Windows-1251 twice,
    // over characters that both pages hold): it is no candidate of its own.
    Result asItIs = UndoneThroughout(utf8, runs, 0);
    Candidate leave{{}, 0, std::move(asItIs.text), asItIs.lost, false, false};
    const Kept leaveKept = Keep(leave, previewBytes);
    const auto isLeave = [&](const Kept& mine, const Candidate& candidate) {
        return mine.size == leaveKept.size && mine.hash == leaveKept.hash && candidate.text == leave.text;
    };
    Result repair = n > 0 ? RepairText(utf8) : Result();
    if (n > 1 || (n == 1 && !repair.changed())) {
        const auto ranks = std::find_if(ranked.begin(), ranked.end(),
                                        [&](const auto& entry) { return ChainOf(entry.second) == repair.chain; });
        const double score = ranks != ranked.end() ? ranks->first : ranked.empty() ? 0 : ranked.front().first;
        candidates.push_back(Candidate{repair.chain, score, std::move(repair.text), repair.lost, true, false});
        kept.push_back(Keep(candidates.back(), previewBytes));
        if (isLeave(kept.back(), candidates.back()))
            candidates.back().chain.clear();
        leaveTaken = candidates.back().chain.empty();
    }
    repair = Result();
    for (const auto& [score, k] : ranked) {
        if (candidates.size() == n)
            break;
        const bool last = candidates.size() + 1 == n;
        if (last && !leaveTaken && k != 0)
            continue;
        Candidate candidate = leave;
        Kept mine = leaveKept;
        if (k != 0) {
            Result result = UndoneThroughout(utf8, runs, k);
            candidate = Candidate{ChainOf(k), score, std::move(result.text), result.lost, false, false};
            mine = Keep(candidate, previewBytes);
        }
        candidate.score = score;
        if (k != 0 && isLeave(mine, candidate))
            continue;
        bool same = false;
        for (std::size_t i = 0; i < kept.size() && !same; ++i)
            same = kept[i].size == mine.size && kept[i].hash == mine.hash && candidates[i].text == candidate.text;
        if (same)
            continue;
        leaveTaken = leaveTaken || k == 0;
        candidates.push_back(std::move(candidate));
        kept.push_back(mine);
    }
    return candidates;
}

std::string CandidateText(std::string_view utf8, const Candidate& candidate)
{
    if (!candidate.preview)
        return candidate.text;
    if (candidate.partByPart)
        return RepairText(utf8).text;
    return UndoneThroughout(utf8, Runs(utf8), ChainIndex(candidate.chain)).text;
}

std::string DescribeChain(const Chain& chain)
{
    if (chain.empty())
        return "left as is";
    std::string text;
    for (const Layer& layer : chain) {
        if (!text.empty())
            text += ", then ";
        if (layer.shape != Shape::None) {
            text += ShapeName(layer.shape);
            continue;
        }
        text += EncodingName(layer.real);
        text += " shown as ";
        text += EncodingName(layer.shown);
    }
    return text;
}

std::string DescribeChainRu(const Chain& chain)
{
    if (chain.empty())
        return "оставлен как есть";
    // The layers in the order they are undone, the last garbling first, each
    // said as what happened before the one said before it.
    std::string text;
    int said = 0;
    for (std::size_t i = 0; i < chain.size(); ++i, ++said) {
        const Layer& layer = chain[i];
        const bool twice = i + 1 < chain.size() && chain[i + 1] == layer;
        if (said > 0)
            text += said == 1 ? ", а до того " : ", а ещё раньше ";
        if (layer.shape != Shape::None) {
            text += ShapeNameRu(layer.shape);
            continue;
        }
        text += EncodingName(layer.real);
        text += twice ? ", дважды прочитанный как " : ", прочитанный как ";
        text += EncodingName(layer.shown);
        if (twice)
            ++i;
    }
    return text;
}

namespace {

struct ShapeNames {
    Shape shape;
    const char* english;
    const char* russian;
};
constexpr std::array<ShapeNames, 6> ShapeNamesTable = {{
    {Shape::UnicodeEscapes, "\\u escapes", "экранированные \\u-последовательности"},
    {Shape::ByteEscapes, "\\x and octal byte escapes", "экранированные байты \\x и восьмеричные"},
    {Shape::CharReferences, "HTML character references", "HTML-ссылки на символы"},
    {Shape::MimeWords, "MIME (RFC 2047)", "MIME (RFC 2047)"},
    {Shape::QuotedPrintable, "quoted-printable", "quoted-printable"},
    {Shape::PercentEncoding, "URL encoding", "URL-кодирование"},
}};

const ShapeNames* NamesOf(Shape shape)
{
    for (const ShapeNames& names : ShapeNamesTable)
        if (names.shape == shape)
            return &names;
    return nullptr;
}

} // namespace

const char* ShapeName(Shape shape)
{
    const ShapeNames* names = NamesOf(shape);
    return names ? names->english : "?";
}

const char* ShapeNameRu(Shape shape)
{
    const ShapeNames* names = NamesOf(shape);
    return names ? names->russian : "?";
}

const char* EncodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Windows1251:
        return "Windows-1251";
    case Encoding::Windows1252:
        return "Windows-1252";
    case Encoding::Koi8R:
        return "KOI8-R";
    case Encoding::Dos866:
        return "DOS 866";
    case Encoding::MacCyrillic:
        return "Mac Cyrillic";
    case Encoding::Iso8859_5:
        return "ISO-8859-5";
    }
    return "?";
}

} // namespace Glyphmill::Repair
