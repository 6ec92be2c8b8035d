// SPDX-License-Identifier: MIT
// The text model under random edits, passes, commands, undo and redo,
// against a plain model: the lines and breaks of a SplitText, a snapshot of
// them after every undo step.
//
// Input: a list of operations, each an opcode byte and its arguments; a
// text argument is a length byte and then twice as many bytes, read as
// fuzz/FuzzText.h reads them, so it holds every line break, characters
// outside Windows-1251, lone surrogates and U+001A; a take may instead be
// raw bytes, taken as UTF-8 (setUtf8) whether well-formed or not, and read as
// DecodeUtf8 reads them. The fuzz build makes
// the model's pages a few lines small, so that edits cross them.
//
// Oracle, after every operation: text(), utf8() (EncodeUtf8(text())), the
// lines with their breaks, lineCount(), and offsetOf()/pointAt() at every
// offset agree with the plain model, and so do canUndo() and canRedo(). The
// plain model's history follows the model's rules: a step per take, per
// edit, per pass that changes a line, per line replaced outside a command;
// typed text joins the open typing step; the lines replaced inside a command
// join one step; the history budget is 0 or unbounded: at 0, whenever a step
// closes outside a command, and when a command ends, the history forgets all
// but the last two commands done, a step outside any command counting as one. A snapshot of
// a stretch is taken after every operation; at the end each still reads as
// the stretch did then, whatever the model did after it.
#include "boundary/LineCodec.h"
#include "boundary/Utf8Text.h"
#include "conversions/Str.h"
#include "fuzz/EachLine.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzText.h"
#include "tests/support/SplitLinesList.h"
#include "tests/text/PlainText.h"
#include "text/TextModel.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fuzz::EachLine;
using Glyphmill::EditKind;
using Glyphmill::LinePass;
using Glyphmill::SplitText;
using Glyphmill::TextModel;
using Glyphmill::TextPoint;
using Glyphmill::TextSnapshot;
using Glyphmill::Testing::PlainText;
using Str::BytePlaces;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
    QString text()
    {
        const std::size_t units = byte() % 24;
        const std::size_t take = std::min(2 * units, size_ - std::min(at_, size_));
        const QString text = Fuzz::UnitsFrom(data_ + at_, take);
        at_ += take;
        return text;
    }
    std::string bytes()
    {
        const std::size_t take = std::min<std::size_t>(byte() % 48, size_ - std::min(at_, size_));
        const std::string bytes(reinterpret_cast<const char*>(data_ + at_), take);
        at_ += take;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Pass {
    LinePass run;
    BytePlaces places;
    bool alwaysStep; // a step even where the text comes out the same
};

const Pass Passes[] = {
    {EachLine<Str::KoiToWin>, BytePlaces::Kept, false},
    {EachLine<Str::WinToDos>, BytePlaces::Kept, false},
    {EachLine<Str::TranslitLine>, BytePlaces::Moved, false},
    {[](Str::TStrings& lines) { Str::CryptLines(false, true, lines); }, BytePlaces::Kept, false},
    {[](Str::TStrings& lines) { Str::CryptLines(true, true, lines); }, BytePlaces::Kept, false},
    {[](Str::TStrings& lines) {
         lines.clear();
         lines.append("\xEF\xF0\xE8");
         lines.append("");
     },
     BytePlaces::Moved, true},
};

bool SameSplit(const SplitText& a, const SplitText& b)
{
    return a.lines == b.lines && a.breaks == b.breaks;
}

// The plain model's undo history: the text after each step, and the
// command each step belongs to.
class PlainHistory {
public:
    enum class Open { None, Typing, Lines };

    PlainHistory(const PlainText& start, bool budget) : states_{start.split}, budget_(budget) {}

    const SplitText& current() const { return states_[done_]; }
    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ + 1 < states_.size(); }

    // A new step; the model closes the open one first.
    void step(const SplitText& after, Open open, std::uint64_t command)
    {
        close();
        states_.resize(done_ + 1);
        commands_.resize(done_);
        states_.push_back(after);
        commands_.push_back(command);
        ++done_;
        open_ = open;
        openCommand_ = command;
        if (open == Open::None)
            closed();
    }
    // Joins the open step where it is of this kind and command.
    bool join(const SplitText& after, Open open, std::uint64_t command)
    {
        if (open_ != open || openCommand_ != command)
            return false;
        states_[done_] = after;
        return true;
    }
    void close()
    {
        if (open_ == Open::None)
            return;
        open_ = Open::None;
        closed();
    }
    void closeTyping()
    {
        if (open_ == Open::Typing)
            close();
    }
    void undo()
    {
        close();
        if (done_ > 0)
            --done_;
    }
    void redo()
    {
        close();
        if (canRedo())
            ++done_;
    }
    void beginCommand() { inCommand_ = true; }
    void endCommand()
    {
        inCommand_ = false;
        close();
        closed();
    }

private:
    // A step closed: past the budget, outside a command, all but the last
    // two commands done are forgotten.
    void closed()
    {
        if (!budget_ || inCommand_)
            return;
        std::size_t kept = done_;
        for (int units = 0; units < 2 && kept > 0; ++units) {
            const std::uint64_t command = commands_[--kept];
            while (command != 0 && kept > 0 && commands_[kept - 1] == command)
                --kept;
        }
        states_.erase(states_.begin(), states_.begin() + std::ptrdiff_t(kept));
        commands_.erase(commands_.begin(), commands_.begin() + std::ptrdiff_t(kept));
        done_ -= kept;
    }

    std::vector<SplitText> states_; // states_[i + 1] follows step i
    std::vector<std::uint64_t> commands_;
    std::size_t done_ = 0;
    Open open_ = Open::None;
    std::uint64_t openCommand_ = 0;
    bool budget_;
    bool inCommand_ = false;
};

FUZZ_MODEL void CheckModel(const TextModel& model, const PlainText& plain, const PlainHistory& history)
{
    const QString text = plain.text();
    Fuzz::Check(model.text() == text, "the text");
    Fuzz::Check(model.utf8() == Glyphmill::EncodeUtf8(text), "utf8() is EncodeUtf8(text())");
    const qsizetype lines = plain.split.lines.size();
    Fuzz::Check(model.lineCount() == lines, "the line count");
    qsizetype offset = 0;
    for (qsizetype i = 0; i < lines; ++i) {
        const auto at = std::size_t(i);
        Fuzz::Check(model.line(i) == plain.split.lines[i], "a line", at);
        Fuzz::Check(model.lineLength(i) == plain.split.lines[i].size(), "a line's length", at);
        if (at < plain.split.breaks.size())
            Fuzz::Check(model.lineBreak(i) == plain.split.breaks[at], "a line's break", at);
        for (qsizetype column = 0; column <= plain.split.lines[i].size(); ++column) {
            const TextPoint point{i, column};
            Fuzz::Check(model.offsetOf(point) == offset + column, "offsetOf", std::size_t(offset + column));
            Fuzz::Check(model.pointAt(offset + column) == point, "pointAt", std::size_t(offset + column));
        }
        offset += plain.split.lines[i].size() + 1;
    }
    Fuzz::Check(model.length() == offset - 1, "the length");
    Fuzz::Check(model.canUndo() == history.canUndo(), "canUndo");
    Fuzz::Check(model.canRedo() == history.canRedo(), "canRedo");
}

TextPoint PointFrom(Input& in, const PlainText& plain)
{
    const qsizetype line = qsizetype(in.byte()) % (plain.split.lines.size() + 1);
    const qsizetype length = line < plain.split.lines.size() ? plain.split.lines[line].size() : 0;
    return {line, qsizetype(in.byte()) % (length + 2)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Open = PlainHistory::Open;
    Input in(data, size);
    TextModel model;
    PlainText plain;
    const bool noBudget = in.byte() & 1;
    model.setHistoryBudget(noBudget ? std::numeric_limits<qsizetype>::max() : 0);
    PlainHistory history(plain, !noBudget);
    int depth = 0;
    std::uint64_t command = 0;
    std::uint64_t commands = 0;
    std::vector<std::pair<TextSnapshot, QString>> snapshots;

    for (int operations = 0; operations < 64 && !in.empty(); ++operations) {
        switch (in.byte() % 12) {
        case 0: { // a take, its text now and then many times over, or as UTF-8
            QString text;
            if (in.byte() % 3 == 0) {
                const std::string utf8 = in.bytes();
                model.setUtf8(utf8);
                text = Glyphmill::DecodeUtf8(utf8);
            } else {
                text = in.text().repeated(1 + qsizetype(in.byte() % 4) * 5);
                model.setText(text);
            }
            plain.split = Glyphmill::SplitLines(text);
            history.step(plain.split, Open::None, command);
            break;
        }
        case 1:
        case 2:
        case 3: { // an edit, or typed text
            const EditKind kind = in.byte() % 2 ? EditKind::Typing : EditKind::Step;
            const TextPoint from = PointFrom(in, plain);
            const TextPoint to = kind == EditKind::Typing && in.byte() % 2 ? from : PointFrom(in, plain);
            const QString text = in.text();
            const TextPoint after = model.replace(from, to, text, kind);
            if (plain.clamp(from) == plain.clamp(to) && text.isEmpty()) {
                Fuzz::Check(after == plain.clamp(from), "an empty edit changes nothing");
                break;
            }
            Fuzz::Check(after == plain.replace(from, to, text), "the point after an edit");
            const Open open = kind == EditKind::Typing ? Open::Typing : Open::None;
            if (open == Open::None || !history.join(plain.split, open, command))
                history.step(plain.split, open, command);
            break;
        }
        case 4:
            model.closeTyping();
            history.closeTyping();
            break;
        case 5: {
            const Pass& pass = Passes[in.byte() % std::size(Passes)];
            model.runPass(pass.run, pass.places);
            const SplitText before = plain.split;
            Glyphmill::SplitLinesList lines(plain.split, pass.places);
            pass.run(lines);
            history.close();
            if (pass.alwaysStep || !SameSplit(before, plain.split))
                history.step(plain.split, Open::None, command);
            break;
        }
        case 6: { // one line replaced through the line list
            const int line = int(in.byte() % 8);
            const std::string bytes = std::string(in.byte() % 4, char(in.byte()));
            bool threw = false;
            try {
                model.lines().replace(line, bytes);
            } catch (const std::out_of_range&) {
                threw = true;
            }
            const SplitText before = plain.split;
            try {
                Glyphmill::SplitLinesList lines(plain.split, BytePlaces::Moved);
                lines.replace(line, bytes);
                Fuzz::Check(!threw, "the same lines in the line list");
            } catch (const std::out_of_range&) {
                Fuzz::Check(threw, "the same lines in the line list");
            }
            if (SameSplit(before, plain.split))
                break;
            if (depth == 0) {
                history.step(plain.split, Open::None, 0);
            } else if (!history.join(plain.split, Open::Lines, command)) {
                history.step(plain.split, Open::Lines, command);
            }
            break;
        }
        case 7:
            model.beginCommand();
            if (depth++ == 0) {
                history.beginCommand();
                history.close();
                command = ++commands;
            }
            break;
        case 8:
            model.endCommand();
            if (depth > 0 && --depth == 0) {
                command = 0;
                history.endCommand();
            }
            break;
        case 9:
        case 10:
            model.undo();
            history.undo();
            plain.split = history.current();
            break;
        default:
            model.redo();
            history.redo();
            plain.split = history.current();
            break;
        }
        CheckModel(model, plain, history);
        const qsizetype lines = model.lineCount();
        const TextPoint from{lines / 3, 1};
        const TextPoint to{lines - 1 - lines / 3, qsizetype(operations)};
        snapshots.emplace_back(model.snapshot(from, to), model.text(from, to));
    }
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        Fuzz::Check(snapshots[i].first.text() == snapshots[i].second, "a snapshot keeps its stretch", i);
    return 0;
}
