// SPDX-License-Identifier: MIT
// The model of Russian text that the repair engine scores candidates with:
// classes of characters (each Russian letter its own class) and the cost of
// each class after the two before it, trained by repair/gen/train_model.py.
#pragma once

#include <string>

namespace Glyphmill::Repair::detail {

// Where a scored stretch stands in its text, for the case of its first
// letter: a capital is likely at the start of a sentence and after a word in
// capitals, a small letter elsewhere.
enum class Start { Sentence, MidSentence, AfterCapitals };

// The log-likelihood of text under the model, in nats: near 0 for likely
// text, lower the less Russian-looking it is, and lower the longer it is.
// Letters are scored without their case; the case pattern is scored apart,
// so that a text in capitals or in title case is as likely as in small
// letters.
double Score(const std::u32string& text, Start start = Start::Sentence);

// Where the stretch after text starts, when text starts at start.
Start StartAfter(const std::u32string& text, Start start);

} // namespace Glyphmill::Repair::detail
