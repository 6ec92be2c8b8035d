// SPDX-License-Identifier: MIT
// The model of Russian text that the repair engine scores candidates with:
// classes of characters (each Russian letter its own class) and the cost of
// each class after the two before it, trained by repair/gen/train_model.py.
#pragma once

#include <string>

namespace Glyphmill::Repair::detail {

// The log-likelihood of text under the model, in nats: near 0 for likely
// text, lower the less Russian-looking it is, and lower the longer it is.
double Score(const std::u32string& text);

} // namespace Glyphmill::Repair::detail
