// SPDX-License-Identifier: MIT
// The repair engine on any text.
//
// Input: one byte, then the text. The byte's low three bits choose how the
// rest becomes text: 0 and 7 take it as UTF-8 as it is (valid or not), 1..6 read
// it as bytes of one of the six single-byte code pages, so that most of the
// text is Cyrillic, box drawing and signs, the stuff of garbled text. Bit 3
// repeats a short text past the size that is decided whole, for the sampled
// decision.
//
// Oracle: the repair ends and gives valid UTF-8; its parts cover the input
// in order; text that is left as it is comes back as it was (invalid bytes
// as U+FFFD); the lost characters are among its U+FFFD; and the repair of
// the repaired text leaves it as it is, where the text is decided whole (a
// longer one is decided from samples, which a repair moves); the repair is
// the same when every run goes through the code points, and when it is
// handed on a run at a time. The best three
// candidates are valid UTF-8 and hold "leave as is".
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
constexpr std::size_t WholeLimit = 32 * 1024; // the longest text decided whole
constexpr std::size_t LongText = 40 * 1024;
constexpr std::size_t ShortInput = 256;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned mode = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text = (mode & 7) == 0 || (mode & 7) == 7 ? bytes : RepairTest::ShowAs(bytes, Pages[(mode & 7) - 1]);
    if ((mode & 8) && !text.empty() && bytes.size() <= ShortInput) {
        const std::string once = text;
        while (text.size() < LongText)
            text += once;
    }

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

    // The straight way from UTF-8 to UTF-8 gives what the way through the
    // code points gives, to the last byte, part and lost character.
    const Result plain = detail::RepairThroughCodePoints(text);
    Fuzz::Check(plain.text == result.text, "the straight repair differs from the one through code points");
    Fuzz::Check(SameParts(plain, result), "the straight repair has other parts or lost count");

    // Handed on a run at a time, the repair is the same.
    std::string handed;
    const Result streamed = RepairText(text, [&handed](std::string_view piece) { handed += piece; });
    Fuzz::Check(handed == result.text && streamed.text.empty(), "the repair handed on in runs differs");
    Fuzz::Check(SameParts(streamed, result), "the repair handed on in runs has other parts or lost count");

    std::size_t inputReplacements = 0;
    if (!result.changed() && ValidUtf8(text, inputReplacements))
        Fuzz::Check(result.text == text, "text left as is came back changed");

    if (text.size() <= WholeLimit && result.text.size() <= WholeLimit) {
        const Result again = RepairText(result.text);
        Fuzz::Check(!again.changed() && again.text == result.text, "the repair of a repaired text changed it");
    }

    if (text.size() <= ShortInput) {
        const std::vector<Candidate> candidates = Candidates(text, 3);
        Fuzz::Check(!candidates.empty() && candidates.size() <= 3, "not 1 to 3 candidates", candidates.size());
        bool leave = false;
        for (const Candidate& candidate : candidates) {
            Fuzz::Check(ValidUtf8(candidate.text, replacements), "a candidate is not valid UTF-8");
            leave = leave || candidate.chain.empty();
        }
        Fuzz::Check(leave, "no candidate leaves the text as is");
    }
    return 0;
}
