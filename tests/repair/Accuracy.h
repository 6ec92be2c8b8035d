// SPDX-License-Identifier: MIT
// The repair engine's accuracy on the evaluation corpus, measured the same
// way by its test and by its benchmark: every Russian sentence garbled
// through every layer of Garblings() and repaired, and every clean Russian
// and English sentence repaired.
#pragma once

#include "tests/repair/Garble.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace RepairTest {

struct Tally {
    std::size_t right = 0;
    std::size_t total = 0;

    void Add(bool ok)
    {
        right += ok;
        ++total;
    }
    double Percent() const
    {
        return total ? 100.0 * static_cast<double>(right) / static_cast<double>(total) : 100.0;
    }
};

struct Accuracy {
    Tally bands[3];  // exact original returned, by the original's Band()
    Tally clean;     // clean texts returned unchanged
    Tally top3;      // the original among the three best candidates
    std::vector<std::string> misses; // "garbled -> repaired", for the report
};

using Repairer = std::function<std::string(const std::string&)>;
// The three best repairs of a text; empty when the repairer has no ranking.
using Ranker = std::function<std::vector<std::string>(const std::string&)>;

// The engine as a repairer, and its three best candidates as a ranker.
inline std::string EngineRepair(const std::string& text)
{
    return Glyphmill::Repair::RepairText(text).text;
}

inline std::vector<std::string> EngineBestThree(const std::string& text)
{
    std::vector<std::string> texts;
    for (const auto& candidate : Glyphmill::Repair::Candidates(text, 3))
        texts.push_back(candidate.text);
    return texts;
}

struct Corpus {
    std::vector<std::string> russian;
    std::vector<std::string> english;
};

inline Corpus ReadCorpus(const std::string& folder)
{
    return {ReadLines(folder + "/ru.txt"), ReadLines(folder + "/en.txt")};
}

inline Accuracy Measure(const Corpus& corpus, const Repairer& repair, const Ranker& rank = {})
{
    Accuracy accuracy;
    for (const std::string& sentence : corpus.russian) {
        for (const Chain& chain : Garblings()) {
            const std::optional<std::string> text = Garble(sentence, chain);
            if (!text)
                continue;
            const std::string repaired = repair(*text);
            accuracy.bands[Band(sentence)].Add(repaired == sentence);
            if (repaired != sentence)
                accuracy.misses.push_back(*text + " -> " + repaired);
            if (rank) {
                bool found = false;
                for (const std::string& candidate : rank(*text))
                    found = found || candidate == sentence;
                accuracy.top3.Add(found);
            }
        }
    }
    for (const auto* sentences : {&corpus.russian, &corpus.english})
        for (const std::string& sentence : *sentences) {
            const std::string repaired = repair(sentence);
            accuracy.clean.Add(repaired == sentence);
            if (repaired != sentence)
                accuracy.misses.push_back(sentence + " -> " + repaired);
        }
    return accuracy;
}

} // namespace RepairTest
