// SPDX-License-Identifier: MIT
#include "text/UndoHistory.h"

#include <utility>

namespace Glyphmill::TextPages {

UndoStep* UndoHistory::openStep(StepKind kind, bool sameCommand)
{
    if (!open_ || steps_.back().kind != kind || (sameCommand && steps_.back().command != command_))
        return nullptr;
    return &steps_.back();
}

UndoStep& UndoHistory::begin(StepKind kind)
{
    close();
    for (std::size_t i = done_; i < steps_.size(); ++i)
        characters_ -= steps_[i].characters;
    steps_.resize(done_);
    UndoStep step;
    step.id = nextId_++;
    step.kind = kind;
    step.command = command_;
    steps_.push_back(std::move(step));
    done_ = steps_.size();
    open_ = true;
    return steps_.back();
}

void UndoHistory::close()
{
    if (!open_)
        return;
    open_ = false;
    UndoStep& step = steps_.back();
    seal_(step);
    for (const UndoPiece& piece : step.pieces)
        step.characters += Characters(piece.pages);
    characters_ += step.characters;
    if (depth_ == 0)
        keepWithinBudget();
}

void UndoHistory::beginCommand()
{
    if (depth_++ > 0)
        return;
    close();
    command_ = nextCommand_++;
}

bool UndoHistory::endCommand()
{
    if (depth_ == 0 || --depth_ > 0)
        return false;
    close();
    command_ = 0;
    keepWithinBudget();
    return true;
}

UndoStep* UndoHistory::stepBack()
{
    return done_ == 0 ? nullptr : &steps_[--done_];
}

UndoStep* UndoHistory::stepForward()
{
    return done_ == steps_.size() ? nullptr : &steps_[done_++];
}

void UndoHistory::recount(UndoStep& step, qsizetype characters)
{
    characters_ += characters - step.characters;
    step.characters = characters;
}

void UndoHistory::clear()
{
    steps_.clear();
    done_ = 0;
    characters_ = 0;
}

// Forgets the oldest steps while the history holds more than its budget,
// the steps of a command together, so that every step that adds to the
// history (a paste, typing, a command) keeps it bounded. The last two
// commands done stay undoable whatever they hold; a step made outside any
// command counts as a command of its own.
void UndoHistory::keepWithinBudget()
{
    if (characters_ <= budget_)
        return;
    // The end of the command that begins at step `first`.
    const auto commandEnd = [this](std::size_t first, std::size_t limit) {
        std::size_t end = first + 1;
        if (steps_[first].command != 0)
            while (end < limit && steps_[end].command == steps_[first].command)
                ++end;
        return end;
    };
    std::size_t kept = done_; // the steps from here on stay
    for (int commands = 0; commands < 2 && kept > 0; ++commands) {
        const std::uint64_t c = steps_[--kept].command;
        while (c != 0 && kept > 0 && steps_[kept - 1].command == c)
            --kept;
    }
    std::size_t forget = 0;
    qsizetype characters = characters_;
    while (forget < kept && characters > budget_) {
        const std::size_t end = commandEnd(forget, kept);
        for (; forget < end; ++forget)
            characters -= steps_[forget].characters;
    }
    if (forget == 0)
        return;
    characters_ = characters;
    steps_.erase(steps_.begin(), steps_.begin() + qsizetype(forget));
    done_ -= forget;
}

} // namespace Glyphmill::TextPages
