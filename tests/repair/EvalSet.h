// SPDX-License-Identifier: MIT
// The repair engine measured on the evaluation set (tests/repair/eval/), the
// same way by its test and by its benchmark. The set's Russian texts are
// garbled through every layer of EvalLayers(), given as they are, joined
// with garbled ones into mixed lines and built into long documents; its
// other texts are given as they are and must come back byte for byte.
//
// The layers are the harness's own, read from the C library's iconv and
// never from the engine, so that a fault in the engine's tables shows here.
#pragma once

#include "tests/repair/Accuracy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace RepairTest::Eval {

enum class Page {
    Utf8,
    Windows1251,
    Windows1252,
    Iso8859_1,
    Koi8R,
    Dos866,
    Iso8859_5,
    // Mac OS Cyrillic before Mac OS 9.0: 0xA2 ¢, 0xB6 ∂, 0xFF ¤.
    MacOld,
    // Mac OS Cyrillic today (Apple's CYRILLIC.TXT, Python's mac_cyrillic):
    // 0xA2 Ґ, 0xB6 ґ, 0xFF €. glibc's MAC-CYRILLIC is this one at 0xA2 and
    // 0xB6 but the old one at 0xFF, so for Russian text it is the old one in
    // 1251 bytes and the current one in UTF-8 bytes: both views cover it.
    MacCurrent,
};

// What a program shows for the bytes a page leaves undefined (0x98 in
// Windows-1251; 0x81 0x8D 0x8F 0x90 0x9D in Windows-1252) and for the C1
// controls 0x80-0x9F of ISO-8859-1.
enum class Gap {
    Control,      // the C1 control of the same number, as browsers (WHATWG) and Latin-1 programs do
    Dropped,      // nothing
    Space,        // U+0020
    Question,     // '?'
    Replacement,  // U+FFFD
};

// The code point of each byte of a single-byte page; nothing where the
// page leaves the byte undefined (and, for ISO-8859-1, at the C1 controls,
// which no program shows as such but for the Gap::Control view).
inline const std::array<std::optional<char32_t>, 256>& PageTable(Page page)
{
    static const std::map<Page, std::array<std::optional<char32_t>, 256>> tables = [] {
        std::map<Page, std::array<std::optional<char32_t>, 256>> built = {
            {Page::Windows1251, IconvTable("CP1251")}, {Page::Windows1252, IconvTable("CP1252")},
            {Page::Iso8859_1, IconvTable("ISO-8859-1")}, {Page::Koi8R, IconvTable("KOI8-R")},
            {Page::Dos866, IconvTable("CP866")},         {Page::Iso8859_5, IconvTable("ISO-8859-5")},
            {Page::MacOld, IconvTable("MAC-CYRILLIC")},  {Page::MacCurrent, IconvTable("MAC-CYRILLIC")},
        };
        for (unsigned b = 0x80; b < 0xA0; ++b)
            built[Page::Iso8859_1][b].reset();
        built[Page::MacOld][0xA2] = U'\u00A2';
        built[Page::MacOld][0xB6] = U'\u2202';
        built[Page::MacOld][0xFF] = U'\u00A4';
        built[Page::MacCurrent][0xA2] = U'\u0490';
        built[Page::MacCurrent][0xB6] = U'\u0491';
        built[Page::MacCurrent][0xFF] = U'\u20AC';
        return built;
    }();
    return tables.at(page);
}

// How one program shows the bytes of a single-byte page: each byte's
// characters (none where it drops the byte), and whether the byte is lost,
// that is, shown the same as another byte, so that no repair can tell them
// apart.
struct View {
    std::array<std::u32string, 256> shown;
    std::array<bool, 256> lost{};
};

// A byte the page leaves undefined is lost where the view shows it as it
// shows another byte. A single dropped byte is not: it is the only byte
// shown as nothing, and in UTF-8 shown as Windows-1251 (the only layer that
// drops 0x98 alone) the lead byte left without its continuation says where
// it was.
inline View MakeView(Page page, Gap gap)
{
    View view;
    const auto& table = PageTable(page);
    for (unsigned b = 0; b < 256; ++b) {
        if (table[b])
            view.shown[b] = std::u32string(1, *table[b]);
        else if (gap == Gap::Control)
            view.shown[b] = std::u32string(1, static_cast<char32_t>(b));
        else if (gap == Gap::Space)
            view.shown[b] = U" ";
        else if (gap == Gap::Question)
            view.shown[b] = U"?";
        else if (gap == Gap::Replacement)
            view.shown[b] = U"\uFFFD";
    }
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned other = 0; other < 256 && !table[b]; ++other)
            view.lost[b] = view.lost[b] || (other != b && view.shown[other] == view.shown[b]);
    return view;
}

// One garbling: text in `real` whose bytes a program showed through `view`.
struct Step {
    Page real;
    View view;
};

// A garbling that happens to people: its steps in the order they happened.
struct Layer {
    std::string name;
    std::vector<Step> steps;
};

// Every layer, named "<real> as <shown>". Where a page leaves a byte
// undefined, a program shows it as follows:
// - 1251's 0x98 (the second byte of UTF-8 "И") and 1252's 0x81 0x8D 0x8F
//   0x90 0x9D (of "с", "э", "я", "Н"): as the C1 control of the same number,
//   as browsers do (WHATWG's tables); 1251's 0x98 also as nothing (programs
//   that drop what they cannot decode) and as U+FFFD (decoders that replace).
// - ISO-8859-1's C1 controls 0x80-0x9F (the second byte of UTF-8 "А"-"П",
//   "р"-"я", "Ё", "ё"; 1251's — – … “ ” ‘ ’ € ™): kept, as Latin-1 programs
//   pass them on; dropped; as spaces; as '?'. The last three lose which byte
//   it was, and the characters they hit count apart (Figures::lossy).
// KOI8-R, DOS 866, ISO-8859-5 and both Mac tables define every byte.
inline const std::vector<Layer>& EvalLayers()
{
    using P = Page;
    const auto step = [](Page real, Page shown, Gap gap = Gap::Control) { return Step{real, MakeView(shown, gap)}; };
    static const std::vector<Layer> layers = {
        {"UTF-8 as 1251", {step(P::Utf8, P::Windows1251)}},
        {"UTF-8 as 1251, 0x98 dropped", {step(P::Utf8, P::Windows1251, Gap::Dropped)}},
        {"UTF-8 as 1251, 0x98 as U+FFFD", {step(P::Utf8, P::Windows1251, Gap::Replacement)}},
        {"UTF-8 as 1252", {step(P::Utf8, P::Windows1252)}},
        {"UTF-8 as ISO-8859-1", {step(P::Utf8, P::Iso8859_1)}},
        {"UTF-8 as ISO-8859-1, C1 dropped", {step(P::Utf8, P::Iso8859_1, Gap::Dropped)}},
        {"UTF-8 as ISO-8859-1, C1 as spaces", {step(P::Utf8, P::Iso8859_1, Gap::Space)}},
        {"UTF-8 as ISO-8859-1, C1 as ?", {step(P::Utf8, P::Iso8859_1, Gap::Question)}},
        {"UTF-8 as KOI8-R", {step(P::Utf8, P::Koi8R)}},
        {"UTF-8 as 866", {step(P::Utf8, P::Dos866)}},
        {"UTF-8 as Mac (old)", {step(P::Utf8, P::MacOld)}},
        {"UTF-8 as Mac (current)", {step(P::Utf8, P::MacCurrent)}},
        {"KOI8-R as 1251", {step(P::Koi8R, P::Windows1251)}},
        {"866 as 1251", {step(P::Dos866, P::Windows1251)}},
        {"ISO-8859-5 as 1251", {step(P::Iso8859_5, P::Windows1251)}},
        {"1251 as KOI8-R", {step(P::Windows1251, P::Koi8R)}},
        {"1251 as 866", {step(P::Windows1251, P::Dos866)}},
        {"1251 as 1252", {step(P::Windows1251, P::Windows1252)}},
        {"1251 as ISO-8859-1", {step(P::Windows1251, P::Iso8859_1)}},
        {"1251 as ISO-8859-1, C1 as ?", {step(P::Windows1251, P::Iso8859_1, Gap::Question)}},
        {"1251 as Mac (old)", {step(P::Windows1251, P::MacOld)}},
        {"1251 as Mac (current)", {step(P::Windows1251, P::MacCurrent)}},
        {"UTF-8 as 1251, twice", {step(P::Utf8, P::Windows1251), step(P::Utf8, P::Windows1251)}},
    };
    return layers;
}

inline std::string Utf8Of(const std::u32string& points)
{
    std::string out;
    for (const char32_t point : points)
        out += Utf8(point);
    return out;
}

// The bytes of one character in a page; nothing when the page lacks it.
inline std::optional<std::string> EncodePoint(char32_t point, Page page)
{
    if (page == Page::Utf8)
        return Utf8(point);
    const auto& table = PageTable(page);
    for (unsigned b = 0; b < 256; ++b)
        if (table[b] == point)
            return std::string(1, static_cast<char>(b));
    return std::nullopt;
}

struct Garbled {
    std::string text;
    std::vector<bool> lost;  // per character of the original: its bytes went through a lost byte
    bool anyLost() const { return std::find(lost.begin(), lost.end(), true) != lost.end(); }
};

// The text garbled through layer, character by character (every step is a
// single-byte view, so the garbling of a text is that of its characters in
// turn); nothing when a character is not in a page on the way.
inline std::optional<Garbled> GarbleThrough(const std::string& utf8, const Layer& layer)
{
    Garbled garbled;
    for (const char32_t point : Points(utf8)) {
        std::u32string text(1, point);
        bool lost = false;
        for (const Step& step : layer.steps) {
            std::u32string shown;
            for (const char32_t c : text) {
                const std::optional<std::string> bytes = EncodePoint(c, step.real);
                if (!bytes)
                    return std::nullopt;
                for (const char byte : *bytes) {
                    shown += step.view.shown[static_cast<unsigned char>(byte)];
                    lost = lost || step.view.lost[static_cast<unsigned char>(byte)];
                }
            }
            text = shown;
        }
        garbled.text += Utf8Of(text);
        garbled.lost.push_back(lost);
    }
    return garbled;
}

// A repair of a garbling that lost characters is right when every other
// character is the original's and each lost one is either guessed right or
// a single U+FFFD.
inline bool RightDespiteLoss(const std::string& original, const std::vector<bool>& lost, const std::string& repaired)
{
    const std::u32string want = Points(original), got = Points(repaired);
    if (want.size() != got.size())
        return false;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && !(lost[i] && got[i] == U'\uFFFD'))
            return false;
    return true;
}

struct Kind {
    std::string name;  // the file's name without ".txt": "ru-chat", "uk"
    std::vector<std::string> texts;
    bool russian() const { return name.rfind("ru-", 0) == 0; }
};

// The entries of one file: separated by lines holding only "%%".
inline std::vector<std::string> ReadEntries(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> entries;
    std::string entry;
    std::istringstream lines(all);
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "%%") {
            entries.push_back(entry);
            entry.clear();
            any = false;
            continue;
        }
        entry += (any ? "\n" : "") + line;
        any = true;
    }
    if (any)
        entries.push_back(entry);
    return entries;
}

// Every kind of a folder (dev/ or heldout/), in the order of their names.
inline std::vector<Kind> ReadSet(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        if (file.path().extension() == ".txt")
            paths.push_back(file.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<Kind> kinds;
    for (const std::string& path : paths)
        kinds.push_back({std::filesystem::path(path).stem().string(), ReadEntries(path)});
    return kinds;
}

inline char32_t UpperPoint(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'\u0430' && c <= U'\u044F'))
        return c - 0x20;
    if (c >= U'\u0450' && c <= U'\u045F')
        return c - 0x50;
    return c;
}

inline bool IsLower(char32_t c)
{
    return UpperPoint(c) != c;
}

inline bool IsUpper(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'\u0400' && c <= U'\u042F');
}

// A text of two letters or more, none of them lower-case.
inline bool InCapitals(const std::string& utf8)
{
    const std::u32string points = Points(utf8);
    return std::none_of(points.begin(), points.end(), IsLower) && std::count_if(points.begin(), points.end(), IsUpper) >= 2;
}

inline std::string Upper(const std::string& utf8)
{
    std::u32string points = Points(utf8);
    std::transform(points.begin(), points.end(), points.begin(), UpperPoint);
    return Utf8Of(points);
}

// Garbled through layer with nothing lost, and changed by it.
inline std::optional<std::string> GarbleWhole(const std::string& utf8, const Layer& layer)
{
    const std::optional<Garbled> garbled = GarbleThrough(utf8, layer);
    if (!garbled || garbled->anyLost() || garbled->text == utf8)
        return std::nullopt;
    return garbled->text;
}

inline std::vector<const Layer*> LosslessLayers()
{
    std::vector<const Layer*> layers;
    for (const Layer& layer : EvalLayers()) {
        bool lossless = true;
        for (const Step& step : layer.steps)
            for (const bool lost : step.view.lost)
                lossless = lossless && !lost;
        if (lossless)
            layers.push_back(&layer);
    }
    return layers;
}

struct Case {
    std::string original;
    std::string garbled;
    std::string layer;
};

inline std::vector<std::string> RussianLines(const std::vector<Kind>& kinds, std::size_t minimum)
{
    std::vector<std::string> lines;
    for (const Kind& kind : kinds)
        if (kind.russian())
            for (const std::string& text : kind.texts)
                if (text.find('\n') == std::string::npos && Points(text).size() >= minimum)
                    lines.push_back(text);
    return lines;
}

// One line of a correct Russian part beside a garbled one, in turn: the
// correct sentence first, the garbled one first, and a Russian label before
// a garbled value ("Тема: ...").
inline std::vector<Case> MixedLines(const std::vector<Kind>& kinds)
{
    static const char* const labels[] = {"Тема: ", "Отправитель: ", "Ответ: ", "Название: "};
    const std::vector<std::string> lines = RussianLines(kinds, 10);
    const std::vector<const Layer*> layers = LosslessLayers();
    std::vector<Case> cases;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& correct = lines[i];
        const std::string& other = lines[(i + lines.size() / 2) % lines.size()];
        for (std::size_t tries = 0; tries < layers.size(); ++tries) {
            const Layer& layer = *layers[(i + tries) % layers.size()];
            const std::optional<std::string> garbled = GarbleWhole(other, layer);
            if (!garbled)
                continue;
            if (i % 3 == 0)
                cases.push_back({correct + " " + other, correct + " " + *garbled, layer.name});
            else if (i % 3 == 1)
                cases.push_back({other + " " + correct, *garbled + " " + correct, layer.name});
            else
                cases.push_back({labels[i / 3 % 4] + other, labels[i / 3 % 4] + *garbled, layer.name});
            break;
        }
    }
    return cases;
}

enum class Spread {
    Whole,   // every line through the layer
    Halves,  // every other section through the layer, the rest correct
    Tail,    // the second half through the layer, the first correct
    Turns,   // each section through the next lossless layer in turn
};

struct Document {
    std::string original;
    std::string garbled;
    std::string name;  // "64 KiB, UTF-8 as 1251, whole"
    std::size_t size = 0;  // the size asked for; the document is a little longer
};

// A document of at least `size` bytes: sections of a heading in capitals
// and a few of the set's texts, taken in turn from `start`; only texts that
// every layer it uses garbles without loss go in.
inline Document BuildDocument(const std::vector<Kind>& kinds, std::size_t size, const Layer& layer, Spread spread,
                              std::size_t start)
{
    std::vector<std::string> texts;
    for (const Kind& kind : kinds)
        if (kind.russian())
            texts.insert(texts.end(), kind.texts.begin(), kind.texts.end());
    const std::vector<const Layer*> turns = LosslessLayers();
    const std::vector<std::string> headings = RussianLines(kinds, 10);

    Document document;
    document.size = size;
    static const std::map<Spread, const char*> spreads = {
        {Spread::Whole, ", whole"}, {Spread::Halves, ", every other section"}, {Spread::Tail, ", the second half"}};
    document.name = std::to_string(size / 1024) + " KiB, " +
                    (spread == Spread::Turns ? std::string("lossless layers in turn") : layer.name + spreads.at(spread));
    for (std::size_t section = 0, next = start; document.original.size() < size; ++section) {
        const Layer& used = spread == Spread::Turns ? *turns[section % turns.size()] : layer;
        const bool garble = spread == Spread::Halves ? section % 2 == 0
                            : spread == Spread::Tail  ? document.original.size() >= size / 2
                                                      : true;
        std::string original, garbled;
        const auto add = [&](const std::string& text) {
            const std::optional<std::string> through = GarbleWhole(text, used);
            if (!through)
                return false;
            original += text + "\n";
            garbled += (garble ? *through : text) + "\n";
            return true;
        };
        for (std::size_t tries = 0; tries < headings.size(); ++tries)
            if (add(Upper(headings[(start + section + tries) % headings.size()])))
                break;
        for (std::size_t added = 0, tries = 0; added < 3 + section % 4 && tries < texts.size(); ++tries)
            added += add(texts[next++ % texts.size()]);
        if (original.empty())
            break;
        document.original += (section ? "\n" : "") + original;
        document.garbled += (section ? "\n" : "") + garbled;
    }
    return document;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

// The lines of repaired that differ from those of original, by number; a
// line that one has and the other lacks is wrong.
inline std::size_t WrongLines(const std::string& original, const std::string& repaired)
{
    const std::vector<std::string> want = SplitLines(original), got = SplitLines(repaired);
    std::size_t wrong = std::max(want.size(), got.size()) - std::min(want.size(), got.size());
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
        wrong += want[i] != got[i];
    return wrong;
}

struct Figures {
    Tally garbledLong;            // garbled with nothing lost, 10+ characters: the original back exactly
    Tally garbledShort;           // the same, under 10 characters
    Tally lossy;                  // garbled with characters lost: right as RightDespiteLoss says
    Tally top3;                   // garbled with nothing lost: the original among the three best candidates
    std::map<std::string, Tally> layers;  // garbled, by layer: exact or, where lost, right despite it
    Tally russian;                // correct Russian unchanged
    Tally capitals;               // of those, the ones in capitals (InCapitals)
    Tally capitalsLong;           // and of those, the ones of 80+ characters
    std::map<std::string, Tally> others;  // correct texts of other kinds unchanged, by kind
    Tally mixed;                  // mixed lines exact
    Tally documents;              // documents with no wrong line
    std::size_t documentLines = 0;
    std::size_t wrongLines = 0;
    std::map<std::size_t, Tally> documentsBySize;  // by size in KiB: documents with no wrong line
    std::vector<std::string> misses;      // what went wrong, for the report
};

// The sizes of the documents, in bytes.
inline std::vector<std::size_t> DocumentSizes(std::size_t largest)
{
    std::vector<std::size_t> sizes;
    for (const std::size_t size : {1u << 10, 16u << 10, 64u << 10, 256u << 10, 2u << 20})
        if (size <= largest)
            sizes.push_back(size);
    return sizes;
}

// Documents of every size up to `largest`: for each lossless layer garbled
// whole, every other section and the second half through it, and once
// through all lossless layers in turn. From 256 KiB up, a quarter of the
// layers, in turn by size.
inline std::vector<Document> Documents(const std::vector<Kind>& kinds, std::size_t largest)
{
    const std::vector<const Layer*> layers = LosslessLayers();
    std::vector<Document> documents;
    std::size_t start = 0;
    for (const std::size_t size : DocumentSizes(largest)) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (size >= (256u << 10) && (i + size / 1024) % 4 != 0)
                continue;
            for (const Spread spread : {Spread::Whole, Spread::Halves, Spread::Tail})
                documents.push_back(BuildDocument(kinds, size, *layers[i], spread, start += 7));
        }
        documents.push_back(BuildDocument(kinds, size, *layers.front(), Spread::Turns, start += 7));
    }
    return documents;
}

inline std::string Miss(const std::string& what, const std::string& given, const std::string& got, const std::string& want)
{
    return what + ": " + given + "\n    got:  " + got + "\n    want: " + want;
}

// Measures repair on one folder's kinds; rank (may be empty) gives the
// three best candidates; documents up to `largestDocument` bytes.
inline Figures Measure(const std::vector<Kind>& kinds, const Repairer& repair, const Ranker& rank,
                       std::size_t largestDocument)
{
    Figures figures;
    for (const Kind& kind : kinds)
        for (const std::string& text : kind.texts) {
            const std::string repaired = repair(text);
            const bool same = repaired == text;
            if (!same)
                figures.misses.push_back(Miss("correct " + kind.name, text, repaired, text));
            if (!kind.russian()) {
                figures.others[kind.name].Add(same);
                continue;
            }
            figures.russian.Add(same);
            if (InCapitals(text)) {
                figures.capitals.Add(same);
                if (Points(text).size() >= 80)
                    figures.capitalsLong.Add(same);
            }
            for (const Layer& layer : EvalLayers()) {
                const std::optional<Garbled> garbled = GarbleThrough(text, layer);
                if (!garbled || garbled->text == text)
                    continue;
                const std::string result = repair(garbled->text);
                bool right = result == text;
                if (garbled->anyLost()) {
                    right = right || RightDespiteLoss(text, garbled->lost, result);
                    figures.lossy.Add(right);
                } else {
                    (Points(text).size() >= 10 ? figures.garbledLong : figures.garbledShort).Add(right);
                    if (rank) {
                        const std::vector<std::string> best = rank(garbled->text);
                        figures.top3.Add(std::find(best.begin(), best.end(), text) != best.end());
                    }
                }
                figures.layers[layer.name].Add(right);
                if (!right)
                    figures.misses.push_back(Miss(layer.name, garbled->text, result, text));
            }
        }
    for (const Case& mixed : MixedLines(kinds)) {
        const std::string result = repair(mixed.garbled);
        figures.mixed.Add(result == mixed.original);
        if (result != mixed.original)
            figures.misses.push_back(Miss("mixed, " + mixed.layer, mixed.garbled, result, mixed.original));
    }
    for (const Document& document : Documents(kinds, largestDocument)) {
        const std::string result = repair(document.garbled);
        const std::size_t wrong = WrongLines(document.original, result);
        figures.documents.Add(wrong == 0);
        figures.documentsBySize[document.size / 1024].Add(wrong == 0);
        figures.documentLines += SplitLines(document.original).size();
        figures.wrongLines += wrong;
        if (wrong) {
            const std::vector<std::string> want = SplitLines(document.original), got = SplitLines(result),
                                           given = SplitLines(document.garbled);
            std::size_t at = 0;
            while (at < want.size() && at < got.size() && want[at] == got[at])
                ++at;
            figures.misses.push_back(Miss("document of " + document.name + ", " + std::to_string(wrong) +
                                              " wrong line(s), the first is line " + std::to_string(at + 1),
                                          at < given.size() ? given[at] : "", at < got.size() ? got[at] : "",
                                          at < want.size() ? want[at] : ""));
        }
    }
    return figures;
}

} // namespace RepairTest::Eval
