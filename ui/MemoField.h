// The text field of the main window: a plain-text editor without line
// wrapping whose lines are also a line list of Windows-1251 byte strings,
// and which remembers each line's own line break so that text taken from
// the clipboard goes back with the breaks it came with.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "boundary/LineBreaks.h"
#include "boundary/LineCodec.h"
#include "conversions/LineList.h"

namespace Glyphmill {

class MemoField;

// The field's lines seen as byte strings, through a LineCodec.
class MemoLines final : public Str::TStrings {
public:
    explicit MemoLines(MemoField& field) : field_(field) {}

    int count() const override;
    std::string get(int i) const override;
    void replace(int i, const std::string& s) override;
    void clear() override;
    void append(const std::string& s) override;

    // Drops the block remembered for the next line; every edit that adds
    // or removes blocks calls it.
    void forgetBlocks();
    void setPlaces(Str::BytePlaces places) { codec_.setPlaces(places); }

private:
    QTextBlock lineBlock(int i) const;

    MemoField& field_;
    mutable LineCodec codec_;
    // The line last found, from which a pass goes on to the next one.
    mutable int knownLine_ = -1;
    mutable QTextBlock knownBlock_;
    // One cursor serves every replace, rather than one made, registered
    // with the document and dropped again for each line.
    QTextCursor editCursor_;
};

class MemoField final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MemoField(QWidget* parent = nullptr);

    // The lines as a line list, for a pass that does with the bytes it
    // leaves alone what places says.
    Str::TStrings& lines(Str::BytePlaces places = Str::BytePlaces::Moved)
    {
        lines_.setPlaces(places);
        return lines_;
    }
    int lineCount() const { return lines_.count(); }

    // Inserts text at the caret, replacing the selection, keeping each of
    // its line breaks for text(). A pass, when given, first runs over the
    // text's lines as a line list (through a LineCodec, like lines()), so
    // that they come into the field passed, in the same edit.
    void pasteText(const QString& text, const LinePass& pass = nullptr,
                   Str::BytePlaces places = Str::BytePlaces::Moved);
    // The whole text, each line followed by its own break; a line typed by
    // the user has "\n".
    QString text() const;
    // The text between two cursor positions, with the breaks it spans.
    QString textBetween(int from, int to) const;
    // Empties the field as one undoable edit.
    void clearText();

    // How many characters of replaced text the undo history may hold.
    static constexpr qsizetype DefaultHistoryBudget = qsizetype{64} << 20;
    void setHistoryBudget(qsizetype characters) { historyBudget_ = characters; }

    // Empties the undo and redo history and frees the replaced texts that
    // the text document keeps for it, keeping the text, its breaks, the
    // selection and the scrolled-to place. This costs as much as taking
    // the text anew.
    void forgetHistory();
    // Bounds the undo history after a command (see EditBlock). Past the
    // budget this costs about as much as taking the text anew for each of
    // the two commands it keeps.
    void boundHistory();

    // Tells the field that the command just ended took text from the
    // clipboard and put what it made of it into the field. Whenever undo
    // comes back to that command's result, the next undo brings back the
    // taken text exactly, breaks included, and the one after it the field
    // from before the take; redo goes forward again the same way.
    void noteTaken(const QString& taken);
    // Undo and redo as the field's keys and the window's do them: one step
    // of the history, with the taken text as a step of its own after a take.
    void undoStep();
    void redoStep();

    // Groups every edit made while it lives into one undo step: one
    // command. The outermost one records a command that changed the text in
    // the history; boundHistory(), called after it, then forgets the steps
    // before the previous command where the texts that the commands in the
    // history replaced, with the field's text, pass the history budget, so
    // that repeated commands on a huge text keep two old texts for undo, not
    // every one. The last two commands can always be undone.
    class EditBlock {
    public:
        explicit EditBlock(MemoField& field);
        ~EditBlock();
        EditBlock(const EditBlock&) = delete;
        EditBlock& operator=(const EditBlock&) = delete;

    private:
        MemoField& field_;
        QTextCursor cursor_;
        std::size_t startStep_ = 0;
        qsizetype startSize_ = 0;
    };

protected:
    // Tab and Shift+Tab move the focus along the window's tab order; Ctrl+Tab
    // types the tab character that Tab no longer types.
    void keyPressEvent(QKeyEvent* event) override;
    // The field's own cut, copy and paste keep the line breaks too, and put
    // plain text only on the clipboard.
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

signals:
    // After every edit: the user's, and every line replaced or appended
    // through lines(), also when the new text equals the old.
    void changed();

private:
    friend class MemoLines;

    // The text document keeps each line's break in its block's user state,
    // which undo and redo do not restore and which Enter leaves on the
    // first half of a split line. So the field mends the states after each
    // edit, keeps a copy of every block's break, and records what each undo
    // step changed.
    struct BreakEdit {
        int first;                       // the first block the edit touched
        std::vector<LineBreak> before;   // the breaks of the blocks it replaced
        std::vector<LineBreak> after;    // the breaks of the blocks it made
    };
    // A line this long, in characters, has a caret that does not blink.
    static constexpr int LongLine = 1 << 16;
    void steadyCaretInLongLines();

    void trackBreaks(int from, int added);
    void replayBreaks(bool undo);
    void applyBreaks(int first, std::size_t replaced, const std::vector<LineBreak>& breaks, bool write);
    void rereadBreaks();
    // Inserts the lines with their breaks at the caret, replacing the selection.
    void pasteSplit(const SplitText& split);

    // The field's lines with each block's break, as undo leaves them.
    struct Lines {
        QStringList texts;
        std::vector<LineBreak> breaks; // one per block, the last one's included
    };
    Lines currentLines() const;
    // Starts a new document holding lines, without history (the text
    // document frees the texts its history kept only with a new document),
    // keeping the selection and the scrolled-to place.
    void rebuildDocument(const Lines& lines);
    // A command the undo history holds: the step it began at and the size
    // of the text it replaced.
    struct Command {
        std::size_t startStep;
        qsizetype replaced;
    };
    // Forgets the undo steps before the second-to-last command and keeps
    // every step since, each one undoable and redoable as before. It undoes
    // those steps to learn what each changed, starts a new document with
    // the text from before them and makes each change again: about as much
    // work as taking the text anew, once per kept command.
    void keepLastCommands();

    // The last take, while its step is in the history. The document's own
    // step goes from the text before the take straight to the result; the
    // taken text becomes a step between them only when undo asks for it,
    // so a take costs no second insertion.
    struct Taken {
        QString taken;     // the text as it was taken
        QString result;    // what the command made of it, once undone
        bool takenShown;   // the step now holds the taken text, not the result
        std::size_t step;  // step_ with that step done
    };
    std::optional<Taken> taken_;
    bool replacing_ = false; // the field puts a taken text or result back itself
    // Replaces the whole text with text, as one undo step.
    void replaceAll(const QString& text);

    int editBlocks_ = 0;       // EditBlocks alive
    qsizetype historyBudget_ = DefaultHistoryBudget;
    std::vector<Command> commands_; // the commands in the history, oldest first
    MemoLines lines_{*this};
    std::vector<LineBreak> breaks_{LineBreak::LF}; // one per block
    std::vector<std::vector<BreakEdit>> breakSteps_; // one per undo step
    std::size_t step_ = 0;     // undo steps done and not undone
    int undoItems_ = 0;        // the document's undo items at the last change
    bool newStep_ = false;     // the document has just added an undo step
};

} // namespace Glyphmill
