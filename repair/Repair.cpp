// SPDX-License-Identifier: MIT
#include "repair/Repair.h"

#include "repair/Codecs.h"
#include "repair/Model.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Glyphmill::Repair {
namespace {

using detail::Units;

// Every repair layer costs this much (in nats of the model's score), so that
// "leave as is" wins unless a repair beats it clearly.
constexpr double StepCost = 4.0;
// Changing the chain between two parts of a text costs this much, so that
// a text is cut into parts only where the evidence is clear.
constexpr double SwitchCost = 12.0;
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

// A text with fewer characters outside ASCII than this is left as it is: one
// character alone is no evidence of a garbling.
constexpr std::size_t MinEvidence = 2;

// Texts up to WholeLimit bytes are decided from every line; longer ones from
// their first SampleHead bytes and SampleWindows windows of SampleWindow bytes
// spread over the rest, and repaired with one chain.
constexpr std::size_t WholeLimit = 32 * 1024;
constexpr std::size_t SampleHead = 16 * 1024;
constexpr std::size_t SampleWindow = 4 * 1024;
constexpr std::size_t SampleWindows = 3;
// A line longer than this is cut into pieces after an ASCII character, where
// no encoding has a sequence running on.
constexpr std::size_t PieceLimit = 4 * 1024;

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
    Units units;
    std::u32string points, once, twice;
    std::string middle;
};

// Undoes one layer of in into out; false when in does not encode in the
// shown encoding or more than maxLost characters in all would be lost.
bool UndoLayer(const Layer& layer, const std::u32string& in, std::u32string& out, std::size_t& lost,
               std::size_t maxLost, Units& units)
{
    units.clear();
    if (!detail::Encode(layer.shown, in, units))
        return false;
    out.clear();
    const std::size_t now = detail::Decode(layer.real, units, out, maxLost - lost);
    if (now > maxLost - lost)
        return false;
    lost += now;
    return true;
}

// Applies chain k to in; the result is in scratch.once or scratch.twice.
const std::u32string* ApplyChain(std::size_t k, const std::u32string& in, std::size_t& lost, Scratch& scratch)
{
    lost = 0;
    if (k == 0)
        return &in;
    const Layer layer = Pairs[(k - 1) / 2];
    const std::size_t maxLost = LostLimit(in.size());
    if (!UndoLayer(layer, in, scratch.once, lost, maxLost, scratch.units))
        return nullptr;
    if (StepsOf(k) == 1)
        return &scratch.once;
    if (!UndoLayer(layer, scratch.once, scratch.twice, lost, maxLost, scratch.units))
        return nullptr;
    return &scratch.twice;
}

using Scores = std::array<double, ChainCount>;

// What a chain's result for a piece rebuilt, for judging a part repaired
// with one chain as a whole.
struct Evidence {
    std::uint16_t rebuilt = 0; // characters outside ASCII, but for U+FFFD
    std::uint16_t lost = 0;    // characters that could not be rebuilt
    bool letter = false;       // a Russian letter where the piece had another character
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

Evidence EvidenceOf(const std::u32string& in, const std::u32string& out, std::size_t lost)
{
    Evidence evidence;
    evidence.lost = static_cast<std::uint16_t>(lost);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char32_t c = out[i];
        evidence.rebuilt += c >= 0x80 && c != detail::Replacement;
        evidence.letter = evidence.letter || (IsRussianLetter(c) && (i >= in.size() || in[i] != c));
    }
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

// The model's score of every chain's result for one piece, without the cost
// of the steps, and what each rebuilt; Impossible where the chain does not
// apply.
void ScorePiece(const std::u32string& in, detail::Start start, Scores& scores, Evidences& evidences, Scratch& scratch)
{
    scores[0] = detail::Score(in, start);
    evidences = Evidences{};
    const std::size_t maxLost = LostLimit(in.size());
    for (std::size_t p = 0; p < PairCount; ++p) {
        double& once = scores[1 + 2 * p];
        double& twice = scores[2 + 2 * p];
        once = twice = Impossible;
        std::size_t lost = 0;
        if (!UndoLayer(Pairs[p], in, scratch.once, lost, maxLost, scratch.units))
            continue;
        once = ScoreResult(in, scratch.once, lost, start);
        evidences[1 + 2 * p] = EvidenceOf(in, scratch.once, lost);
        if (!UndoLayer(Pairs[p], scratch.once, scratch.twice, lost, maxLost, scratch.units))
            continue;
        twice = ScoreResult(in, scratch.twice, lost, start);
        evidences[2 + 2 * p] = EvidenceOf(in, scratch.twice, lost);
    }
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

// Cuts text[first, last) into pieces; first and last must be where a
// piece may start (see Align). Text is a string_view or a SampledText. A
// piece ends after a line break, after the spaces that end a word, and in a
// long word after an ASCII character: no encoding has a sequence running on
// past any of them.
template <typename Text>
void CutPieces(const Text& text, std::size_t first, std::size_t last, std::vector<Piece>& pieces)
{
    Piece piece{first, 0, true};
    for (std::size_t i = first; i < last; ++i) {
        const char c = text[i];
        piece.plain = piece.plain && IsAscii(c);
        const std::size_t size = i + 1 - piece.offset;
        const bool wordEnds = (c == ' ' || c == '\t') && (i + 1 == last || (text[i + 1] != ' ' && text[i + 1] != '\t'));
        if (c == '\n' || wordEnds || (size >= PieceLimit && IsAscii(c))) {
            piece.size = size;
            pieces.push_back(piece);
            piece = Piece{i + 1, 0, true};
        }
    }
    if (piece.offset < last) {
        piece.size = last - piece.offset;
        pieces.push_back(piece);
    }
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
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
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
    constexpr std::size_t RunSize = 1 << 20;
    std::vector<Piece> runs;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t end = Align(text, offset + RunSize);
        runs.push_back(Piece{offset, end - offset, false});
        offset = end;
    }
    return runs;
}

struct Evaluation {
    std::vector<Piece> pieces;   // the pieces that are not plain
    std::vector<Scores> scores;  // of each
    std::vector<Evidences> evidences; // of each
    std::size_t foreign = 0;     // characters outside ASCII in them
};

template <typename Text>
Evaluation Evaluate(const Text& text)
{
    Evaluation evaluation;
    Scratch scratch;
    std::u32string points;
    std::size_t end = 0; // where the piece before ends
    detail::Start start = detail::Start::Sentence;
    for (Piece piece : DecidingPieces(text)) {
        // A line starts a sentence; a sample, read from its middle, too.
        if (piece.offset != end || (piece.offset > 0 && text[piece.offset - 1] == '\n'))
            start = start == detail::Start::AfterCapitals ? start : detail::Start::Sentence;
        end = piece.offset + piece.size;
        piece.start = start;
        points.clear();
        detail::ReadUtf8(text.substr(piece.offset, piece.size), points);
        start = detail::StartAfter(points, start);
        if (piece.plain)
            continue;
        evaluation.foreign += static_cast<std::size_t>(
            std::count_if(points.begin(), points.end(), [](char32_t c) { return c >= 0x80; }));
        evaluation.pieces.push_back(piece);
        evaluation.scores.emplace_back();
        evaluation.evidences.emplace_back();
        ScorePiece(points, piece.start, evaluation.scores.back(), evaluation.evidences.back(), scratch);
    }
    return evaluation;
}

// Leaves as they are the parts of a path (runs of pieces with one chain)
// whose repair is no repair as a whole: one that makes no Russian letter
// (a sign of a correct text turned into another sign), or one that loses
// characters where it rebuilds few (a correct word of another language read
// as UTF-8 loses its letters with a mark; a garbled text rebuilds several
// characters for each byte that the garbling itself lost).
void Refuse(const Evaluation& evaluation, std::vector<std::size_t>& path)
{
    for (std::size_t first = 0; first < path.size();) {
        const std::size_t k = path[first];
        std::size_t last = first;
        std::size_t rebuilt = 0, lost = 0;
        bool letter = false;
        for (; last < path.size() && path[last] == k; ++last) {
            const Evidence& evidence = evaluation.evidences[last][k];
            rebuilt += evidence.rebuilt;
            lost += evidence.lost;
            letter = letter || evidence.letter;
        }
        if (k != 0 && (!letter || rebuilt < RebuiltPerLost * lost))
            std::fill(path.begin() + std::ptrdiff_t(first), path.begin() + std::ptrdiff_t(last), 0);
        first = last;
    }
}

double EntryCost(std::size_t k)
{
    return StepCost * static_cast<double>(StepsOf(k));
}

// The chain of each evaluated piece that gives the best score for the text
// as a whole, counting the cost of each chain's steps where it starts and
// the cost of each change of chain.
std::vector<std::size_t> BestPath(const Evaluation& evaluation)
{
    const std::size_t n = evaluation.pieces.size();
    std::vector<std::size_t> path(n, 0);
    if (n == 0 || evaluation.foreign < MinEvidence)
        return path;
    std::vector<std::array<std::size_t, ChainCount>> from(n);
    Scores best{};
    for (std::size_t k = 0; k < ChainCount; ++k)
        best[k] = evaluation.scores[0][k] - EntryCost(k);
    for (std::size_t i = 1; i < n; ++i) {
        const std::size_t leader = static_cast<std::size_t>(std::max_element(best.begin(), best.end()) - best.begin());
        Scores next{};
        for (std::size_t k = 0; k < ChainCount; ++k) {
            const double stay = best[k];
            const double change = best[leader] - SwitchCost - EntryCost(k);
            from[i][k] = stay >= change ? k : leader;
            next[k] = std::max(stay, change) + evaluation.scores[i][k];
        }
        best = next;
    }
    std::size_t k = static_cast<std::size_t>(std::max_element(best.begin(), best.end()) - best.begin());
    for (std::size_t i = n; i-- > 0;) {
        path[i] = k;
        if (i > 0)
            k = from[i][k];
    }
    Refuse(evaluation, path);
    return path;
}

// Appends bytes repaired with chain k to out, straight from UTF-8 to UTF-8
// where nothing is lost, else through the code points, and adds the
// characters lost; false, with nothing appended, when chain k does not apply.
bool RepairRun(std::string_view bytes, std::size_t k, std::string& out, std::size_t& lost, Scratch& scratch)
{
    if (k == 0 && scratch.direct && detail::IsValidUtf8(bytes)) {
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
    const std::size_t invalid = detail::ReadUtf8(bytes, points);
    std::size_t chainLost = 0;
    const std::u32string* repaired = ApplyChain(k, points, chainLost, scratch);
    if (!repaired)
        return false;
    lost += invalid + chainLost;
    detail::AppendUtf8(*repaired, out);
    return true;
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

// A run of consecutive pieces of one chain that Build repairs as one, and
// where its repair lies in the repaired text.
struct Run {
    std::size_t first = 0, last = 0; // pieces [first, last)
    std::size_t outputStart = 0, outputEnd = 0;
};

// Where Build puts the repaired text: in memory, handed on piece by piece,
// or nowhere, only counted (a run that a layer undoes straight is then
// measured without being written). runs, where given, gets Build's runs.
// Counted, each run goes to check first, and the count stops, with stopped
// set, where check says so.
struct Destination {
    enum class Kind { Memory, Handed, Counted } kind = Kind::Memory;
    const Sink* sink = nullptr;
    std::vector<Run>* runs = nullptr;
    const Check* check = nullptr;
    bool* stopped = nullptr;
};

// Repairs every piece of text with its chain and sums up the parts.
// Consecutive pieces of one chain are repaired as one run
// where that works; where it does not, line by line, and a line that the
// chain does not apply to stays as it is. Handed on or counted, the text
// goes a run at a time and the result's text stays empty; outputStarts and
// the parts are those of the text in memory all the same.
Result Build(std::string_view text, const std::vector<Piece>& pieces, const std::vector<std::size_t>& chains,
             std::vector<std::size_t>& outputStarts, bool direct, Destination destination = Destination())
{
    constexpr std::size_t RunLimit = 1 << 20;
    const bool inMemory = destination.kind == Destination::Kind::Memory;
    Result result;
    const std::size_t extent = pieces.empty() ? 0 : pieces.back().offset + pieces.back().size - pieces.front().offset;
    result.text.reserve(inMemory ? extent + extent / 8 : RunLimit + RunLimit / 2);
    std::size_t passed = 0; // bytes handed on or counted before result.text
    Scratch scratch;
    scratch.direct = direct;
    std::vector<Piece> lines;
    for (std::size_t first = 0; first < pieces.size();) {
        const std::size_t k = chains[first];
        std::size_t last = first + 1;
        bool plain = pieces[first].plain;
        while (last < pieces.size() && chains[last] == k &&
               pieces[last].offset + pieces[last].size - pieces[first].offset <= RunLimit) {
            plain = plain && pieces[last].plain;
            ++last;
        }
        const std::size_t offset = pieces[first].offset;
        const std::size_t size = pieces[last - 1].offset + pieces[last - 1].size - offset;
        const std::size_t start = result.text.size();
        const std::size_t runStart = passed + start;
        std::size_t lost = 0;
        const std::string_view run = text.substr(offset, size);
        if (destination.check != nullptr && !(*destination.check)(offset, run)) {
            *destination.stopped = true;
            return result;
        }
        std::optional<std::size_t> counted;
        if (destination.kind == Destination::Kind::Counted && direct && StepsOf(k) == 1)
            counted = detail::UndoLayerDirectSize(Pairs[(k - 1) / 2], run);
        if (counted) {
            Record(result, offset, size, k, plain, runStart, outputStarts);
            passed += *counted;
        } else if (RepairRun(run, k, result.text, lost, scratch) && lost == 0) {
            Record(result, offset, size, k, plain, runStart, outputStarts);
        } else {
            result.text.resize(start);
            lines.clear();
            CutPieces(text, offset, offset + size, lines);
            for (const Piece& line : lines) {
                const std::string_view bytes = text.substr(line.offset, line.size);
                const std::size_t output = passed + result.text.size();
                std::size_t used = line.plain ? 0 : k;
                if (!RepairRun(bytes, used, result.text, result.lost, scratch)) {
                    used = 0;
                    RepairRun(bytes, used, result.text, result.lost, scratch);
                }
                Record(result, line.offset, line.size, used, line.plain, output, outputStarts);
            }
        }
        if (destination.runs != nullptr)
            destination.runs->push_back(Run{first, last, runStart, passed + result.text.size()});
        if (!inMemory) {
            if (destination.kind == Destination::Kind::Handed && !result.text.empty())
                (*destination.sink)(result.text);
            passed += result.text.size();
            result.text.clear();
        }
        first = last;
    }
    SetChainOfLargest(result);
    return result;
}

// Gives each of the text's pieces the chain of the nearest decided piece
// before it (or after it, for the pieces before the first).
std::vector<std::size_t> Spread(const std::vector<Piece>& all, const Evaluation& evaluation,
                                const std::vector<std::size_t>& path)
{
    std::vector<std::size_t> chains(all.size(), path.empty() ? 0 : path.front());
    std::size_t decided = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        while (decided + 1 < path.size() && evaluation.pieces[decided + 1].offset <= all[i].offset)
            ++decided;
        if (!path.empty())
            chains[i] = path[decided];
    }
    return chains;
}

// The chain that covers the most bytes of the decided pieces.
std::size_t Widest(const Evaluation& evaluation, const std::vector<std::size_t>& path)
{
    std::array<std::size_t, ChainCount> bytes{};
    for (std::size_t i = 0; i < path.size(); ++i)
        bytes[path[i]] += evaluation.pieces[i].size;
    std::size_t widest = 0;
    for (std::size_t k = 1; k < ChainCount; ++k)
        if (bytes[k] > bytes[widest] || (widest == 0 && bytes[k] > 0))
            widest = k;
    return widest;
}

// The chain of every piece of a text: its lines when it is decided whole,
// else runs of about a megabyte that all take the chain of its samples.
struct Decision {
    std::vector<Piece> pieces;
    std::vector<std::size_t> chains;

    bool Changes() const
    {
        return std::any_of(chains.begin(), chains.end(), [](std::size_t k) { return k != 0; });
    }
};

Decision Decide(std::string_view utf8)
{
    const Evaluation evaluation = Evaluate(utf8);
    const std::vector<std::size_t> path = BestPath(evaluation);
    Decision decision;
    if (utf8.size() <= WholeLimit) {
        CutPieces(utf8, 0, utf8.size(), decision.pieces);
        decision.chains = Spread(decision.pieces, evaluation, path);
    } else {
        decision.pieces = Runs(utf8);
        decision.chains.assign(decision.pieces.size(), Widest(evaluation, path));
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
// the rounds end; MaxRounds bounds them on garbage all the same. A long text,
// decided from samples that a round moves, gets one round more at most.
Result RepairWith(std::string_view utf8, bool direct)
{
    constexpr int MaxRounds = 16;
    const int rounds = utf8.size() <= WholeLimit ? MaxRounds : 2;
    const Decision decision = Decide(utf8);
    std::vector<std::size_t> outputStarts;
    Result result = Build(utf8, decision.pieces, decision.chains, outputStarts, direct);
    for (int round = 1; round < rounds && result.changed(); ++round) {
        const Decision deeper = Decide(result.text);
        if (!deeper.Changes())
            break;
        std::vector<std::size_t> deeperStarts;
        Result next = Build(result.text, deeper.pieces, deeper.chains, deeperStarts, direct);
        if (!next.changed())
            break;
        Deepen(result, outputStarts, next, deeperStarts);
    }
    return result;
}

// A long text of which only some spans are at hand, each at its place: the
// samples of a repaired text that its decision reads, made without making
// the rest of it.
class SampledText {
public:
    explicit SampledText(std::size_t size) : size_(size) {}
    void Add(std::size_t offset, std::string bytes) { spans_.emplace_back(offset, std::move(bytes)); }

    std::size_t size() const { return size_; }
    char operator[](std::size_t at) const { return substr(at, 1)[0]; }
    std::string_view substr(std::size_t at, std::size_t n) const
    {
        for (const auto& [offset, bytes] : spans_)
            if (at >= offset && at + n <= offset + bytes.size())
                return std::string_view(bytes).substr(at - offset, n);
        throw std::logic_error("a decision read past the samples of a text");
    }

private:
    std::size_t size_;
    std::vector<std::pair<std::size_t, std::string>> spans_;
};

// The spans of a text of size bytes (more than WholeLimit) that
// DecidingPieces reads, with room for Align's reach on both ends.
std::vector<std::pair<std::size_t, std::size_t>> SampleSpans(std::size_t size)
{
    constexpr std::size_t Slack = 8; // a character's bytes and the one before
    std::vector<std::pair<std::size_t, std::size_t>> spans = {{0, SampleHead + AlignReach + Slack}};
    for (std::size_t w = 1; w <= SampleWindows; ++w) {
        const std::size_t at = size / (SampleWindows + 1) * w;
        spans.emplace_back(at - 1, at + 2 * AlignReach + SampleWindow + Slack);
    }
    for (auto& [first, last] : spans)
        last = std::min(last, size);
    return spans;
}

// Whether a second round would change the first round's repair of a long
// text, which was counted into runs: decided from the repaired text's
// samples alone, each repaired again from the runs that hold it.
bool SecondRoundChanges(std::string_view utf8, const Decision& decision, const std::vector<Run>& runs)
{
    const std::size_t size = runs.empty() ? 0 : runs.back().outputEnd;
    const auto repairRuns = [&](std::size_t from, std::size_t to) {
        const std::vector<Piece> pieces(decision.pieces.begin() + std::ptrdiff_t(runs[from].first),
                                        decision.pieces.begin() + std::ptrdiff_t(runs[to].last));
        std::vector<std::size_t> outputStarts;
        return Build(utf8, pieces, std::vector<std::size_t>(pieces.size(), decision.chains[runs[from].first]),
                     outputStarts, true)
            .text;
    };
    if (size <= WholeLimit)
        return Decide(repairRuns(0, runs.size() - 1)).Changes();
    SampledText sampled(size);
    for (const auto& [first, last] : SampleSpans(size)) {
        const auto holds = [&](std::size_t at) {
            return static_cast<std::size_t>(
                std::upper_bound(runs.begin(), runs.end(), at, [](std::size_t x, const Run& run) { return x < run.outputEnd; })
                - runs.begin());
        };
        const std::size_t from = holds(first), to = holds(last - 1);
        sampled.Add(first, repairRuns(from, to).substr(first - runs[from].outputStart, last - first));
    }
    const Evaluation evaluation = Evaluate(sampled);
    return Widest(evaluation, BestPath(evaluation)) != 0;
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

// A long text is repaired with one chain, decided from its samples. Where
// it changes, the first round is counted before it is made, checking each
// run: the second round is decided from the samples of its repair, and
// where that changes anything the text is repaired whole, as RepairText
// does. Where it does not change, the runs are checked first.
std::optional<Result> RepairText(std::string_view utf8, const Sink& sink, const Check& check)
{
    if (utf8.size() <= WholeLimit) {
        if (!check(0, utf8))
            return std::nullopt;
        Result result = RepairWith(utf8, true);
        HandOn(result, sink);
        return result;
    }
    const Decision decision = Decide(utf8);
    std::vector<std::size_t> outputStarts;
    if (decision.Changes()) {
        std::vector<Run> runs;
        bool stopped = false;
        const Result counted = Build(utf8, decision.pieces, decision.chains, outputStarts, true,
                                     Destination{Destination::Kind::Counted, nullptr, &runs, &check, &stopped});
        if (stopped)
            return std::nullopt;
        if (counted.changed() && SecondRoundChanges(utf8, decision, runs)) {
            Result result = RepairWith(utf8, true);
            HandOn(result, sink);
            return result;
        }
        outputStarts.clear();
    } else {
        for (const Piece& piece : decision.pieces)
            if (!check(piece.offset, utf8.substr(piece.offset, piece.size)))
                return std::nullopt;
    }
    return Build(utf8, decision.pieces, decision.chains, outputStarts, true,
                 Destination{Destination::Kind::Handed, &sink, nullptr, nullptr, nullptr});
}

Result detail::RepairThroughCodePoints(std::string_view utf8)
{
    return RepairWith(utf8, false);
}

Chain DecideChain(std::string_view utf8)
{
    const Evaluation evaluation = Evaluate(utf8);
    return ChainOf(Widest(evaluation, BestPath(evaluation)));
}

std::vector<Candidate> Candidates(std::string_view utf8, std::size_t n)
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
    bool leaveTaken = false;
    // The first is the repair itself, part by part, so that the best
    // variant is always what the repair gives (but for a single place,
    // which is "leave as is"); the others undo one chain throughout.
    Result repair = n > 0 ? RepairText(utf8) : Result();
    if (n > 1 || (n == 1 && !repair.changed())) {
        const auto ranks = std::find_if(ranked.begin(), ranked.end(),
                                        [&](const auto& entry) { return ChainOf(entry.second) == repair.chain; });
        const double score = ranks != ranked.end() ? ranks->first : ranked.empty() ? 0 : ranked.front().first;
        leaveTaken = !repair.changed();
        candidates.push_back(Candidate{repair.chain, score, std::move(repair.text), repair.lost});
    }
    for (const auto& [score, k] : ranked) {
        if (candidates.size() == n)
            break;
        const bool last = candidates.size() + 1 == n;
        if (last && !leaveTaken && k != 0)
            continue;
        std::vector<std::size_t> outputStarts;
        Result result = Build(utf8, runs, std::vector<std::size_t>(runs.size(), k), outputStarts, true);
        const bool same = std::any_of(candidates.begin(), candidates.end(),
                                      [&](const Candidate& c) { return c.text == result.text; });
        if (same)
            continue;
        leaveTaken = leaveTaken || k == 0;
        candidates.push_back(Candidate{ChainOf(k), score, std::move(result.text), result.lost});
    }
    return candidates;
}

std::string DescribeChain(const Chain& chain)
{
    if (chain.empty())
        return "left as is";
    std::string text;
    for (const Layer& layer : chain) {
        if (!text.empty())
            text += ", then ";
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
    std::string text;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Layer& layer = chain[i];
        const bool twice = i + 1 < chain.size() && chain[i + 1].shown == layer.shown && chain[i + 1].real == layer.real;
        if (!text.empty())
            text += ", затем ";
        text += EncodingName(layer.real);
        text += twice ? ", дважды показанный как " : ", показанный как ";
        text += EncodingName(layer.shown);
        if (twice)
            ++i;
    }
    return text;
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
