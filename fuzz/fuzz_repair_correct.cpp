// SPDX-License-Identifier: MIT
// The repair engine never changes a correct text, whatever its case and
// whatever correct texts stand beside it.
//
// Input: pairs of bytes, each choosing one correct text of the evaluation
// set's development half (Russian, or another language or form), how its
// letters are cased (as written, capitals, small letters, each word with a
// capital) and what joins it to the next (a space, a line break, a blank
// line). The texts of the set that the engine leaves as they are when given
// alone are the ones used, so that what this finds is a text that their
// company or their case makes the engine change. Texts in Serbian,
// Bulgarian and Belarusian are left out: their letters (ђ, ј, ў) are what
// Russian shown through Mac Cyrillic is made of, and beside a Russian word a
// few of them can read as garbled; the evaluation set measures how often.
//
// Oracle: the repair leaves the text as it is, byte for byte, and says so.
#include "fuzz/FuzzCheck.h"
#include "repair/Repair.h"
#include "tests/repair/EvalSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> texts; // correct texts that the engine leaves alone

enum class Casing { AsWritten, Capitals, Small, Title };

std::string Small(const std::string& utf8)
{
    std::u32string points = RepairTest::Points(utf8);
    for (char32_t& c : points)
        if (RepairTest::Eval::IsUpper(c))
            c = c >= U'\u0400' && c <= U'\u040F' ? c + 0x50 : c + 0x20;
    return RepairTest::Eval::Utf8Of(points);
}

std::string Title(const std::string& utf8)
{
    std::u32string points = RepairTest::Points(Small(utf8));
    bool wordStart = true;
    for (char32_t& c : points) {
        const bool letter = RepairTest::Eval::IsLower(c) || RepairTest::Eval::IsUpper(c);
        if (letter && wordStart)
            c = RepairTest::Eval::UpperPoint(c);
        wordStart = !letter;
    }
    return RepairTest::Eval::Utf8Of(points);
}

std::string Cased(const std::string& text, Casing casing)
{
    switch (casing) {
    case Casing::Capitals:
        return RepairTest::Eval::Upper(text);
    case Casing::Small:
        return Small(text);
    case Casing::Title:
        return Title(text);
    case Casing::AsWritten:
        break;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const RepairTest::Eval::Kind& kind : RepairTest::Eval::ReadSet(REPAIR_EVAL_DIR "/dev"))
        if (kind.name != "sr" && kind.name != "bg" && kind.name != "be")
            for (const std::string& text : kind.texts)
                if (!Glyphmill::Repair::RepairText(text).changed())
                    texts.push_back(text);
    Fuzz::Check(texts.size() > 100, "too few texts of the evaluation set", texts.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t MaxTexts = 12;
    std::string text;
    for (std::size_t i = 0; i + 1 < size && i / 2 < MaxTexts; i += 2) {
        const std::size_t choice = data[i] | (data[i + 1] & 0x0F) << 8;
        const auto casing = static_cast<Casing>(data[i + 1] >> 4 & 3);
        const unsigned joint = data[i + 1] >> 6;
        if (!text.empty())
            text += joint == 0 ? "\n" : joint == 1 ? "\n\n" : " ";
        text += Cased(texts[choice % texts.size()], casing);
    }
    const Glyphmill::Repair::Result result = Glyphmill::Repair::RepairText(text);
    if (result.changed() || result.text != text) {
        std::fprintf(stderr, "changed (%zu bytes, as %s):\n", text.size(),
                     Glyphmill::Repair::DescribeChain(result.chain).c_str());
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fprintf(stderr, "\ninto:\n");
        std::fwrite(result.text.data(), 1, result.text.size(), stderr);
        std::fprintf(stderr, "\n");
    }
    Fuzz::Check(!result.changed(), "a correct text was repaired");
    Fuzz::Check(result.text == text, "a correct text came back changed");
    return 0;
}
