// SPDX-License-Identifier: MIT
// The repair engine's accuracy on its evaluation corpus, beside uchardet and
// enca wrapped as repairs, in one run. Each Russian sentence is garbled
// through every layer of RepairTest::Garblings() and repaired; the table
// gives, per length band, the share of texts whose exact original came
// back, then the share of clean texts left unchanged and, for the engine,
// the share whose right repair is among the three best candidates.
//
// Then the same three on the evaluation set (tests/repair/eval/), its dev
// and held-out halves apart: garbled texts by length and by layer, correct
// Russian and other-language texts left as they are, mixed lines and long
// documents (RepairTest::Eval). The engine's misses on dev follow; those on
// held-out only when asked, since held-out is never looked into for tuning.
//
//   accuracy_bench [corpus folder] [--eval folder] [--heldout-misses] [--no-misses]
//       (defaults: the corpus and the evaluation set in the source tree)
#include "repair/Repair.h"
#include "tests/repair/Accuracy.h"
#include "tests/repair/EvalSet.h"

#include <enca.h>
#include <uchardet.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Glyphmill::Repair::Encoding;
using RepairTest::Garble;

using RepairTest::Repairer;

// Turns the charset name a detector reports into one of our encodings, ignoring case. A name
// outside the table gives nullopt, which Wrap takes as no finding for that code page and moves on
// to the next.
std::optional<Encoding> FromName(const char* name)
{
    // Keys must be in capitals, since the lookup uses the upper-cased name. Several spellings lead
    // to one encoding because the two detectors need not name it alike: WINDOWS-1251 and CP1251
    // are the same entry twice.
    static const std::map<std::string, Encoding> names = {
        {"UTF-8", Encoding::Utf8},           {"WINDOWS-1251", Encoding::Windows1251},
        {"CP1251", Encoding::Windows1251},   {"WINDOWS-1252", Encoding::Windows1252},
        {"CP1252", Encoding::Windows1252},   {"KOI8-R", Encoding::Koi8R},
        {"IBM866", Encoding::Dos866},        {"CP866", Encoding::Dos866},
        {"MAC-CYRILLIC", Encoding::MacCyrillic}, {"MACCYRILLIC", Encoding::MacCyrillic},
        {"X-MAC-CYRILLIC", Encoding::MacCyrillic}, {"ISO-8859-5", Encoding::Iso8859_5},
        {"ISO_8859-5", Encoding::Iso8859_5},
    };
    // This has to come before the std::string is built, which may not be done from a null pointer.
    if (!name)
        return std::nullopt;
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can be.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto at = names.find(upper);
    return at == names.end() ? std::nullopt : std::optional<Encoding>(at->second);
}

// Walks the bytes one sequence at a time: the lead byte gives the length, then each following byte
// must have the form 10xxxxxx. Empty input counts as valid. Wrap asks this before it gives out
// bytes as text on a detector's word that they are UTF-8.
bool ValidUtf8(const std::string& bytes)
{
    std::u32string points;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // A lead of 0xD0 gives 2 and 0xE2 gives 3. Zero marks a byte that cannot start a sequence:
        // a stray continuation byte 0x80 to 0xBF, 0xC0 or 0xC1, and 0xF5 upwards.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        // Catches a sequence cut off by the end, so the loop below never reads past it: a lone
        // 0xD0 as the last byte asks for 2 bytes where 1 is left.
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// A detector as a repair: the text encoded as each code page W in turn;
// the first W whose bytes the detector names as another encoding D gives
// the bytes decoded as D. Run again on its result, for a second layer.
Repairer Wrap(std::function<std::optional<Encoding>(const std::string&)> detect)
{
    // One layer of repair. The detector is captured by value here, and this lambda by value in the
    // one returned, because both are called after Wrap has returned.
    const auto once = [detect](const std::string& text) {
        // The order matters: the first page that leads to a differing finding decides the result,
        // and later pages are not tried.
        for (const Encoding shown : {Encoding::Windows1251, Encoding::Windows1252, Encoding::Koi8R,
                                     Encoding::Dos866, Encoding::MacCyrillic, Encoding::Iso8859_5}) {
            const std::optional<std::string> bytes = RepairTest::EncodeAs(text, shown);
            if (!bytes)
                continue;
            const std::optional<Encoding> real = detect(*bytes);
            // Finding the page itself means the text already reads as it should under it, so there
            // is nothing to change on that account.
            if (!real || *real == shown)
                continue;
            // Bytes that are UTF-8 are already the repaired text and need no decoding. If they are
            // malformed the text is returned as it came, without trying the remaining pages.
            if (*real == Encoding::Utf8)
                return ValidUtf8(*bytes) ? *bytes : text;
            return RepairTest::ShowAs(*bytes, *real);
        }
        return text;
    };
    return [once](const std::string& text) {
        const std::string first = once(text);
        // An unchanged text would only give the same answer again, so the second run is made only
        // after a change. Two layers are the most that can be undone.
        return first == text ? first : once(first);
    };
}

// Each call uses a detector of its own, so nothing carries over from one text to the next. The
// data must be ended before the charset is asked for, and the name looked up before the delete,
// since the string belongs to the detector.
std::optional<Encoding> Uchardet(const std::string& bytes)
{
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, bytes.data(), bytes.size());
    uchardet_data_end(detector);
    const std::optional<Encoding> found = FromName(uchardet_get_charset(detector));
    uchardet_delete(detector);
    return found;
}

std::optional<Encoding> Enca(const std::string& bytes)
{
    // Made on the first call and kept for the whole run, so all calls share this one analyser.
    static EncaAnalyser analyser = enca_analyser_alloc("ru");
    // The const variant leaves the buffer untouched; the plain enca_analyse may modify it.
    const EncaEncoding found = enca_analyse_const(analyser, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // A negative charset is enca's mark for an unrecognised text and has no name to look up.
    if (found.charset < 0)
        return std::nullopt;
    // The iconv style gives names of the kind the table in FromName holds. Enca may have no such
    // name for a charset and return null, which FromName accepts.
    return FromName(enca_charset_name(found.charset, ENCA_NAME_STYLE_ICONV));
}

using RepairTest::Tally;
using RepairTest::Eval::Figures;

std::string Cell(const Tally& tally)
{
    // A dash keeps "nothing measured" apart from a true 0.0%.
    if (!tally.total)
        return "-";
    // Room for the longest cell: "100.0% (" is 8 characters, a 64-bit count at most 20, and the
    // bracket and final zero make 30.
    char cell[32];
    std::snprintf(cell, sizeof cell, "%.1f%% (%zu)", tally.Percent(), tally.total);
    return cell;
}

// Prints one table line, calling the formatter once for each result in order. The widths 40 and 18
// are repeated in the heading that PrintEvaluation prints, so change them together.
void Row(const std::string& label, const std::vector<std::pair<const char*, Figures>>& results,
         const std::function<std::string(const Figures&)>& cell)
{
    std::printf("%-40s", label.c_str());
    for (const auto& result : results)
        std::printf(" %18s", cell(result.second).c_str());
    std::printf("\n");
}

// The first result, the engine's, sets which document sizes and kinds get a row and whose misses
// are listed. The others are looked up with at(), which throws on an absent key, so the results
// must not be empty and must come from the same set.
void PrintEvaluation(const char* half, const std::vector<RepairTest::Eval::Kind>& kinds,
                     const std::vector<std::pair<const char*, Figures>>& results, bool misses)
{
    std::size_t russian = 0, others = 0;
    for (const auto& kind : kinds)
        (kind.russian() ? russian : others) += kind.texts.size();
    std::printf("\nEvaluation set, %s: %zu Russian texts through %zu layers, %zu texts of other kinds\n", half,
                russian, RepairTest::Eval::EvalLayers().size(), others);
    std::printf("%-40s", "(share right, texts measured)");
    for (const auto& result : results)
        std::printf(" %18s", result.first);
    std::printf("\n");
    Row("garbled, 10+ characters, exact", results, [](const Figures& f) { return Cell(f.garbledLong); });
    Row("garbled, under 10 characters, exact", results, [](const Figures& f) { return Cell(f.garbledShort); });
    Row("garbled, right among the best 3", results, [](const Figures& f) { return Cell(f.top3); });
    Row("garbled with loss, the rest exact", results, [](const Figures& f) { return Cell(f.lossy); });
    Row("correct Russian unchanged", results, [](const Figures& f) { return Cell(f.russian); });
    Row("  of them in capitals", results, [](const Figures& f) { return Cell(f.capitals); });
    Row("  of them in capitals, 80+ characters", results, [](const Figures& f) { return Cell(f.capitalsLong); });
    // Adds up the counts instead of averaging the shares, so larger kinds weigh more: 9 of 10 and
    // 50 of 100 give 59 of 110, or 53.6%, not 70%.
    Row("correct other kinds unchanged", results, [](const Figures& f) {
        Tally all;
        for (const auto& kind : f.others)
            all.right += kind.second.right, all.total += kind.second.total;
        return Cell(all);
    });
    Row("mixed lines exact", results, [](const Figures& f) { return Cell(f.mixed); });
    Row("documents with no wrong line", results, [](const Figures& f) { return Cell(f.documents); });
    Row("  wrong lines / lines", results, [](const Figures& f) {
        return std::to_string(f.wrongLines) + " / " + std::to_string(f.documentLines);
    });
    for (const auto& size : results.front().second.documentsBySize)
        Row("  of " + std::to_string(size.first) + " KiB", results,
            [&](const Figures& f) { return Cell(f.documentsBySize.at(size.first)); });
    std::printf("by layer:\n");
    for (const auto& layer : RepairTest::Eval::EvalLayers())
        Row("  " + layer.name, results, [&](const Figures& f) {
            // The rows come from the list of layers, not from the figures, so a layer may have no
            // entry here and shows a dash.
            const auto at = f.layers.find(layer.name);
            return at == f.layers.end() ? std::string("-") : Cell(at->second);
        });
    std::printf("correct texts of other kinds unchanged, by kind:\n");
    for (const auto& kind : results.front().second.others)
        Row("  " + kind.first, results, [&](const Figures& f) { return Cell(f.others.at(kind.first)); });
    if (misses)
        for (const std::string& miss : results.front().second.misses)
            std::printf("%s miss, %s\n", half, miss.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = REPAIR_CORPUS_DIR;
    std::string eval = REPAIR_EVAL_DIR;
    bool heldoutMisses = false, devMisses = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The value is consumed here with ++i, or the next round would take it for the corpus
        // folder.
        if (arg == "--eval" && i + 1 < argc)
            eval = argv[++i];
        else if (arg == "--heldout-misses")
            heldoutMisses = true;
        else if (arg == "--no-misses")
            devMisses = false;
        else
            folder = arg;
    }
    const RepairTest::Corpus corpus = RepairTest::ReadCorpus(folder);
    if (corpus.russian.empty()) {
        std::fprintf(stderr, "accuracy_bench: no sentences in %s/ru.txt\n", folder.c_str());
        return 2;
    }

    const RepairTest::Repairer engine = RepairTest::EngineRepair;
    const RepairTest::Ranker rank = RepairTest::EngineBestThree;
    // The engine must stay first, as the code below and PrintEvaluation take front() for it. Only
    // the engine is given a ranker, having candidates to rank.
    const std::vector<std::pair<const char*, RepairTest::Accuracy>> results = {
        {"glyphmill", RepairTest::Measure(corpus, engine, rank)},
        {"uchardet", RepairTest::Measure(corpus, Wrap(Uchardet))},
        {"enca -L russian", RepairTest::Measure(corpus, Wrap(Enca))},
    };

    const RepairTest::Accuracy& ours = results.front().second;
    // The variable only has to be set, whatever its value. These misses go to stderr, so the
    // tables on stdout can be redirected without them.
    if (std::getenv("ACCURACY_SHOW_MISSES"))
        for (const std::string& miss : ours.misses)
            std::fprintf(stderr, "miss: %s\n", miss.c_str());
    std::printf("%zu Russian sentences garbled %zu ways, and %zu English sentences\n\n", corpus.russian.size(),
                RepairTest::Garblings().size(), corpus.english.size());
    std::printf("%-16s %12s %12s %12s %16s %8s\n", "exact original", "10-29 chars", "30-79 chars", "80-200 chars",
                "clean unchanged", "top 3");
    for (const auto& [name, accuracy] : results) {
        std::printf("%-16s", name);
        for (const RepairTest::Tally& band : accuracy.bands)
            std::printf(" %11.2f%%", band.Percent());
        std::printf(" %15.2f%%", accuracy.clean.Percent());
        // Without ranked texts the last column is left blank.
        if (accuracy.top3.total)
            std::printf(" %7.2f%%", accuracy.top3.Percent());
        std::printf("\n");
    }
    std::printf("\ntexts: %zu, %zu and %zu garbled by band; %zu clean\n", ours.bands[0].total, ours.bands[1].total,
                ours.bands[2].total, ours.clean.total);

    for (const char* half : {"dev", "heldout"}) {
        const std::vector<RepairTest::Eval::Kind> kinds = RepairTest::Eval::ReadSet(eval + "/" + half);
        // 2u << 20 is 2,097,152; all three repairers get the same limit, so their figures stay
        // comparable.
        const std::size_t largest = 2u << 20;
        const std::vector<std::pair<const char*, Figures>> figures = {
            {"glyphmill", RepairTest::Eval::Measure(kinds, engine, rank, largest)},
            {"uchardet", RepairTest::Eval::Measure(kinds, Wrap(Uchardet), {}, largest)},
            {"enca -L russian", RepairTest::Eval::Measure(kinds, Wrap(Enca), {}, largest)},
        };
        // --no-misses silences dev alone: together with --heldout-misses, only the held-out misses
        // are printed.
        PrintEvaluation(half, kinds, figures, std::string(half) == "dev" ? devMisses : heldoutMisses);
    }
    return 0;
}
