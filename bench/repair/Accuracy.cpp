// The repair engine's accuracy on its evaluation corpus, beside uchardet and
// enca wrapped as repairs, in one run. Each Russian sentence is garbled
// through every layer of RepairTest::Garblings() and repaired; the table
// gives, per length band, the share of texts whose exact original came
// back, then the share of clean texts left unchanged and, for the engine,
// the share whose right repair is among the three best candidates.
//
//   accuracy_bench [corpus folder]     (default: the corpus in the source tree)
#include "repair/Repair.h"
#include "tests/repair/Garble.h"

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

using Repairer = std::function<std::string(const std::string&)>;

std::optional<Encoding> FromName(const char* name)
{
    static const std::map<std::string, Encoding> names = {
        {"UTF-8", Encoding::Utf8},           {"WINDOWS-1251", Encoding::Windows1251},
        {"CP1251", Encoding::Windows1251},   {"WINDOWS-1252", Encoding::Windows1252},
        {"CP1252", Encoding::Windows1252},   {"KOI8-R", Encoding::Koi8R},
        {"IBM866", Encoding::Dos866},        {"CP866", Encoding::Dos866},
        {"MAC-CYRILLIC", Encoding::MacCyrillic}, {"MACCYRILLIC", Encoding::MacCyrillic},
        {"X-MAC-CYRILLIC", Encoding::MacCyrillic}, {"ISO-8859-5", Encoding::Iso8859_5},
        {"ISO_8859-5", Encoding::Iso8859_5},
    };
    if (!name)
        return std::nullopt;
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto at = names.find(upper);
    return at == names.end() ? std::nullopt : std::optional<Encoding>(at->second);
}

bool ValidUtf8(const std::string& bytes)
{
    std::u32string points;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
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
    const auto once = [detect](const std::string& text) {
        for (const Encoding shown : {Encoding::Windows1251, Encoding::Windows1252, Encoding::Koi8R,
                                     Encoding::Dos866, Encoding::MacCyrillic, Encoding::Iso8859_5}) {
            const std::optional<std::string> bytes = RepairTest::EncodeAs(text, shown);
            if (!bytes)
                continue;
            const std::optional<Encoding> real = detect(*bytes);
            if (!real || *real == shown)
                continue;
            if (*real == Encoding::Utf8)
                return ValidUtf8(*bytes) ? *bytes : text;
            return RepairTest::ShowAs(*bytes, *real);
        }
        return text;
    };
    return [once](const std::string& text) {
        const std::string first = once(text);
        return first == text ? first : once(first);
    };
}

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
    static EncaAnalyser analyser = enca_analyser_alloc("ru");
    const EncaEncoding found = enca_analyse_const(analyser, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (found.charset < 0)
        return std::nullopt;
    return FromName(enca_charset_name(found.charset, ENCA_NAME_STYLE_ICONV));
}

struct Tally {
    std::size_t right = 0, total = 0;
    void Add(bool ok)
    {
        right += ok;
        ++total;
    }
    double Percent() const { return total ? 100.0 * static_cast<double>(right) / static_cast<double>(total) : 100.0; }
};

struct Report {
    Tally bands[3];
    Tally clean;
    Tally top3;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : REPAIR_CORPUS_DIR;
    const std::vector<std::string> russian = RepairTest::ReadLines(folder + "/ru.txt");
    const std::vector<std::string> english = RepairTest::ReadLines(folder + "/en.txt");
    if (russian.empty()) {
        std::fprintf(stderr, "accuracy_bench: no sentences in %s/ru.txt\n", folder.c_str());
        return 2;
    }

    const std::vector<std::pair<const char*, Repairer>> repairers = {
        {"glyphmill", [](const std::string& text) { return Glyphmill::Repair::RepairText(text).text; }},
        {"uchardet", Wrap(Uchardet)},
        {"enca -L russian", Wrap(Enca)},
    };
    std::vector<Report> reports(repairers.size());
    std::size_t garbled = 0;
    for (const std::string& sentence : russian) {
        for (const auto& chain : RepairTest::Garblings()) {
            const std::optional<std::string> text = Garble(sentence, chain);
            if (!text)
                continue;
            ++garbled;
            const int band = RepairTest::Band(sentence);
            for (std::size_t r = 0; r < repairers.size(); ++r) {
                const bool ok = repairers[r].second(*text) == sentence;
                reports[r].bands[band].Add(ok);
                if (!ok && r == 0 && std::getenv("ACCURACY_SHOW_MISSES"))
                    std::fprintf(stderr, "miss [%s]: %s -> %s\n", Glyphmill::Repair::DescribeChain(chain).c_str(),
                                 text->c_str(), Glyphmill::Repair::RepairText(*text).text.c_str());
            }
            bool inTop3 = false;
            for (const auto& candidate : Glyphmill::Repair::Candidates(*text, 3))
                inTop3 = inTop3 || candidate.text == sentence;
            reports[0].top3.Add(inTop3);
        }
    }
    for (const auto* corpus : {&russian, &english})
        for (const std::string& sentence : *corpus)
            for (std::size_t r = 0; r < repairers.size(); ++r) {
                const bool ok = repairers[r].second(sentence) == sentence;
                reports[r].clean.Add(ok);
                if (!ok && r == 0 && std::getenv("ACCURACY_SHOW_MISSES"))
                    std::fprintf(stderr, "changed: %s -> %s\n", sentence.c_str(),
                                 Glyphmill::Repair::RepairText(sentence).text.c_str());
            }

    std::printf("%zu Russian sentences garbled %zu ways (%zu garbled texts), %zu clean Russian and English texts\n\n",
                russian.size(), RepairTest::Garblings().size(), garbled, russian.size() + english.size());
    std::printf("%-16s %12s %12s %12s %14s %8s\n", "", "10-29 chars", "30-79 chars", "80-200 chars", "clean unchanged", "top 3");
    for (std::size_t r = 0; r < repairers.size(); ++r) {
        const Report& report = reports[r];
        std::printf("%-16s", repairers[r].first);
        for (const Tally& band : report.bands)
            std::printf(" %11.2f%%", band.Percent());
        std::printf(" %14.2f%%", report.clean.Percent());
        if (r == 0)
            std::printf(" %7.2f%%", report.top3.Percent());
        std::printf("\n");
    }
    std::printf("\n(texts per band: %zu, %zu, %zu; clean texts: %zu)\n", reports[0].bands[0].total,
                reports[0].bands[1].total, reports[0].bands[2].total, reports[0].clean.total);
    return 0;
}
