// SPDX-License-Identifier: MIT
#include "repair/Model.h"

#include "repair/ModelTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Glyphmill::Repair::detail {
namespace {

constexpr double CostUnit = 1.0 / 8; // the tables count cost in eighths of a nat

// Costs the training text cannot teach, in eighths of a nat, added to what
// the tables give:
// - a character of RareFlag: a letter of another Cyrillic alphabet or a
//   Latin letter with a mark enough to prefer Russian or plain Latin, too
//   little to make a correct text in those languages look garbled; a
//   no-break or thin space enough that a capital letter is not "repaired"
//   into one;
constexpr unsigned NearLetterCost = 24;
constexpr unsigned FarLetterCost = 64; // one of FarNeighbours
constexpr unsigned RareSpaceCost = 64;
// - a letter of a short word in capitals at most this much: an
//   abbreviation (НДФЛ, ГИБДД) strings its letters as no word does;
constexpr unsigned AbbreviationLetterCost = 40;
constexpr std::size_t AbbreviationLetters = 5;
// - a Latin letter with a mark right after another: words of other
//   languages hold one here and there, Russian shown as Windows-1252 is
//   made of nothing else;
constexpr unsigned MarkedRunCost = 24;
// - a Latin letter right beside a Cyrillic one: words mix scripts only when
//   they are garbled;
constexpr unsigned MixedScriptCost = 48;
// - a Cyrillic letter right after a sign (№, °, §, €): such a sign stands
//   apart from words, a garbled letter does not;
constexpr unsigned GluedSignCost = 48;
// - a character of no class of its own: runs of them (box drawing, signs)
//   are what garbled text is made of, and the training text has enough of
//   them to make them look cheap;
constexpr unsigned OtherCost = 32;
// - a character of a script far from Russian (from U+0800 on, leaving out
//   the punctuation, signs and box drawing of U+2000..U+2BFF): the wrong
//   UTF-8 repairs make one of them from three or four letters.
constexpr unsigned FarScriptCost = 96;

// U+FFFD, a character lost on the way, is in every candidate where it is in
// one: it costs nothing and is read as a word boundary.
constexpr char32_t Lost = 0xFFFD;

bool IsFarScript(char32_t point)
{
    return point >= 0x0800 && (point < 0x2000 || point >= 0x2C00);
}

bool IsCyrillicLetter(unsigned c)
{
    return c > SpaceClass && c <= LastLetterClass;
}

// Ъ, Ы and Ь start no Russian word, and so no abbreviation of words.
bool StartsNoWord(unsigned c)
{
    constexpr unsigned Hard = 27, Yery = 28, Soft = 29; // ъ ы ь among а..я
    return c == Hard || c == Yery || c == Soft;
}

bool IsFarNeighbour(char32_t point)
{
    return std::binary_search(FarNeighbours.begin(), FarNeighbours.end(), point);
}

constexpr bool SortedByPoint()
{
    for (std::size_t i = 1; i < TypographicClasses.size(); ++i)
        if (TypographicClasses[i - 1].point >= TypographicClasses[i].point)
            return false;
    return true;
}
static_assert(SortedByPoint(), "InfoOf searches the typographic signs by code point");

std::uint8_t InfoOf(char32_t point)
{
    if (point < ClassTableEnd)
        return ClassTable[point];
    const auto at = std::lower_bound(TypographicClasses.begin(), TypographicClasses.end(), point,
                                     [](const PointClass& entry, char32_t p) { return entry.point < p; });
    return at != TypographicClasses.end() && at->point == point ? at->info : OtherClass;
}

} // namespace

namespace {

// The case states of the tables, and two of our own, so that the case of a
// word costs by its pattern and not by its length: in a word of capitals
// (two so far) a further capital costs what a small letter costs after a
// small one, and a small letter what a capital costs there; after such a
// word the next is as likely in capitals again (a heading, a notice) as in
// small letters (after an abbreviation).
enum CaseState { NoLetter, Small, Capital, Sentence, InCapitals, AfterCapitals };

unsigned CaseCostOf(CaseState state, bool capital)
{
    if (state == InCapitals)
        return CaseCost[Small][!capital];
    if (state == AfterCapitals)
        return std::min(CaseCost[NoLetter][capital], CaseCost[Sentence][capital]);
    return CaseCost[state][capital];
}

CaseState StateOf(Start start)
{
    switch (start) {
    case Start::Sentence:
        return Sentence;
    case Start::AfterCapitals:
        return AfterCapitals;
    case Start::MidSentence:
        break;
    }
    return NoLetter;
}

// Walks text through the case states, handing each character, its info
// and the state before it to step.
template <typename Step>
Start Walk(const std::u32string& text, Start start, Step&& step)
{
    CaseState state = StateOf(start);
    std::size_t capitals = 0; // capitals in a row just before
    for (const char32_t point : text) {
        if (point == Lost) {
            step(point, std::uint8_t{SpaceClass}, NoLetter);
            state = NoLetter;
            capitals = 0;
            continue;
        }
        const std::uint8_t info = InfoOf(point);
        const unsigned c = info & ClassMask;
        step(point, info, state);
        if (IsCyrillicLetter(c) || c == LatinClass) {
            const bool capital = (info & CapitalFlag) != 0;
            capitals = capital ? capitals + 1 : 0;
            state = !capital ? Small : capitals >= 2 ? InCapitals : Capital;
        } else {
            if (c == EndClass || (state == Sentence && ((KeepsSentence >> c) & 1)))
                state = Sentence;
            else if (capitals >= 2 || state == AfterCapitals)
                state = AfterCapitals;
            else
                state = NoLetter;
            capitals = 0;
        }
    }
    if (capitals >= 2 || state == AfterCapitals)
        return Start::AfterCapitals;
    return state == Sentence ? Start::Sentence : Start::MidSentence;
}

constexpr unsigned DigitClass = 34;
constexpr unsigned HyphenClass = 40;
constexpr unsigned DashClass = 41;

// The cost of class c after a and b; before is the class before a, and
// capitalA and capitalB tell whether a and b are capitals. A capital Russian
// letter that starts a word right before a digit (А4, В12) costs no more
// than a Latin one does there: the training text holds few of them, and a
// garbling makes no more of them than it takes. Other letters beside digits
// (1941—1945 read as KOI8-R is 1941Ч1945; ТОМ%20ВТОРОЙ) cost what the
// training text says.
unsigned TrigramCostOf(unsigned before, unsigned a, unsigned b, unsigned c, bool capitalA, bool capitalB)
{
    unsigned cost = TrigramCost[(a * ClassCount + b) * ClassCount + c];
    // Most trigrams hold neither a digit nor a dash.
    constexpr std::uint64_t Special = std::uint64_t{1} << DigitClass | std::uint64_t{1} << DashClass;
    if ((((Special >> a) | (Special >> b) | (Special >> c)) & 1) == 0)
        return cost;
    // A dash (— –) between spaces costs no more than a hyphen there: the
    // training text writes " - " where typeset text writes " — ", and such a
    // dash is no more likely a garbled letter than the hyphen is.
    if ((b == DashClass && a == SpaceClass && c == SpaceClass) || (c == DashClass && b == SpaceClass) ||
        (a == DashClass && before == SpaceClass && b == SpaceClass)) {
        const auto hyphen = [](unsigned x) { return x == DashClass ? HyphenClass : x; };
        cost = std::min(cost, unsigned{TrigramCost[(hyphen(a) * ClassCount + hyphen(b)) * ClassCount + hyphen(c)]});
    }
    if (b != DigitClass && c != DigitClass)
        return cost;
    const auto apart = [](unsigned x) { return !IsCyrillicLetter(x) && x != LatinClass && x != DigitClass; };
    const bool letterThenDigit = (IsCyrillicLetter(b) && capitalB && c == DigitClass && apart(a)) ||
                                 (IsCyrillicLetter(a) && capitalA && b == DigitClass && apart(before));
    if (!letterThenDigit)
        return cost;
    const auto latin = [](unsigned x) { return IsCyrillicLetter(x) ? LatinClass : x; };
    return std::min(cost, unsigned{TrigramCost[(latin(a) * ClassCount + latin(b)) * ClassCount + latin(c)]});
}

} // namespace

double Score(const std::u32string& text, Start start)
{
    unsigned a = SpaceClass;
    unsigned b = SpaceClass;
    unsigned before = SpaceClass; // the class before a
    bool capitalA = false, capitalB = false;
    bool marked = false; // the character before is a Latin letter with a mark
    unsigned long cost = 0;
    // The letters of the word at hand are costed when it ends, to cost a
    // short word in capitals as an abbreviation.
    unsigned long word = 0;
    std::size_t letters = 0;
    bool capitals = true;
    unsigned first = SpaceClass; // the class of the word's first letter
    const auto endWord = [&] {
        const bool abbreviation = capitals && letters >= 2 && letters <= AbbreviationLetters && !StartsNoWord(first);
        cost += abbreviation ? std::min<unsigned long>(word, AbbreviationLetterCost * letters) : word;
        word = 0;
        letters = 0;
        capitals = true;
    };
    Walk(text, start, [&](char32_t point, std::uint8_t info, CaseState state) {
        if (point == Lost) {
            endWord();
            before = a = b = SpaceClass;
            marked = false;
            return;
        }
        const unsigned c = info & ClassMask;
        const bool letter = IsCyrillicLetter(c) || c == LatinClass;
        if (!letter)
            endWord();
        const bool capitalC = (info & CapitalFlag) != 0;
        (letter ? word : cost) += TrigramCostOf(before, a, b, c, capitalA, capitalB);
        if ((IsCyrillicLetter(c) && b == LatinClass) || (c == LatinClass && IsCyrillicLetter(b)))
            cost += MixedScriptCost;
        if (IsCyrillicLetter(c) && b == SignClass)
            cost += GluedSignCost;
        if (letter) {
            cost += CaseCostOf(state, capitalC);
            if (letters == 0)
                first = c;
            ++letters;
            capitals = capitals && capitalC;
        }
        if (c == OtherClass)
            cost += OtherCost;
        if (IsFarScript(point))
            cost += FarScriptCost;
        const bool rare = (info & RareFlag) != 0;
        if (rare)
            cost += c == SpaceClass ? RareSpaceCost : IsFarNeighbour(point) ? FarLetterCost : NearLetterCost;
        const bool markedNow = rare && c == LatinClass;
        if (markedNow && marked)
            cost += MarkedRunCost;
        marked = markedNow;
        before = a;
        a = b;
        b = c;
        capitalA = capitalB;
        capitalB = capitalC;
    });
    endWord();
    return -static_cast<double>(cost) * CostUnit;
}

Start StartAfter(const std::u32string& text, Start start)
{
    return Walk(text, start, [](char32_t, std::uint8_t, CaseState) {});
}

} // namespace Glyphmill::Repair::detail
