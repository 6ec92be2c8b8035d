// SPDX-License-Identifier: MIT
// The repair engine on any text.
//
// Input: one byte, then the text. The byte's low three bits choose how the
// rest becomes text: 0 and 7 take it as UTF-8 as it is (valid or not), 1..6 read
// it as bytes of one of the six single-byte code pages, so that most of the
// text is Cyrillic, box drawing and signs, the stuff of garbled text. Bits 3
// and 4 ask for one comparison (see Comparison); the other bits are ignored.
//
// Oracle, on every text: the repair ends and gives valid UTF-8; its parts
// cover the input in order; text that is left as it is comes back as it was
// (invalid bytes as U+FFFD); the lost characters are among its U+FFFD; and
// the repair of the repaired text leaves it as it is, where both are at most
// WholeLimit long (a longer text gets at most four rounds, which may leave a
// layer to undo) and the repaired text holds no U+FFFD (which a repair takes,
// beside a byte sequence that lacks one byte, for the mark a program put
// where Windows-1251 has no character: the repair's own marks of lost
// characters look the same).
//
// Then, on a text of at most ShortText bytes, the comparison asked for: 1,
// the repair is the same, to the last byte, part and lost character, when
// every run goes through the code points; 2, the same when it is handed on
// a run at a time; 3, the best three candidates are valid UTF-8 and hold
// "leave as is"; 0, none. Each repeats the whole repair: all three on every
// text would make an input cost three times as much.
//
// One input in LongShare, picked by a hash of its bytes, is checked once
// more, with no comparison, on its text followed by a line break and
// WholeLimit spaces. Past WholeLimit a repair makes fewer rounds, and
// below the run size (a megabyte) nothing else changes with the size: every
// piece decides its own chain at any size. Under the sanitizers such a text
// costs about as much as eight short ones, hence the sample; a short text
// repeated past WholeLimit (thousands of pieces, decided 4096 at a time)
// costs about two hundred and is left to the repair's tests of long texts.
#include "fuzz/FuzzCheck.h"
#include "repair/Repair.h"
#include "tests/repair/Garble.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace Glyphmill::Repair;

constexpr Encoding Pages[] = {Encoding::Windows1251, Encoding::Windows1252, Encoding::Koi8R,
                              Encoding::Dos866,      Encoding::MacCyrillic, Encoding::Iso8859_5};
constexpr std::size_t WholeLimit = 32 * 1024; // the longest text that gets every round (Repair.cpp)
constexpr std::size_t ShortText = 128;
constexpr std::uint32_t LongShare = 256;

// The check that repeats the whole repair asked for by bits 3 and 4 of the
// input's first byte.
enum class Comparison { None, ThroughCodePoints, HandedOn, Candidates };

// Strict UTF-8: the shortest form, no surrogates, nothing above U+10FFFF.
FUZZ_MODEL bool ValidUtf8(const std::string& s, std::size_t& replacements)
{
    replacements = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned lead = p[i];
        std::size_t length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            point = point << 6 | (p[i + k] & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return false;
        replacements += point == 0xFFFD;
        i += length;
    }
    return true;
}

// The same chain, parts and lost count.
bool SameParts(const Result& a, const Result& b)
{
    if (a.lost != b.lost || a.chain != b.chain || a.parts.size() != b.parts.size())
        return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i)
        if (a.parts[i].offset != b.parts[i].offset || a.parts[i].size != b.parts[i].size ||
            a.parts[i].chain != b.parts[i].chain)
            return false;
    return true;
}

// FNV-1a, to pick the inputs that check a long text too.
FUZZ_MODEL std::uint32_t Hash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void CheckRepair(const std::string& text, Comparison comparison)
{
    const Result result = RepairText(text);
    std::size_t replacements = 0;
    Fuzz::Check(ValidUtf8(result.text, replacements), "the repaired text is not valid UTF-8");
    Fuzz::Check(result.lost <= replacements, "more lost characters than U+FFFD", result.lost);

    std::size_t covered = 0;
    bool anyChain = false;
    for (const Part& part : result.parts) {
        Fuzz::Check(part.offset == covered && part.size > 0, "the parts do not follow each other", part.offset);
        covered += part.size;
        anyChain = anyChain || !part.chain.empty();
    }
    Fuzz::Check(covered == text.size(), "the parts do not cover the text", covered);
    Fuzz::Check(anyChain == result.changed(), "the chain disagrees with the parts");

    std::size_t inputReplacements = 0;
    if (!result.changed() && ValidUtf8(text, inputReplacements))
        Fuzz::Check(result.text == text, "text left as is came back changed");

    // A text given back as it was is its own repaired text: repairing it
    // again is the repair just checked.
    const bool asItWas = !result.changed() && result.text == text;
    if (!asItWas && replacements == 0 && text.size() <= WholeLimit && result.text.size() <= WholeLimit) {
        const Result again = RepairText(result.text);
        Fuzz::Check(!again.changed() && again.text == result.text, "the repair of a repaired text changed it");
    }

    if (text.size() > ShortText)
        return;
    switch (comparison) {
    case Comparison::ThroughCodePoints: {
        // The straight way from UTF-8 to UTF-8 gives what the way through the
        // code points gives, to the last byte, part and lost character.
        const Result plain = detail::RepairThroughCodePoints(text);
        Fuzz::Check(plain.text == result.text, "the straight repair differs from the one through code points");
        Fuzz::Check(SameParts(plain, result), "the straight repair has other parts or lost count");
        break;
    }
    case Comparison::HandedOn: {
        std::string handed;
        const Result streamed = RepairText(text, [&handed](std::string_view piece) { handed += piece; });
        Fuzz::Check(handed == result.text && streamed.text.empty(), "the repair handed on in runs differs");
        Fuzz::Check(SameParts(streamed, result), "the repair handed on in runs has other parts or lost count");
        break;
    }
    case Comparison::Candidates: {
        const std::vector<Candidate> candidates = Candidates(text, 3);
        Fuzz::Check(!candidates.empty() && candidates.size() <= 3, "not 1 to 3 candidates", candidates.size());
        bool leave = false;
        for (const Candidate& candidate : candidates) {
            Fuzz::Check(ValidUtf8(candidate.text, replacements), "a candidate is not valid UTF-8");
            leave = leave || candidate.chain.empty();
        }
        Fuzz::Check(leave, "no candidate leaves the text as is");
        break;
    }
    case Comparison::None:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned mode = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text = (mode & 7) == 0 || (mode & 7) == 7 ? bytes : RepairTest::ShowAs(bytes, Pages[(mode & 7) - 1]);
    const auto comparison = static_cast<Comparison>(mode >> 3 & 3);
    CheckRepair(text, comparison);
    if (Hash(data, size) % LongShare == 0) {
        text += '\n';
        text.append(WholeLimit, ' ');
        CheckRepair(text, Comparison::None);
    }
    return 0;
}
