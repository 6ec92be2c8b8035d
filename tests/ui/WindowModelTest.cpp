// SPDX-License-Identifier: MIT
// Long seeded random runs of what a user does in the main window: take with
// random clipboard contents, F4, F5, F7, F8, the clear commands, the help
// button, the cipher, typing and editing keys, undo, choosing modes and close
// requests. After every step the field, the clipboard and Unclaimed must
// match a plain model of the commands, which recodes on its own line list.
//
// Every run is reproducible from its seed. The default seeds and steps keep
// the test to a few seconds; a longer run:
//   WindowModelTest -seed 1000 -seed 1001 -steps 20000
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

#include "app/Startup.h"
#include "conversions/Cipher.h"
#include "conversions/LineList.h"
#include "boundary/LineBreaks.h"
#include "ui/MemoField.h"
#include "ui/RadioGroup.h"
#include "modes/RecodeModes.h"
#include "boundary/TextBoundary.h"
#include "boundary/Utf8Text.h"
#include "ui/Texts.h"
#include "WindowTestSupport.h"

using namespace Glyphmill;
using namespace TestSupport;

namespace {

constexpr int DefaultSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int DefaultSteps = 300;

std::vector<int> Seeds;
int Steps = DefaultSteps;

QString Utf8(const char* s)
{
    return QString::fromUtf8(s);
}

// The model: the field, the clipboard, Unclaimed, the mode, and the field's
// earlier states that undo may return to. The field is its text split once
// into lines and breaks, as it was taken: a text alone cannot hold an empty
// line between a lone CR and a LF, which the field shows as a line of its
// own and gives back as "\r\n".

struct Clip {
    ClipKind kind = ClipKind::Nothing;
    QString text;

    QString shown() const { return kind == ClipKind::Text ? text : QStringLiteral("<no text>"); }
};

// The window takes and gives the clipboard's text as UTF-8, which holds
// every character but a lone surrogate: that one arrives as U+FFFD.
QString ThroughUtf8(const QString& text)
{
    const QByteArray utf8 = EncodeUtf8(text);
    return DecodeUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The line list's count: an empty piece after a final break is no line.
int CountLines(const SplitText& split)
{
    const auto n = int(split.lines.size());
    return split.lines.back().isEmpty() ? n - 1 : n;
}

// A line after a byte pass: where the pass keeps byte places, each
// character Windows-1251 lacks comes back at its own byte and a placeholder
// byte the pass made itself reads as U+001A; where it may move bytes, they
// come back in order.
QString Restore(const std::string& before, const std::string& after, const ForeignChars& foreign,
                Str::BytePlaces places)
{
    if (places == Str::BytePlaces::Moved || after.size() != before.size())
        return DecodeCp1251(after, &foreign);
    QString line;
    std::size_t next = 0;
    for (std::size_t p = 0; p < after.size(); ++p) {
        const QString* original = nullptr;
        if (before[p] == ForeignPlaceholder && next < foreign.chars.size())
            original = &foreign.chars[next++];
        if (after[p] == ForeignPlaceholder && original != nullptr && !original->isEmpty())
            line += *original;
        else
            line += DecodeCp1251(std::string_view(&after[p], 1));
    }
    return line;
}

// The field after a pass over its lines, done on an in-memory line list.
SplitText ModelPass(SplitText split, const std::function<void(Str::TStrings&)>& pass, Str::BytePlaces places)
{
    const int n = CountLines(split);
    Str::TStringList list;
    std::vector<ForeignChars> foreign(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        list.append(EncodeCp1251(split.lines[i], &foreign[std::size_t(i)]));
    const std::vector<std::string> before = list.lines();
    pass(list);
    for (int i = 0; i < n; ++i)
        split.lines[i] = Restore(before[std::size_t(i)], list.get(i), foreign[std::size_t(i)], places);
    return split;
}

QString HelpText()
{
    QString text;
    for (const char* line : Texts::HelpLines)
        text += Utf8(line) + QLatin1Char('\n');
    return text;
}

// A caret in the model's terms: line (piece) and column in UTF-16 units.
struct Caret {
    int line = 0;
    int column = 0;
};

// What a key typed at the caret does to the text: a character is inserted,
// Enter splits the line with a "\n" of its own and leaves the line's break
// after the second part, Backspace and Delete remove one character or join
// two lines, the joined line keeping the break of the second. Returns false
// when the key changes nothing.
enum class Key { Char, Enter, Backspace, Delete };

bool TypeAt(SplitText& split, Caret at, Key key, const QString& ch)
{
    QString& line = split.lines[at.line];
    const auto breakAt = [&](int i) { return split.breaks.begin() + i; };
    switch (key) {
    case Key::Char:
        line.insert(at.column, ch);
        return true;
    case Key::Enter: {
        const QString rest = line.mid(at.column);
        line.truncate(at.column);
        split.lines.insert(at.line + 1, rest);
        split.breaks.insert(breakAt(at.line), LineBreak::LF);
        return true;
    }
    case Key::Backspace:
        if (at.column > 0) {
            // One code point: both halves of a surrogate pair.
            const bool pair = at.column >= 2 && line[at.column - 1].isLowSurrogate()
                && line[at.column - 2].isHighSurrogate();
            line.remove(at.column - (pair ? 2 : 1), pair ? 2 : 1);
            return true;
        }
        if (at.line == 0)
            return false;
        split.lines[at.line - 1] += line;
        split.lines.removeAt(at.line);
        split.breaks.erase(breakAt(at.line - 1));
        return true;
    case Key::Delete:
        if (at.column < line.size()) {
            const bool pair = at.column + 1 < line.size() && line[at.column].isHighSurrogate()
                && line[at.column + 1].isLowSurrogate();
            line.remove(at.column, pair ? 2 : 1);
            return true;
        }
        if (at.line + 1 >= split.lines.size())
            return false;
        line += split.lines[at.line + 1];
        split.lines.removeAt(at.line + 1);
        split.breaks.erase(breakAt(at.line));
        return true;
    }
    return false;
}

// Random input.

class Random {
public:
    explicit Random(int seed) : engine_(std::uint32_t(seed)) {}

    int below(int n) { return int(engine_() % std::uint32_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    std::mt19937 engine_;
};

const char* const RussianWords[] = {"Съешь", "же", "ещё", "этих", "мягких", "французских",
                                    "булок", "да", "выпей", "чаю", "ЁЖ", "Щука", "объём"};
const char* const LatinWords[] = {"text", "KOI8-R", "x", "2024", "e-mail", "Q"};
// Characters Windows-1251 lacks, its own odd ones, and the controls a text
// may carry: U+0098 and U+001A, tab, vertical tab, NUL, a lone surrogate,
// right-to-left marks, an emoji as a surrogate pair, the line separator
// that is not a line break of the field.
const QString OddChars[] = {
    QStringLiteral("é"), QStringLiteral("ü"), QStringLiteral("✓"), QStringLiteral("中"),
    QStringLiteral("😀"), QStringLiteral("\u0098"), QStringLiteral("\u001A"), QStringLiteral("\t"),
    QStringLiteral("\v"), QStringLiteral("\u00A0"), QStringLiteral("\u200F"), QStringLiteral("\u202E"),
    QStringLiteral("\u0085"), QStringLiteral("€"), QStringLiteral("\u2028"), QString(QChar(0xD800)),
    QString(QChar(0)),
};

QString RandomWord(Random& r)
{
    switch (r.below(6)) {
    case 0:
    case 1:
        return Utf8(r.pick(RussianWords));
    case 2:
        return Through(Str::WinToKoi, Utf8(r.pick(RussianWords)));
    case 3:
        return Through(Str::WinToDos, Utf8(r.pick(RussianWords)));
    case 4:
        return Utf8(r.pick(LatinWords));
    default:
        return r.pick(OddChars);
    }
}

QString RandomLine(Random& r)
{
    QString line;
    // Now and then a line longer than the cipher's 255 columns.
    const int words = r.chance(5) ? 80 + r.below(40) : r.below(7);
    for (int w = 0; w < words; ++w) {
        if (w > 0 || r.chance(20))
            line += QString(1 + (r.chance(15) ? r.below(3) : 0), QLatin1Char(' '));
        line += RandomWord(r);
    }
    if (r.chance(15))
        line += QStringLiteral("  ");
    return line;
}

QString RandomBreak(Random& r)
{
    const int k = r.below(20);
    return k < 8 ? QStringLiteral("\r\n") : k < 15 ? QStringLiteral("\n") : k < 19 ? QStringLiteral("\r")
                                                                         : QStringLiteral("\u2029");
}

QString RandomText(Random& r)
{
    QString text;
    const int lines = 1 + r.below(r.chance(10) ? 12 : 5);
    const bool breaksOnly = r.chance(8);
    for (int i = 0; i < lines; ++i) {
        if (!breaksOnly)
            text += RandomLine(r);
        if (i + 1 < lines || r.chance(50))
            text += RandomBreak(r);
    }
    return text;
}

Clip RandomClip(Random& r)
{
    const int k = r.below(100);
    if (k < 8)
        return {ClipKind::Picture, {}};
    if (k < 16)
        return {ClipKind::Nothing, {}};
    if (k < 24)
        return {ClipKind::Text, QString()};
    return {ClipKind::Text, RandomText(r)};
}

enum class Action {
    Take, TakeAndRecode, TakeRecodeReturn, Return, Recode, RecodeFromMenu, ClearBoth, ClearField,
    Help, Encrypt, Decrypt, Type, ChooseMode, Undo, Close,
};

struct Weighted {
    Action action;
    int weight;
};

constexpr Weighted Actions[] = {
    {Action::Take, 6},     {Action::TakeAndRecode, 8}, {Action::TakeRecodeReturn, 8},
    {Action::Return, 6},   {Action::Recode, 8},        {Action::RecodeFromMenu, 2},
    {Action::ClearBoth, 2}, {Action::ClearField, 2},   {Action::Help, 2},
    {Action::Encrypt, 5},  {Action::Decrypt, 5},       {Action::Type, 20},
    {Action::ChooseMode, 8}, {Action::Undo, 8},        {Action::Close, 4},
};

Action RandomAction(Random& r)
{
    int total = 0;
    for (const Weighted& w : Actions)
        total += w.weight;
    int k = r.below(total);
    for (const Weighted& w : Actions) {
        if (k < w.weight)
            return w.action;
        k -= w.weight;
    }
    return Action::Type;
}

const char* Name(Action a)
{
    constexpr const char* names[] = {"take", "F8", "F5", "F7", "F4", "context-menu recode",
                                     "clear clipboard and field", "clear field", "help button",
                                     "encrypt", "decrypt", "type", "choose mode", "Ctrl+Z", "close"};
    return names[int(a)];
}

QString Visible(const QString& text)
{
    QString out;
    for (const QChar c : text.left(300)) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return text.size() > 300 ? out + QStringLiteral("...") : out;
}

// One run: the real window and the model side by side.
class Run {
public:
    // A history budget, when given, replaces the field's default.
    explicit Run(int seed, qsizetype historyBudget = 0)
        : seed_(seed), random_(seed), historyBudget_(historyBudget)
    {
    }

    ~Run()
    {
        if (form_ != nullptr)
            form_->N6->trigger(); // the last window, emptied, closes without a question
    }

    // Does one random step; returns what went wrong, or an empty string.
    QString step(int index)
    {
        const Action action = RandomAction(random_);
        trace_.push_back(QString::number(index) + QLatin1Char(' ') + Utf8(Name(action)));
        ++done_[std::size_t(action)];
        if (trace_.size() > 12)
            trace_.pop_front();
        QString problem = perform(action);
        if (problem.isEmpty())
            problem = compare();
        if (problem.isEmpty())
            return {};
        return QStringLiteral("seed %1, step %2 (%3): %4\n  last steps: %5")
            .arg(seed_)
            .arg(index)
            .arg(trace_.back(), problem, QStringList(trace_.begin(), trace_.end()).join(QStringLiteral("; ")));
    }

    // Closes the window at the end of the run, answering "OK" if it asks.
    // How many steps of each action the run did.
    QString summary() const
    {
        QStringList counts;
        for (std::size_t a = 0; a < done_.size(); ++a)
            counts << QStringLiteral("%1 %2").arg(Utf8(Name(Action(a)))).arg(done_[a]);
        return QStringLiteral("seed %1: ").arg(seed_) + counts.join(QStringLiteral(", "));
    }

    QString finish()
    {
        return close(QStringLiteral("OK"));
    }

    // Starts the program afresh; the clipboard keeps what it holds.
    QString start()
    {
        program_ = StartProgram();
        form_ = program_.Form1.get();
        if (historyBudget_ > 0)
            form_->Memo1->setHistoryBudget(historyBudget_);
        form_->show();
        if (!QTest::qWaitForWindowActive(form_))
            return QStringLiteral("the main window did not become active");
        field_ = SplitLines(QString());
        unclaimed_ = false;
        mode_ = 0;
        undo_.clear();
        allSelected_ = false;
        return {};
    }

private:
    MemoField& memo() { return *form_->Memo1; }

    QString text() const { return JoinLines(field_); }
    bool empty() const { return field_.lines.size() == 1 && field_.lines[0].isEmpty(); }

    // An edit of the field: its state before is a step that undo may return to.
    void edit(SplitText field)
    {
        undo_.push_back(field_);
        field_ = std::move(field);
    }

    void setClipboard(const Clip& clip)
    {
        clip_ = clip;
        SetClipboard(clip.kind, clip.text);
    }

    void returned()
    {
        clip_ = empty() ? Clip{} : Clip{ClipKind::Text, ThroughUtf8(text())};
        unclaimed_ = false;
        allSelected_ = true;
    }

    // The take commands: whether the clipboard's text was taken.
    bool take()
    {
        if (clip_.kind != ClipKind::Text) {
            expectBox_ = Utf8(Texts::NotText);
            return false;
        }
        if (!empty() || !clip_.text.isEmpty())
            edit(SplitLines(ThroughUtf8(clip_.text)));
        unclaimed_ = true;
        allSelected_ = false;
        return true;
    }

    void recode()
    {
        if (CountLines(field_) == 0)
            return;
        const int mode = mode_;
        edit(ModelPass(
            field_, [mode](Str::TStrings& lines) { Glyphmill::RecodeLines(lines, [mode] { return mode; }); },
            Glyphmill::ModeForIndex(mode).places));
        unclaimed_ = true;
        allSelected_ = false;
    }

    void crypt(bool decrypt)
    {
        if (CountLines(field_) == 0)
            return;
        edit(ModelPass(
            field_, [decrypt](Str::TStrings& lines) { Str::CryptLines(decrypt, true, lines); },
            Str::BytePlaces::Kept));
        unclaimed_ = true;
        allSelected_ = false;
    }

    void clear()
    {
        if (!empty())
            edit(SplitLines(QString()));
        allSelected_ = false;
    }

    QString perform(Action action)
    {
        if (action == Action::Close)
            return close(random_.chance(50) ? QStringLiteral("OK") : QStringLiteral("Cancel"));
        expectBox_.clear();
        // Only the take commands may show a box here, "Clipboard содержит НЕ текст !".
        BoxAnswerer answerer(QStringLiteral("OK"));
        switch (action) {
        case Action::Take:
        case Action::TakeAndRecode:
        case Action::TakeRecodeReturn:
            if (random_.chance(80))
                setClipboard(RandomClip(random_));
            if (action == Action::Take) {
                form_->Clipboard2->trigger();
                take();
            } else {
                const bool back = action == Action::TakeRecodeReturn;
                QTest::keyClick(&memo(), back ? Qt::Key_F5 : Qt::Key_F8);
                if (take()) {
                    recode();
                    if (back)
                        returned();
                }
            }
            break;
        case Action::Return:
            QTest::keyClick(&memo(), Qt::Key_F7);
            returned();
            break;
        case Action::Recode:
            QTest::keyClick(&memo(), Qt::Key_F4);
            recode();
            break;
        case Action::RecodeFromMenu:
            form_->N13->trigger();
            recode();
            break;
        case Action::ClearBoth:
            form_->Clipboard5->trigger();
            clear();
            clip_ = {};
            unclaimed_ = false;
            break;
        case Action::ClearField:
            form_->N6->trigger();
            clear();
            unclaimed_ = false;
            break;
        case Action::Help:
            QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
            edit(SplitLines(HelpText()));
            unclaimed_ = true;
            allSelected_ = false;
            break;
        case Action::Encrypt:
        case Action::Decrypt:
            (action == Action::Encrypt ? form_->N16 : form_->N17)->trigger();
            crypt(action == Action::Decrypt);
            break;
        case Action::Type:
            type();
            break;
        case Action::ChooseMode: {
            const int mode = random_.below(5);
            QTest::mouseClick(form_->RG1->item(mode), Qt::LeftButton);
            if (mode != mode_ && form_->windowTitle() != Utf8(RecodeModes[std::size_t(mode)].caption))
                return QStringLiteral("caption: ") + form_->windowTitle();
            mode_ = mode;
            break;
        }
        case Action::Undo:
            return undo();
        case Action::Close:
            break;
        }
        return checkBox(answerer);
    }

    // Without a window manager nothing gives the focus back to the main
    // window when a message box closes; the user would click it.
    bool reactivate()
    {
        form_->activateWindow();
        return QTest::qWaitForWindowActive(form_);
    }

    QString checkBox(const BoxAnswerer& answerer)
    {
        if (answerer.shown && !reactivate())
            return QStringLiteral("the main window stayed inactive after the box");
        if (answerer.shown != !expectBox_.isEmpty())
            return answerer.shown ? QStringLiteral("unexpected box: ") + answerer.text
                                  : QStringLiteral("no box, expected: ") + expectBox_;
        if (answerer.shown && answerer.text != expectBox_)
            return QStringLiteral("box says: ") + answerer.text;
        return {};
    }

    void type()
    {
        static const QString chars[] = {QStringLiteral("x"), QStringLiteral("ж"), QStringLiteral("Ё"),
                                        QStringLiteral(" "), QStringLiteral("é"), QStringLiteral("😀")};
        const int k = random_.below(10);
        const Key key = k < 6 ? Key::Char : k < 8 ? Key::Enter : k < 9 ? Key::Backspace : Key::Delete;
        const QString ch = chars[random_.below(6)];

        SplitText split = field_;
        bool changed = true;
        bool emptyLine = true; // the line Enter splits
        if (allSelected_ && random_.chance(50)) {
            // The whole text is still selected from a return: the key replaces it.
            split = SplitLines(QString());
            if (key == Key::Char)
                split.lines[0] = ch;
            else if (key == Key::Enter)
                TypeAt(split, {}, key, ch);
            else
                changed = !empty();
        } else {
            Caret at;
            at.line = random_.below(int(split.lines.size()));
            const QString& line = split.lines[at.line];
            at.column = random_.below(int(line.size()) + 1);
            if (at.column > 0 && at.column < line.size() && line[at.column].isLowSurrogate()
                && line[at.column - 1].isHighSurrogate())
                --at.column; // never between the halves of a pair
            int position = at.column;
            for (int i = 0; i < at.line; ++i)
                position += int(split.lines[i].size()) + 1;
            memo().setCursorPosition(memo().textModel().pointAt(position));
            emptyLine = line.isEmpty();
            changed = TypeAt(split, at, key, ch);
        }
        allSelected_ = false;

        switch (key) {
        case Key::Char:
            QTest::sendKeyEvent(QTest::Click, &memo(), Qt::Key_unknown, ch, Qt::NoModifier);
            break;
        case Key::Enter:
            QTest::keyClick(&memo(), Qt::Key_Return);
            break;
        case Key::Backspace:
            QTest::keyClick(&memo(), Qt::Key_Backspace);
            break;
        case Key::Delete:
            QTest::keyClick(&memo(), Qt::Key_Delete);
            break;
        }
        if (changed) {
            // The text document makes Enter in an empty line two undo
            // steps, the first of which changes no character.
            if (key == Key::Enter && emptyLine)
                undo_.push_back(field_);
            edit(std::move(split));
            unclaimed_ = true;
        }
    }

    // Undo goes back to one of the field's earlier states: the latest, or an
    // earlier one where the field merged steps (a run of typed characters).
    // Any undo edits the field, so Unclaimed is set.
    QString undo()
    {
        const bool available = memo().textModel().canUndo();
        QTest::keyClick(&memo(), Qt::Key_Z, Qt::ControlModifier);
        const QString now = memo().text();
        allSelected_ = false;
        if (!available) {
            if (now != text())
                return QStringLiteral("undo without a step changed the field to \"%1\"").arg(Visible(now));
            return {};
        }
        const int lines = memo().lineCount();
        const auto back = std::find_if(undo_.rbegin(), undo_.rend(), [&](const SplitText& earlier) {
            return JoinLines(earlier) == now && CountLines(earlier) == lines;
        });
        if (back == undo_.rend())
            return QStringLiteral("undo gave \"%1\", no earlier text of the field (was \"%2\", before that \"%3\")")
                .arg(Visible(now), Visible(text()), undo_.empty() ? QString() : Visible(JoinLines(undo_.back())));
        field_ = *back;
        undo_.erase(std::prev(back.base()), undo_.end());
        unclaimed_ = true;
        return {};
    }

    // A close request: asks exactly when the field has lines and Unclaimed
    // is set; "Cancel" keeps everything, otherwise a new window starts.
    QString close(const QString& answer)
    {
        const bool asks = CountLines(field_) > 0 && unclaimed_;
        BoxAnswerer answerer(answer);
        const bool closed = form_->close();
        if (answerer.shown != asks)
            return asks ? QStringLiteral("closing with unclaimed lines did not ask")
                        : QStringLiteral("closing asked without unclaimed lines");
        if (asks && answerer.text != Utf8(Texts::UnclaimedAtClose))
            return QStringLiteral("close box says: ") + answerer.text;
        const bool shouldClose = !asks || answer == QLatin1String("OK");
        if (closed != shouldClose || form_->isVisible() == shouldClose)
            return QStringLiteral("window %1 after answering %2").arg(closed ? "closed" : "stayed", answer);
        if (shouldClose)
            return start();
        if (asks && !reactivate())
            return QStringLiteral("the main window stayed inactive after the box");
        return {};
    }

    QString compare()
    {
        const QString field = memo().text();
        if (field != text())
            return QStringLiteral("field \"%1\", model \"%2\"").arg(Visible(field), Visible(text()));
        if (memo().lineCount() != CountLines(field_))
            return QStringLiteral("line count %1, model %2").arg(memo().lineCount()).arg(CountLines(field_));
        const QString clip = ClipboardText();
        if (clip != clip_.shown())
            return QStringLiteral("clipboard \"%1\", model \"%2\"").arg(Visible(clip), Visible(clip_.shown()));
        if (form_->unclaimed() != unclaimed_)
            return QStringLiteral("Unclaimed %1, model %2").arg(form_->unclaimed()).arg(unclaimed_);
        if (form_->RecodeMode() != mode_)
            return QStringLiteral("mode %1, model %2").arg(form_->RecodeMode()).arg(mode_);
        return {};
    }

    int seed_;
    Random random_;
    Program program_;
    TForm1* form_ = nullptr;
    std::deque<QString> trace_;
    std::array<int, std::size(Actions)> done_{};

    qsizetype historyBudget_;
    SplitText field_;
    Clip clip_;
    bool unclaimed_ = false;
    int mode_ = 0;
    std::vector<SplitText> undo_;
    bool allSelected_ = false; // the field's whole text is selected
    QString expectBox_;
};

} // namespace

class WindowModelTest : public QObject {
    Q_OBJECT

private slots:
    void windowFollowsTheModel_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<qsizetype>("historyBudget");
        for (const int seed : Seeds)
            QTest::addRow("seed %d", seed) << seed << qsizetype{0};
        // A history so small that most commands forget the steps before
        // them, which must change nothing else.
        for (const int seed : Seeds)
            QTest::addRow("seed %d, small history", seed) << seed << qsizetype{100};
    }

    void windowFollowsTheModel()
    {
        QFETCH(int, seed);
        QFETCH(qsizetype, historyBudget);
        SetClipboard(ClipKind::Nothing);
        Run run(seed, historyBudget);
        QVERIFY(run.start().isEmpty());
        for (int i = 0; i < Steps; ++i) {
            const QString problem = run.step(i);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        qInfo().noquote() << run.summary();
        const QString problem = run.finish();
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("seed %1, closing: %2").arg(seed).arg(problem)));
    }

    // Cases the random runs found: the breaks of a taken text stay where
    // they were through Enter, Backspace, undo and redo. Each step is a
    // command, or a key at a caret position of the field.
    void lineBreaksSurviveEditingAndUndo_data()
    {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("field");

        const QString text = QStringLiteral("один\r\nдва\r\n");
        QTest::newRow("clear field, undo") << text << QStringList{"take", "clear", "undo"} << text;
        QTest::newRow("clear field, undo, redo, undo")
            << text << QStringList{"take", "clear", "undo", "redo", "undo"} << text;
        QTest::newRow("Enter in a CR LF line")
            << text << QStringList{"take", "enter 2"} << QStringLiteral("од\nин\r\nдва\r\n");
        QTest::newRow("Enter, undo") << text << QStringList{"take", "enter 2", "undo"} << text;
        QTest::newRow("Enter, undo, redo")
            << text << QStringList{"take", "enter 2", "undo", "redo"} << QStringLiteral("од\nин\r\nдва\r\n");
        QTest::newRow("Backspace joins a CR line")
            << QStringLiteral("ab\rcd\r\nef") << QStringList{"take", "backspace 3"} << QStringLiteral("abcd\r\nef");
        QTest::newRow("Backspace, undo")
            << QStringLiteral("ab\rcd\r\nef") << QStringList{"take", "backspace 3", "undo"}
            << QStringLiteral("ab\rcd\r\nef");
        QTest::newRow("F5 twice on one line break, undo")
            << QStringLiteral("\r\n") << QStringList{"F5", "F5", "undo"} << QStringLiteral("\r\n");
    }

    void lineBreaksSurviveEditingAndUndo()
    {
        QFETCH(QString, taken);
        QFETCH(QStringList, steps);
        QFETCH(QString, field);

        const Program program = StartProgram();
        TForm1& form = *program.Form1;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        MemoField& memo = *form.Memo1;
        for (const QString& step : steps) {
            SetClipboard(ClipKind::Text, taken);
            const QStringList words = step.split(QLatin1Char(' '));
            if (words.size() == 2) {
                memo.setCursorPosition(memo.textModel().pointAt(words[1].toInt()));
            }
            if (step == QLatin1String("take"))
                form.Clipboard2->trigger();
            else if (step == QLatin1String("clear"))
                form.N6->trigger();
            else if (step == QLatin1String("F5"))
                QTest::keyClick(&memo, Qt::Key_F5);
            else if (step == QLatin1String("undo"))
                QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
            else if (step == QLatin1String("redo"))
                QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            else if (words[0] == QLatin1String("enter"))
                QTest::keyClick(&memo, Qt::Key_Return);
            else if (words[0] == QLatin1String("backspace"))
                QTest::keyClick(&memo, Qt::Key_Backspace);
            else
                QFAIL(qPrintable(QStringLiteral("no such step: ") + step));
        }
        QCOMPARE(memo.text(), field);
        form.N6->trigger(); // emptied, the window closes without a question
    }
};

// Takes -seed N (repeatable) and -steps N off the command line; the rest is
// Qt Test's own.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if ((arg == "-seed" || arg == "-steps") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            if (arg == "-seed")
                Seeds.push_back(value);
            else
                Steps = value;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (Seeds.empty())
        Seeds.assign(std::begin(DefaultSeeds), std::end(DefaultSeeds));
    WindowModelTest test;
    return QTest::qExec(&test, int(args.size()), args.data());
}

#include "WindowModelTest.moc"
