// SPDX-License-Identifier: MIT
// The evaluation set's harness garbles as programs do, and the engine does
// not fall below its floors on the set's dev half. The held-out half is
// never run here: it only measures (accuracy_bench).
#include "repair/Repair.h"
#include "tests/repair/EvalSet.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace {

using namespace RepairTest::Eval;

// Checks an evaluation harness against hand-written expectations first, then uses it to hold the
// repair engine to minimum scores. The table of known looks pins down what each garbling layer
// produces, and the next tests pin down which characters count as lost and how an answer or a
// document is judged. The set's two halves are then compared for shape and overlap. The last test
// measures the dev half and compares the figures with floors per category, kind of text and layer.
// Layers are found by exact name throughout, so the strings in the tables here must match those of
// EvalLayers().
const Layer& Named(const std::string& name)
{
    // The result is a reference to an element of what EvalLayers() gives, not a copy.
    for (const Layer& layer : EvalLayers())
        if (layer.name == name)
            return layer;
    // Throwing makes a mistyped layer name fail the running test at once, as there is no layer to
    // return.
    throw std::invalid_argument("no layer " + name);
}

// One row: the original, the layer it goes through and the exact UTF-8 text expected. For example,
// П is D0 9F in UTF-8, and Windows-1251 shows those two bytes as Рџ, the start of the first row's
// look.
struct Look {
    const char* text;
    const char* layer;
    const char* garbled;
};

// Each layer's look, as Python's codecs give it (mac_cyrillic is the
// current table; the old one has ¢ and ∂ at 0xA2 and 0xB6) and as the
// issue tracker's reports show it.
const Look Looks[] = {
    {"Привет", "UTF-8 as 1251", "РџСЂРёРІРµС‚"},
    {"Итог", "UTF-8 as 1251", "Р\u0098С‚РѕРі"},
    {"Итог", "UTF-8 as 1251, 0x98 dropped", "РС‚РѕРі"},
    {"Итог", "UTF-8 as 1251, 0x98 as U+FFFD", "Р\uFFFDС‚РѕРі"},
    {"Съешь", "UTF-8 as 1252", "Ð¡ÑŠÐµÑˆÑŒ"},
    {"Привет", "UTF-8 as ISO-8859-1", "Ð\u009FÑ\u0080Ð¸Ð²ÐµÑ\u0082"},
    {"Привет", "UTF-8 as ISO-8859-1, C1 dropped", "ÐÑÐ¸Ð²ÐµÑ"},
    {"Привет", "UTF-8 as ISO-8859-1, C1 as spaces", "Ð Ñ Ð¸Ð²ÐµÑ "},
    {"Привет", "UTF-8 as ISO-8859-1, C1 as ?", "Ð?Ñ?Ð¸Ð²ÐµÑ?"},
    {"Привет", "UTF-8 as KOI8-R", "п÷я─п╦п╡п╣я┌"},
    {"Привет", "UTF-8 as 866", "╨Я╤А╨╕╨▓╨╡╤В"},
    {"Тёплый жук", "UTF-8 as Mac (current)", "–Ґ—С–њ–ї—Л–є –ґ—Г–Ї"},
    {"Тёплый жук", "UTF-8 as Mac (old)", "–¢—С–њ–ї—Л–є –∂—Г–Ї"},
    {"Добрый день", "KOI8-R as 1251", "дПВТЩК ДЕОШ"},
    {"Привет", "866 as 1251", "ЏаЁўҐв"},
    {"Привет", "ISO-8859-5 as 1251", "їаШТХв"},
    {"Привет", "1251 as KOI8-R", "оПХБЕР"},
    {"Привет", "1251 as 866", "╧ЁштхЄ"},
    {"Привет", "1251 as 1252", "Ïðèâåò"},
    {"Цена — 100, «скидка»", "1251 as ISO-8859-1", "Öåíà \u0097 100, «ñêèäêà»"},
    {"Цена — 100", "1251 as ISO-8859-1, C1 as ?", "Öåíà ? 100"},
    {"Завтра я приеду", "1251 as Mac (current)", "«автра € приеду"},
    {"Завтра я приеду", "1251 as Mac (old)", "«автра ¤ приеду"},
    {"Привет", "UTF-8 as 1251, twice", "Р\u00A0СџРЎР‚Р\u00A0С‘Р\u00A0Р†Р\u00A0ВµРЎвЂљ"},
};

TEST(EvalLayers, GarbleAsProgramsShowText)
{
    // A set, because a layer may have several rows: "UTF-8 as 1251" has two and must count once.
    std::set<std::string> covered;
    for (const Look& look : Looks) {
        SCOPED_TRACE(std::string(look.text) + " through " + look.layer);
        const std::optional<Garbled> garbled = GarbleThrough(look.text, Named(look.layer));
        // An empty result must stop the test here, before the lines below dereference it.
        ASSERT_TRUE(garbled);
        EXPECT_EQ(garbled->text, look.garbled);
        covered.insert(look.layer);
    }
    // Named throws on unknown names, so the set can hold only real layers. Equal sizes therefore
    // mean that none was left without a row, and a newly added layer fails here until it gets one.
    EXPECT_EQ(covered.size(), EvalLayers().size()) << "every layer has a look here";
}

// Lost are the characters whose bytes a view shows as it shows another
// byte: no repair can tell which they were. A byte shown as nothing or as
// U+FFFD, where it is the only one, is not lost.
TEST(EvalLayers, MarkTheCharactersNoRepairCanRebuild)
{
    const struct {
        const char* text;
        const char* layer;
        // One flag for each character of the original, not for each byte. In "Привет" the second
        // bytes of П, р and т are 9F, 80 and 82, inside 80-9F, while those of и, в and е are B8,
        // B2 and B5: hence true, true, false, false, false, true.
        std::vector<bool> lost;
    } cases[] = {
        {"Привет", "UTF-8 as ISO-8859-1, C1 dropped", {true, true, false, false, false, true}},
        {"Привет", "UTF-8 as ISO-8859-1, C1 as spaces", {true, true, false, false, false, true}},
        {"Привет", "UTF-8 as ISO-8859-1, C1 as ?", {true, true, false, false, false, true}},
        {"Привет", "UTF-8 as ISO-8859-1", {false, false, false, false, false, false}},
        {"Итог", "UTF-8 as 1251, 0x98 dropped", {false, false, false, false}},
        {"Итог", "UTF-8 as 1251, 0x98 as U+FFFD", {false, false, false, false}},
        {"Да — нет", "1251 as ISO-8859-1, C1 as ?", {false, false, false, true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " through " + c.layer);
        const std::optional<Garbled> garbled = GarbleThrough(c.text, Named(c.layer));
        ASSERT_TRUE(garbled);
        EXPECT_EQ(garbled->lost, c.lost);
    }
    EXPECT_FALSE(GarbleThrough("Привет 😊", Named("KOI8-R as 1251"))) << "KOI8-R has no emoji";
    // UTF-8 can encode the emoji, so the same text that KOI8-R refuses goes through here.
    EXPECT_TRUE(GarbleThrough("Привет 😊", Named("UTF-8 as 1251")));
}

TEST(EvalJudging, ALostCharacterMayComeBackAsUFFFDAndNothingElse)
{
    // The flags line up with the letters of "Привет": only П and т are lost.
    const std::vector<bool> lost = {true, false, false, false, false, true};
    EXPECT_TRUE(RightDespiteLoss("Привет", lost, "Привет"));
    EXPECT_TRUE(RightDespiteLoss("Привет", lost, "\uFFFDриве\uFFFD"));
    EXPECT_FALSE(RightDespiteLoss("Привет", lost, "Бривет")) << "a wrong guess";
    EXPECT_FALSE(RightDespiteLoss("Привет", lost, "П\uFFFDивет")) << "U+FFFD where nothing was lost";
    // Characters are compared place by place, so even a lost one must leave a U+FFFD behind.
    EXPECT_FALSE(RightDespiteLoss("Привет", lost, "ривет")) << "a character dropped";
}

TEST(EvalJudging, ADocumentsWrongLinesCountMissingAndExtraOnes)
{
    EXPECT_EQ(WrongLines("а\nб\nв", "а\nб\nв"), 0u);
    EXPECT_EQ(WrongLines("а\nб\nв", "а\nx\nв"), 1u);
    EXPECT_EQ(WrongLines("а\nб\nв", "а\nб\nв\nг"), 1u);
    // A single line against three: it differs from "а", and "б" and "в" have no counterpart, which
    // makes 1 + 2 = 3.
    EXPECT_EQ(WrongLines("а\nб\nв", "а б в"), 3u);
}

// The halves are compared kind by kind at the same index, so both must list their kinds in the
// same order.
TEST(EvalSet, BothHalvesHoldEveryKindAndShareNoText)
{
    const std::vector<Kind> dev = ReadSet(REPAIR_EVAL_DIR "/dev");
    const std::vector<Kind> heldout = ReadSet(REPAIR_EVAL_DIR "/heldout");
    // Must be an ASSERT: the loop below indexes heldout with dev's positions.
    ASSERT_EQ(dev.size(), heldout.size());
    std::set<std::string> devTexts;
    std::size_t russian = 0;
    for (std::size_t i = 0; i < dev.size(); ++i) {
        SCOPED_TRACE(dev[i].name);
        EXPECT_EQ(dev[i].name, heldout[i].name);
        EXPECT_GE(dev[i].texts.size(), heldout[i].texts.size());
        // Dealing in turn with dev first lets dev have one text more at most. The smallest kind
        // allowed, 15 texts, splits into 8 and 7.
        EXPECT_LE(dev[i].texts.size(), heldout[i].texts.size() + 1) << "dealt in turn";
        EXPECT_GE(dev[i].texts.size() + heldout[i].texts.size(), 15u);
        for (const std::string& text : dev[i].texts) {
            EXPECT_FALSE(text.empty());
            devTexts.insert(text);
        }
        if (dev[i].russian())
            russian += dev[i].texts.size() + heldout[i].texts.size();
    }
    EXPECT_GE(russian, 320u);
    // Runs only after devTexts holds the texts of all kinds, so a text filed under one kind in dev
    // and another in heldout is caught too.
    for (const Kind& kind : heldout)
        for (const std::string& text : kind.texts)
            EXPECT_EQ(devTexts.count(text), 0u) << text;
}

// Floors a little below what the engine does today; raise them as it
// improves. Documents up to 64 KiB: larger ones are decided the same way,
// piece by piece, and only the benchmark takes the time for them.
TEST(RepairEval, TheDevHalfMeetsItsFloors)
{
    const std::vector<Kind> dev = ReadSet(REPAIR_EVAL_DIR "/dev");
    const Figures figures = Measure(dev, RepairTest::EngineRepair, RepairTest::EngineBestThree, 64u << 10);
    // Misses and figures are printed before any floor is checked, so they appear on passing runs
    // too and show how far a floor could be raised.
    for (const std::string& miss : figures.misses)
        std::printf("dev miss, %s\n", miss.c_str());
    std::printf("dev: garbled exact %.2f%% (10+), %.2f%% (under 10), top 3 %.2f%%, with loss %.2f%%; correct Russian "
                "%.2f%%, capitals %.2f%% (80+: %.2f%%); mixed %.2f%%; documents %.2f%%, %zu of %zu lines wrong\n",
                figures.garbledLong.Percent(), figures.garbledShort.Percent(), figures.top3.Percent(),
                figures.lossy.Percent(), figures.russian.Percent(), figures.capitals.Percent(), figures.capitalsLong.Percent(),
                figures.mixed.Percent(), figures.documents.Percent(), figures.wrongLines, figures.documentLines);
    for (const auto& [kind, tally] : figures.others)
        std::printf("  %s %.2f%%\n", kind.c_str(), tally.Percent());
    for (const auto& [layer, tally] : figures.layers)
        std::printf("  %s %.2f%%\n", layer.c_str(), tally.Percent());

    // EXPECT rather than ASSERT, so that one run reports every floor that is missed.
    EXPECT_GE(figures.garbledLong.Percent(), 99.2);
    EXPECT_GE(figures.garbledShort.Percent(), 94.5);
    EXPECT_GE(figures.top3.Percent(), 99.0);
    EXPECT_GE(figures.lossy.Percent(), 84.0);
    // A floor of 100 leaves no slack: a single correct Russian text that gets changed fails it.
    EXPECT_GE(figures.russian.Percent(), 100.0);
    EXPECT_GE(figures.capitals.Percent(), 100.0);
    EXPECT_GE(figures.capitalsLong.Percent(), 100.0);
    EXPECT_GE(figures.mixed.Percent(), 96.5);
    EXPECT_GE(figures.documents.Percent(), 96.0);
    // Integer division rounds down: 1000 lines allow 5 wrong ones, and fewer than 200 allow none.
    EXPECT_LE(figures.wrongLines, figures.documentLines / 200);

    const std::map<std::string, double> kindFloors = {
        {"be", 100}, {"bg", 100}, {"code", 100}, {"de", 100},      {"el", 100}, {"en", 100}, {"es", 100},
        {"fr", 100}, {"kk", 100}, {"math", 100}, {"numbers", 100}, {"sr", 100}, {"uk", 100}, {"urls", 100},
    };
    EXPECT_EQ(figures.others.size(), kindFloors.size()) << "every kind has its floor";
    // A kind without an entry is held to 100 instead of making at() throw. This also catches a
    // renamed kind, which the comparison of sizes above would let through.
    for (const auto& [kind, tally] : figures.others)
        EXPECT_GE(tally.Percent(), kindFloors.count(kind) ? kindFloors.at(kind) : 100.0) << kind;

    // Floors are lower where a view leaves less to go by. Dropped or replaced C1 bytes take
    // evidence away, and the Mac views of Windows-1251 alter few characters: in "Завтра я приеду"
    // only З and я change.
    const std::map<std::string, double> layerFloors = {
        {"UTF-8 as 1251", 99},
        {"UTF-8 as 1251, 0x98 dropped", 97},
        {"UTF-8 as 1251, 0x98 as U+FFFD", 99},
        {"UTF-8 as 1252", 99},
        {"UTF-8 as ISO-8859-1", 99},
        {"UTF-8 as ISO-8859-1, C1 dropped", 85},
        {"UTF-8 as ISO-8859-1, C1 as spaces", 87},
        {"UTF-8 as ISO-8859-1, C1 as ?", 87},
        {"UTF-8 as KOI8-R", 99},
        {"UTF-8 as 866", 99},
        {"UTF-8 as Mac (old)", 99},
        {"UTF-8 as Mac (current)", 99},
        {"KOI8-R as 1251", 96.5},
        {"866 as 1251", 98.5},
        {"ISO-8859-5 as 1251", 97},
        {"1251 as KOI8-R", 96},
        {"1251 as 866", 98},
        {"1251 as 1252", 98},
        {"1251 as ISO-8859-1", 98},
        {"1251 as ISO-8859-1, C1 as ?", 92},
        {"1251 as Mac (old)", 90.5},
        {"1251 as Mac (current)", 88.5},
        {"UTF-8 as 1251, twice", 99},
    };
    EXPECT_EQ(figures.layers.size(), layerFloors.size()) << "every layer has its floor";
    // As with the kinds, a layer missing from the table must reach 100, so renaming a layer means
    // renaming its key here.
    for (const auto& [layer, tally] : figures.layers)
        EXPECT_GE(tally.Percent(), layerFloors.count(layer) ? layerFloors.at(layer) : 100.0) << layer;

    // Percentages say little about a handful of texts. These minimum counts fail the test if the
    // set shrinks or many texts stop being garbled, even while the percentages stay high.
    EXPECT_GE(figures.garbledLong.total, 2500u) << "enough garbled texts to measure";
    EXPECT_GE(figures.garbledShort.total, 400u);
    EXPECT_GE(figures.mixed.total, 140u);
    EXPECT_GE(figures.documents.total, 60u);
}

} // namespace
