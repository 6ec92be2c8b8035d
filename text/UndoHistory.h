// SPDX-License-Identifier: MIT
// The text model's undo history: its steps, each holding the pages that
// the step's pages took the place of, the commands that group them, and
// the budget that bounds what they hold. The steps done come first, then
// those undone, which a new step drops; the last step may stay open while
// edits join it (typing, the lines of a pass). Qt Core only.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "text/Pages.h"
#include "text/TextModel.h"

namespace Glyphmill::TextPages {

// Part of an undo step: pages first .. first + count - 1 of the text took
// the place of `pages`. Undoing and redoing swap the two.
struct UndoPiece {
    std::size_t first;
    std::vector<PagePtr> pages;
    std::size_t count;
};

enum class StepKind {
    Whole,  // one edit, closed at once
    Typing, // typed text, open while the user types on
    Lines,  // lines replaced through the line list
};

struct UndoStep {
    std::uint64_t id = 0;
    StepKind kind = StepKind::Whole;
    std::uint64_t command = 0;
    std::vector<UndoPiece> pieces;
    // The lines it changed: linesBefore from firstLine on became linesAfter.
    qsizetype firstLine = 0;
    qsizetype linesBefore = 0;
    qsizetype linesAfter = 0;
    bool touched = false;
    // Where an edit of the text (not of whole lines) began and ended.
    bool exact = false;
    TextPoint from;
    TextPoint beforeEnd;
    TextPoint afterEnd;
    qsizetype characters = 0; // of the pages its pieces hold
    std::size_t ownedPage = 0;  // the page it last took to change in place
};

class UndoHistory {
public:
    // seal(step) is called as a step closes, to seal the pages it made.
    explicit UndoHistory(std::function<void(UndoStep&)> seal) : seal_(std::move(seal)) {}

    // The open step when it is of kind and, with sameCommand, of the command
    // under way; otherwise nullptr.
    UndoStep* openStep(StepKind kind, bool sameCommand);
    // The last step made: the open one while a step is open.
    UndoStep& last() { return steps_.back(); }
    bool inCommand() const { return depth_ > 0; }

    // A new open step of the command under way, after the open step is
    // closed and the steps undone are dropped.
    UndoStep& begin(StepKind kind);
    // Closes the open step, if one is: its pages are sealed, what its
    // pieces hold is counted, and outside a command the history is kept
    // within its budget.
    void close();

    // Every step begun between beginCommand() and endCommand() belongs to
    // one command. Commands nest, and the outermost counts: the open step
    // is closed as it begins and as it ends. endCommand() says whether the
    // outermost command ended.
    void beginCommand();
    bool endCommand();

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    // The step to undo, counted as undone from now on, or the step to redo,
    // counted as done; nullptr where there is none. The caller closes the
    // open step first.
    UndoStep* stepBack();
    UndoStep* stepForward();
    // The pages of step's pieces, swapped with the text's, now hold
    // characters.
    void recount(UndoStep& step, qsizetype characters);

    // Forgets every step.
    void clear();

    void setBudget(qsizetype characters) { budget_ = characters; }
    qsizetype budget() const { return budget_; }
    // Characters of replaced text the steps hold.
    qsizetype size() const { return characters_; }

private:
    void keepWithinBudget();

    std::function<void(UndoStep&)> seal_;
    std::vector<UndoStep> steps_;
    std::size_t done_ = 0;   // steps done and not undone, the first ones
    bool open_ = false;      // the last step may still take edits
    std::uint64_t nextId_ = 1;
    int depth_ = 0;
    std::uint64_t command_ = 0;
    std::uint64_t nextCommand_ = 1;
    qsizetype budget_ = TextModel::DefaultHistoryBudget;
    qsizetype characters_ = 0;
};

} // namespace Glyphmill::TextPages
