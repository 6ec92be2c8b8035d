// SPDX-License-Identifier: MIT
// The text field of the main window: a view over a text model of its own
// that keeps each line's own line break, so that text taken from the
// clipboard goes back with the breaks it came with, and whose lines are
// also a line list of Windows-1251 byte strings for the passes.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "boundary/LineCodec.h"
#include "conversions/LineList.h"
#include "text/TextModel.h"
#include "ui/field/TextView.h"

namespace Glyphmill {

class MemoField final : public TextView {
    Q_OBJECT

public:
    explicit MemoField(QWidget* parent = nullptr);
    ~MemoField() override;

    TextModel& textModel() { return model_; }
    const TextModel& textModel() const { return model_; }

    // The lines as a line list, for a pass that does with the bytes it
    // leaves alone what places says.
    Str::TStrings& lines(Str::BytePlaces places = Str::BytePlaces::Moved) { return model_.lines(places); }
    int lineCount() const { return int(model_.listedLineCount()); }
    // Runs a pass over the lines as one undo step.
    void runPass(const LinePass& pass, Str::BytePlaces places) { model_.runPass(pass, places); }

    // Inserts text at the caret, replacing the selection, keeping each of
    // its line breaks, as one edit.
    void pasteText(const QString& text) { insertPlainText(text); }
    // Puts taken UTF-8 text in place of the whole text and runs pass over
    // it: one command of two undo steps, so that the first undo brings back
    // the text exactly as it was taken and the second the text before it.
    // The text is read as DecodeUtf8 reads it.
    void takeText(std::string_view taken, const LinePass& pass = nullptr,
                  Str::BytePlaces places = Str::BytePlaces::Moved);
    // The same with a result made of the taken text some other way: the
    // taken text and the result are the command's two steps, or one where
    // they are equal. Each text is let go as soon as the field holds it,
    // so that a huge one is not held three times over.
    void takeText(std::string&& taken, std::string&& result);
    // The whole text, each line followed by its own break; a line typed by
    // the user has "\n".
    QString text() const { return model_.text(); }
    // The same as UTF-8, built from the lines in one pass.
    QByteArray utf8() const { return model_.utf8(); }
    // The text between two offsets (every break one character), with the
    // breaks it spans.
    QString textBetween(qsizetype from, qsizetype to) const;
    // The text's length, every break one character.
    qsizetype length() const { return model_.length(); }
    // Empties the field as one undoable edit.
    void clearText();
    void clear() { clearText(); }

    // How many characters of replaced text the undo history may hold.
    static constexpr qsizetype DefaultHistoryBudget = TextModel::DefaultHistoryBudget;
    void setHistoryBudget(qsizetype characters) { model_.setHistoryBudget(characters); }
    // Empties the undo and redo history; the text stays.
    void forgetHistory() { model_.clearHistory(); }

    // Groups every edit made while it lives into one command of the undo
    // history. Past the history budget the model forgets the steps before
    // the previous command when the command ends, so that repeated commands
    // on a huge text keep two old texts for undo, not every one.
    class EditBlock {
    public:
        explicit EditBlock(MemoField& field) : model_(field.model_) { model_.beginCommand(); }
        ~EditBlock() { model_.endCommand(); }
        EditBlock(const EditBlock&) = delete;
        EditBlock& operator=(const EditBlock&) = delete;

    private:
        TextModel& model_;
    };

protected:
    // Ctrl+Tab types the tab character that Tab, which moves the focus,
    // does not.
    void keyPressEvent(QKeyEvent* event) override;

signals:
    // After every edit: the user's, a pass (also one that left every line
    // as it was), undo and redo.
    void changed();

private:
    TextModel model_;
};

} // namespace Glyphmill
