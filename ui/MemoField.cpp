#include "ui/MemoField.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyleHints>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "boundary/LineBreaks.h"

namespace Glyphmill {
namespace {

// A block's user state holds the break that follows its line. Every block
// the field knows has one; a block the text document has just made has the
// default state -1 until the field gives it its break.
constexpr int NewBlock = -1;

LineBreak BreakAfter(const QTextBlock& block)
{
    const int state = block.userState();
    return state == NewBlock ? LineBreak::LF : static_cast<LineBreak>(state);
}

void SetBreakAfter(QTextBlock block, LineBreak br)
{
    block.setUserState(static_cast<int>(br));
}

std::vector<LineBreak> ReadBreaks(QTextBlock block, int count)
{
    std::vector<LineBreak> breaks;
    breaks.reserve(std::size_t(count));
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
        breaks.push_back(BreakAfter(block));
    return breaks;
}

void WriteBreaks(QTextBlock block, const std::vector<LineBreak>& breaks)
{
    for (const LineBreak br : breaks) {
        if (!block.isValid())
            return;
        SetBreakAfter(block, br);
        block = block.next();
    }
}

} // namespace

int MemoLines::count() const
{
    const QTextDocument& doc = *field_.document();
    int n = doc.blockCount();
    // An empty last line after a final line break is no line of its own.
    if (doc.lastBlock().length() == 1)
        --n;
    return n;
}

// Passes read and replace the lines in order, so the block of the line
// after the last one found is its next(); any other line is looked up.
QTextBlock MemoLines::lineBlock(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("line index out of range");
    if (knownBlock_.isValid() && i != knownLine_) {
        if (i == knownLine_ + 1)
            knownBlock_ = knownBlock_.next();
        else
            knownBlock_ = QTextBlock();
    }
    if (!knownBlock_.isValid())
        knownBlock_ = field_.document()->findBlockByNumber(i);
    knownLine_ = i;
    Q_ASSERT(knownBlock_.blockNumber() == i);
    return knownBlock_;
}

void MemoLines::forgetBlocks()
{
    knownBlock_ = QTextBlock();
    codec_.forgetRead();
}

std::string MemoLines::get(int i) const
{
    return codec_.encode(i, lineBlock(i).text());
}

void MemoLines::replace(int i, const std::string& s)
{
    const QTextBlock block = lineBlock(i);
    // A line that comes back as it was read (ASCII under a code page, an
    // empty line) is left in place: the document records no edit for it.
    if (!codec_.unchanged(i, s)) {
        const QString text = codec_.decode(i, s);
        if (editCursor_.isNull())
            editCursor_ = QTextCursor(field_.document());
        // Inside an edit block the cursor moves by position alone: moving it
        // by a block's end, or outside an edit block, lays the line out first.
        const bool ownBlock = field_.editBlocks_ == 0;
        if (ownBlock)
            editCursor_.beginEditBlock();
        const int start = block.position();
        editCursor_.setPosition(start);
        editCursor_.setPosition(start + block.length() - 1, QTextCursor::KeepAnchor);
        editCursor_.insertText(text);
        if (ownBlock)
            editCursor_.endEditBlock();
    }
    emit field_.changed();
}

void MemoLines::clear()
{
    forgetBlocks();
    field_.clearText();
}

void MemoLines::append(const std::string& s)
{
    forgetBlocks();
    QTextDocument& doc = *field_.document();
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // A last line without a break gets one before the new line follows it.
    if (doc.lastBlock().length() > 1)
        cursor.insertBlock();
    cursor.insertText(DecodeCp1251(s));
    cursor.insertBlock();
    SetBreakAfter(cursor.block().previous(), LineBreak::LF);
    cursor.endEditBlock();
    emit field_.changed();
}

MemoField::MemoField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // Cyrillic and Latin text needs no shaping; skipping it makes laying out
    // a line a quarter cheaper, and a long line is laid out whole on every edit.
    QFont plain = font();
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    // Placing the caret in a line costs time in the line's length, and the
    // blinking caret is placed twice a second: in a line of megabytes that
    // would keep the program busy for as long as it runs. The caret stops
    // blinking while it stands in a long line.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &MemoField::steadyCaretInLongLines);
    // Only edits that add or remove text count; an empty edit block, a
    // format or a break record changes nothing the user wrote.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        lines_.forgetBlocks();
        trackBreaks(from, added);
        if (removed != 0 || added != 0)
            emit changed();
    });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        ++step_;
        breakSteps_.resize(step_ - 1); // a new step drops the steps undone before it
        breakSteps_.emplace_back();
        newStep_ = true;
        // A step made after undoing past the take drops the take's step.
        if (taken_ && !replacing_ && step_ <= taken_->step)
            taken_.reset();
    });
}

// Called after every change of the document, which spans [from, from +
// added) of the new text. A block the document has split off a line takes
// over the line's break, and the line ends with the "\n" that split it;
// the breaks of the blocks the change made replace, in the field's copy and
// in the undo step, those of the blocks it removed.
void MemoField::trackBreaks(int from, int added)
{
    QTextDocument& doc = *document();
    const bool newStep = std::exchange(newStep_, false);
    const int items = doc.availableUndoSteps();
    const int itemsBefore = std::exchange(undoItems_, items);

    if (!doc.isUndoAvailable() && !doc.isRedoAvailable()) {
        // A new document (setPlainText, clear): no history to keep.
        breakSteps_.clear();
        step_ = 0;
        commands_.clear();
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            SetBreakAfter(block, BreakAfter(block));
        rereadBreaks();
        return;
    }
    if (!newStep && items != itemsBefore) {
        replayBreaks(items < itemsBefore);
        return;
    }

    const QTextBlock firstBlock = doc.findBlock(from);
    const int first = firstBlock.blockNumber();
    const int last = doc.findBlock(std::min(from + added, doc.characterCount() - 1)).blockNumber();
    const int made = last - first;
    const int removed = made + int(breaks_.size()) - doc.blockCount();
    if (first < 0 || made < 0 || removed < 0 || std::size_t(first + removed) >= breaks_.size()) {
        rereadBreaks();
        return;
    }
    QTextBlock block = firstBlock;
    for (int i = 0; i <= made; ++i, block = block.next()) {
        if (block.userState() != NewBlock)
            continue;
        const QTextBlock line = block.previous();
        SetBreakAfter(block, line.isValid() ? BreakAfter(line) : LineBreak::LF);
        if (line.isValid())
            SetBreakAfter(line, LineBreak::LF);
    }

    const auto at = breaks_.begin() + first;
    BreakEdit edit{first, {at, at + removed + 1}, ReadBreaks(firstBlock, made + 1)};
    applyBreaks(first, edit.before.size(), edit.after, false);
    // Undo makes anew every block it brings back, so a step that removed
    // or made blocks is recorded even where the breaks came out the same.
    if ((removed > 0 || made > 0 || edit.before != edit.after) && step_ > 0) {
        breakSteps_.resize(std::max(breakSteps_.size(), step_));
        breakSteps_[step_ - 1].push_back(std::move(edit));
    }
}

// After the document has undone or redone one step, puts back the breaks
// that the step took away or made.
void MemoField::replayBreaks(bool undo)
{
    if (undo && step_ > 0 && step_ <= breakSteps_.size()) {
        const std::vector<BreakEdit>& edits = breakSteps_[step_ - 1];
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
            applyBreaks(edit->first, edit->after.size(), edit->before, true);
        --step_;
    } else if (!undo && step_ < breakSteps_.size()) {
        ++step_;
        for (const BreakEdit& edit : breakSteps_[step_ - 1])
            applyBreaks(edit.first, edit.before.size(), edit.after, true);
    }
    if (breaks_.size() != std::size_t(document()->blockCount()))
        rereadBreaks();
}

// Puts breaks in place of `replaced` entries from block `first` on, in the
// copy and, with write, in the blocks' states.
void MemoField::applyBreaks(int first, std::size_t replaced, const std::vector<LineBreak>& breaks, bool write)
{
    if (first < 0 || std::size_t(first) > breaks_.size())
        return;
    const auto at = breaks_.begin() + first;
    breaks_.erase(at, at + std::ptrdiff_t(std::min(replaced, breaks_.size() - std::size_t(first))));
    breaks_.insert(breaks_.begin() + first, breaks.begin(), breaks.end());
    if (write)
        WriteBreaks(document()->findBlockByNumber(first), breaks);
}

void MemoField::rereadBreaks()
{
    breaks_ = ReadBreaks(document()->begin(), document()->blockCount());
}

void MemoField::pasteText(const QString& text, const LinePass& pass, Str::BytePlaces places)
{
    pasteSplit(PassLines(text, pass, places));
}

void MemoField::pasteSplit(const SplitText& split)
{
    lines_.forgetBlocks();

    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const LineBreak tailBreak = BreakAfter(cursor.block());
    const int firstBlock = cursor.blockNumber();
    cursor.insertText(split.lines.join(QLatin1Char('\n')));

    QTextBlock block = document()->findBlockByNumber(firstBlock);
    for (const LineBreak br : split.breaks) {
        SetBreakAfter(block, br);
        block = block.next();
    }
    // The line where the caret stood keeps its break after the pasted text.
    SetBreakAfter(block, tailBreak);
    cursor.endEditBlock();

    setTextCursor(cursor);
    ensureCursorVisible();
}

QString MemoField::text() const
{
    return textBetween(0, document()->characterCount() - 1);
}

QString MemoField::textBetween(int from, int to) const
{
    if (from > to)
        std::swap(from, to);
    QString out;
    out.reserve(to - from);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        const QString line = block.text();
        const int end = start + int(line.size()); // where the block's separator stands
        const int a = std::max(from, start);
        const int b = std::min(to, end);
        if (b > a)
            out += QStringView(line).mid(a - start, b - a);
        if (end < to && block.next().isValid())
            out += LineBreakText(BreakAfter(block));
    }
    return out;
}

void MemoField::clearText()
{
    lines_.forgetBlocks();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    SetBreakAfter(cursor.block(), LineBreak::LF);
    cursor.endEditBlock();
}

namespace {

// Where the user is in the field: the selection and the scrolled-to place.
struct View {
    int anchor;
    int position;
    int x;
    int y;
};

View SaveView(const QPlainTextEdit& field)
{
    const QTextCursor was = field.textCursor();
    return {was.anchor(), was.position(), field.horizontalScrollBar()->value(), field.verticalScrollBar()->value()};
}

void RestoreView(QPlainTextEdit& field, const View& view)
{
    QTextCursor caret(field.document());
    const int end = field.document()->characterCount() - 1;
    caret.setPosition(std::min(view.anchor, end));
    caret.setPosition(std::min(view.position, end), QTextCursor::KeepAnchor);
    field.setTextCursor(caret);
    field.horizontalScrollBar()->setValue(view.x);
    field.verticalScrollBar()->setValue(view.y);
}

} // namespace

MemoField::Lines MemoField::currentLines() const
{
    Lines lines;
    lines.breaks.reserve(std::size_t(document()->blockCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        lines.texts << block.text();
        lines.breaks.push_back(BreakAfter(block));
    }
    return lines;
}

void MemoField::rebuildDocument(const Lines& lines)
{
    // From the lines and breaks, not from the text as one string, which
    // could not tell a CR then an empty line's LF from one CR LF.
    SplitText kept{lines.texts, {lines.breaks.begin(), lines.breaks.end() - 1}};
    QTextDocument& doc = *document();
    {
        // The text stays what it was: no change to report.
        const QSignalBlocker quiet(this);
        doc.setUndoRedoEnabled(false);
        doc.clear();
        pasteSplit(kept);
        SetBreakAfter(doc.lastBlock(), lines.breaks.back());
        doc.setUndoRedoEnabled(true);
    }
    rereadBreaks();
    breakSteps_.clear();
    step_ = 0;
    // The steps are counted anew; a take's step is no longer known.
    taken_.reset();
    undoItems_ = doc.availableUndoSteps();
    commands_.clear();
}

void MemoField::forgetHistory()
{
    // The text document keeps every text ever put into it for as long as it
    // has a history, also after the history is cleared; only a new document
    // lets that text go.
    const View view = SaveView(*this);
    rebuildDocument(currentLines());
    RestoreView(*this, view);
}

void MemoField::boundHistory()
{
    if (commands_.size() <= 2)
        return;
    qsizetype chars = document()->characterCount() - 1;
    for (const Command& command : commands_)
        chars += command.replaced;
    if (chars > historyBudget_)
        keepLastCommands();
}

namespace {

// What one undo step changed, in whole blocks: `removed` blocks from
// `first` on gave way to `made`; `breaks` are the breaks of the blocks
// from breaksFrom on afterwards, the neighbours of the made blocks included.
struct BlockChange {
    int first = 0;
    int removed = 0;
    QStringList made;
    int breaksFrom = 0;
    std::vector<LineBreak> breaks;
};

template <typename Lines>
BlockChange Difference(const Lines& before, const Lines& after)
{
    const int n = int(before.texts.size());
    const int m = int(after.texts.size());
    const auto same = [&](int i, int j) {
        return before.texts[i] == after.texts[j] && before.breaks[std::size_t(i)] == after.breaks[std::size_t(j)];
    };
    int p = 0;
    while (p < n && p < m && same(p, p))
        ++p;
    int q = 0;
    while (q < n - p && q < m - p && same(n - 1 - q, m - 1 - q))
        ++q;
    BlockChange change;
    change.first = p;
    change.removed = n - p - q;
    change.made = after.texts.mid(p, m - p - q);
    change.breaksFrom = std::max(p - 1, 0);
    const int breaksTo = std::min(p + int(change.made.size()) + 1, m);
    change.breaks.assign(after.breaks.begin() + change.breaksFrom, after.breaks.begin() + breaksTo);
    return change;
}

} // namespace

void MemoField::keepLastCommands()
{
    const std::size_t keepFrom = commands_[commands_.size() - 2].startStep;
    if (step_ <= keepFrom)
        return;
    const std::size_t kept = step_ - keepFrom;
    std::vector<Command> lastTwo(commands_.end() - 2, commands_.end());
    // The last take, if its step is kept, is counted anew with the rest.
    std::optional<Taken> take = std::exchange(taken_, std::nullopt);
    const View view = SaveView(*this);
    QTextDocument& doc = *document();
    std::vector<BlockChange> changes;
    const QSignalBlocker quiet(this);
    {
        Lines after = currentLines();
        for (std::size_t k = 0; k < kept && doc.isUndoAvailable(); ++k) {
            doc.undo();
            Lines before = currentLines();
            changes.push_back(Difference(before, after));
            after = std::move(before);
        }
        rebuildDocument(after);
    }
    // Each change again as a step of its own, over whole blocks with a
    // separator beside them, so that even a change of breaks alone is an
    // edit that undo records.
    // A step that changed nothing the field shows is not made again, so the
    // commands' first steps are counted anew.
    std::vector<std::size_t> stepBefore; // the new step count before each kept step
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        stepBefore.push_back(step_);
        if (change->removed == 0 && change->made.isEmpty())
            continue;
        const int blocks = doc.blockCount();
        QTextCursor cursor(&doc);
        cursor.beginEditBlock();
        QString text;
        if (change->first + change->removed < blocks) {
            cursor.setPosition(doc.findBlockByNumber(change->first).position());
            cursor.setPosition(doc.findBlockByNumber(change->first + change->removed).position(), QTextCursor::KeepAnchor);
            for (const QString& line : change->made)
                text += line + QLatin1Char('\n');
        } else if (change->first > 0) {
            const QTextBlock previous = doc.findBlockByNumber(change->first - 1);
            cursor.setPosition(previous.position() + previous.length() - 1);
            cursor.setPosition(doc.characterCount() - 1, QTextCursor::KeepAnchor);
            for (const QString& line : change->made)
                text += QLatin1Char('\n') + line;
        } else {
            cursor.setPosition(0);
            cursor.setPosition(doc.characterCount() - 1, QTextCursor::KeepAnchor);
            text = change->made.join(QLatin1Char('\n'));
        }
        cursor.insertText(text);
        WriteBreaks(doc.findBlockByNumber(change->breaksFrom), change->breaks);
        cursor.endEditBlock();
    }
    rereadBreaks();
    const auto renumbered = [&](std::size_t step) {
        const std::size_t k = step - keepFrom;
        return k < stepBefore.size() ? stepBefore[k] : step_;
    };
    for (Command& command : lastTwo)
        command.startStep = renumbered(command.startStep);
    commands_ = std::move(lastTwo);
    if (take && take->step >= keepFrom) {
        take->step = renumbered(take->step);
        taken_ = std::move(take);
    }
    RestoreView(*this, view);
}

void MemoField::steadyCaretInLongLines()
{
    static const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    const bool longLine = textCursor().block().length() > LongLine;
    QGuiApplication::styleHints()->setCursorFlashTime(longLine ? 0 : flashTime);
}

void MemoField::noteTaken(const QString& taken)
{
    taken_ = Taken{taken, QString(), false, step_};
}

void MemoField::replaceAll(const QString& text)
{
    const bool wasReplacing = std::exchange(replacing_, true);
    {
        const EditBlock oneUndoStep(*this);
        lines().clear();
        pasteText(text);
    }
    replacing_ = wasReplacing;
}

void MemoField::undoStep()
{
    if (taken_ && !taken_->takenShown && step_ == taken_->step) {
        QString result = text();
        // A take that left the text as it was has no step of its own.
        if (result != taken_->taken) {
            undo();
            replaceAll(taken_->taken);
            taken_->result = std::move(result);
            taken_->takenShown = true;
            taken_->step = step_;
            boundHistory();
            return;
        }
    }
    undo();
}

void MemoField::redoStep()
{
    if (taken_ && taken_->takenShown && step_ == taken_->step && !document()->isRedoAvailable()) {
        // The result again, as a step after the taken text's: from here on
        // the document's own history holds every step of the take.
        const QString result = std::move(taken_->result);
        taken_.reset();
        replaceAll(result);
        boundHistory();
        return;
    }
    redo();
}

void MemoField::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (event->matches(QKeySequence::Undo))
            undoStep();
        else
            redoStep();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        insertPlainText(QStringLiteral("\t"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* MemoField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void MemoField::insertFromMimeData(const QMimeData* source)
{
    if (source != nullptr && source->hasText())
        pasteText(source->text());
    else
        QPlainTextEdit::insertFromMimeData(source);
}

MemoField::EditBlock::EditBlock(MemoField& field)
    : field_(field)
    , cursor_(field.document())
{
    if (field_.editBlocks_ == 0) {
        startStep_ = field_.step_;
        startSize_ = field_.document()->characterCount() - 1; // without the final separator
    }
    cursor_.beginEditBlock();
    ++field_.editBlocks_;
}

MemoField::EditBlock::~EditBlock()
{
    --field_.editBlocks_;
    cursor_.endEditBlock();
    // Only a command that changed the text is one of the history; it drops
    // the commands undone before it, as the document drops their steps.
    if (field_.editBlocks_ == 0 && field_.step_ > startStep_) {
        std::vector<Command>& commands = field_.commands_;
        while (!commands.empty() && commands.back().startStep >= startStep_)
            commands.pop_back();
        commands.push_back({startStep_, startSize_});
    }
}

} // namespace Glyphmill
