// SPDX-License-Identifier: MIT
// The engine's accuracy on the evaluation corpus must not fall below its
// targets. Accuracy is not timing: the same build gives the same figures on
// any machine.
#include "repair/Repair.h"
#include "tests/repair/Accuracy.h"

#include <gtest/gtest.h>

namespace {

TEST(RepairAccuracy, MeetsItsTargetsOnTheCorpus)
{
    const RepairTest::Corpus corpus = RepairTest::ReadCorpus(REPAIR_CORPUS_DIR);
    ASSERT_GE(corpus.russian.size(), 200u);
    ASSERT_FALSE(corpus.english.empty());

    const RepairTest::Accuracy accuracy =
        RepairTest::Measure(corpus, RepairTest::EngineRepair, RepairTest::EngineBestThree);

    for (const std::string& miss : accuracy.misses)
        std::printf("miss: %s\n", miss.c_str());
    // The engine was first tuned on this corpus. It now leaves a text as it
    // is where one garbled capital is all the evidence (ѕривет shown through
    // Mac Cyrillic looks like a correct Serbian word), so a few of its short
    // texts stay garbled, as does a line that starts with a dash (— днЄм
    // рождени¤ may be a line of dialogue as well as С днём рождения); the
    // evaluation set's test holds the figures that were never tuned on.
    EXPECT_GE(accuracy.bands[0].Percent(), 98.4);
    EXPECT_GE(accuracy.bands[1].Percent(), 99.1);
    EXPECT_GE(accuracy.bands[2].Percent(), 99.8);
    EXPECT_GE(accuracy.clean.Percent(), 99.5);
    EXPECT_GE(accuracy.top3.Percent(), 99.9);
    for (const RepairTest::Tally& band : accuracy.bands)
        EXPECT_GE(band.total, 500u) << "every band holds enough garbled texts to measure";
}

} // namespace
