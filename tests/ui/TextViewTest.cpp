// SPDX-License-Identifier: MIT
// The text view: its keys, words and x index on their own, then real key and
// mouse events on the widget over a model, with the model's text and the
// caret checked afterwards.
#include <QAccessible>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <memory>

#include "text/TextModel.h"
#include "ui/field/TextView.h"
#include "ui/field/KeyTable.h"
#include "ui/field/LineMarkers.h"
#include "ui/field/LineXIndex.h"
#include "ui/field/LinesInSight.h"
#include "ui/field/WordRules.h"

using namespace Glyphmill;
using namespace Qt::StringLiterals;

// Exercises a text view at two levels: first its free functions and the x index with plain values,
// then the widget with real key, mouse, drop and input method events. Widget cases mostly write
// text, caret and anchor as one marked string: Unmark splits it, FieldOf loads a model and a view
// with it, Press sends the keys, and Mark writes the resulting state back for comparison. Some
// cases take their expectation from a QPlainTextEdit or from a grabbed picture instead, which is
// why the caret is kept from blinking before any slot runs. The metatypes are declared ahead of
// the tables that use these types as columns.
Q_DECLARE_METATYPE(Glyphmill::EditAction)
Q_DECLARE_METATYPE(Glyphmill::LineRange)
Q_DECLARE_METATYPE(Glyphmill::TextPoint)
Q_DECLARE_METATYPE(Qt::DropAction)

namespace Glyphmill {
// QCOMPARE finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of TextPoint. The string comes from QTest::toString because Qt Test frees what it is given with
// delete[].
char* toString(const TextPoint& p)
{
    return QTest::toString(QStringLiteral("(%1, %2)").arg(p.line).arg(p.column));
}
// An empty range reads with its last line before its first, as "0..-1" for a text with no lines.
char* toString(const LineRange& r)
{
    return QTest::toString(QStringLiteral("%1..%2").arg(r.first).arg(r.last));
}
} // namespace Glyphmill

namespace {

// A text with the caret written as '|' and the anchor, where a selection
// has one, as '^'.
constexpr QChar Caret = u'|';
// Unmark takes every '|' and '^' out of a string, so the text of a case can contain neither of
// them as ordinary characters.
constexpr QChar Anchor = u'^';

// Gives the point at the end of the text passed in: the number of breaks is the line, the length
// of the last line the column. For "ab\r\nc" there is one break and "c" is last, which gives (1,
// 1). It counts on SplitLines returning at least one line, also for an empty text.
TextPoint PointAfter(QStringView text)
{
    const SplitText split = SplitLines(text);
    return {qsizetype(split.breaks.size()), split.lines.back().size()};
}

// Both points refer to the text with its marks taken out. Without a selection they are equal.
struct Marked {
    QString text;
    TextPoint caret;
    TextPoint anchor;
};

// The inverse of Mark. The marks may come in either order, as a selection made backwards has its
// caret first.
Marked Unmark(QString marked)
{
    Marked m;
    // Both places are looked up before the marks are removed, so each still counts the other mark
    // where that one stands before it.
    const qsizetype caret = marked.indexOf(Caret);
    const qsizetype anchor = marked.indexOf(Anchor);
    m.text = marked;
    m.text.remove(Caret).remove(Anchor);
    // Takes one off a mark's index if the other mark came before it. In "a^bc|d" the caret is
    // found at 4 and the anchor at 1; the caret becomes 3, the anchor stays 1, and both then fit
    // "abcd".
    const auto at = [&](qsizetype i, qsizetype other) { return i - (other >= 0 && other < i ? 1 : 0); };
    // A string without '|' puts the caret at the end of the text.
    m.caret = PointAfter(QStringView(m.text).left(caret < 0 ? m.text.size() : at(caret, anchor)));
    // A string without '^' puts the anchor on the caret, so nothing is selected.
    m.anchor = anchor < 0 ? m.caret : PointAfter(QStringView(m.text).left(at(anchor, caret)));
    return m;
}

// Reads the text from the model in three parts around the two points, so the breaks in the result
// are the model's own and a changed CRLF shows up in the comparison.
QString Mark(const TextModel& model, TextPoint caret, TextPoint anchor)
{
    // With caret and anchor in one place only the '|' is written: first equals caret then, and the
    // second mark is left out.
    const bool selected = caret != anchor;
    const TextPoint first = std::min(caret, anchor);
    const TextPoint second = std::max(caret, anchor);
    QString text = model.text(TextPoint{}, first);
    text += first == caret ? Caret : Anchor;
    text += model.text(first, second);
    if (selected)
        text += second == caret ? Caret : Anchor;
    return text + model.text(second, model.end());
}

// Keys in QKeySequence's portable text, one at a time; "type:" types the
// text after it.
void Press(QWidget* widget, const QStringList& keys)
{
    // Each string is either one key or one run of typed text. A run is sent as a separate key
    // event for each UTF-16 unit, so a character past the BMP would arrive as two events.
    for (const QString& k : keys) {
        if (k.startsWith(QLatin1String("type:"))) {
            // QTest spells out ASCII only; other letters come as a layout types them.
            for (const QChar c : k.mid(5)) {
                if (c.unicode() < 0x80)
                    QTest::keyClick(widget, c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
            // Keeps the "type:" string from being parsed as a key sequence below.
            continue;
        }
        // Only the first combination is used, so a string such as "Ctrl+K, Ctrl+C" would send just
        // its first half.
        const QKeyCombination combination = QKeySequence::fromString(k, QKeySequence::PortableText)[0];
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
}

// A text with the caret and the anchor marked at offsets.
QString MarkOffsets(QString text, qsizetype caret, qsizetype anchor)
{
    // The later mark goes in first, which leaves the earlier offset valid. For "abcd" with caret 3
    // and anchor 1 the text becomes "abc|d" and then "a^bc|d".
    if (caret != anchor)
        text.insert(std::max(caret, anchor), caret > anchor ? Caret : Anchor);
    // Equal offsets take this line alone and give the caret mark, the same form that Mark writes.
    return text.insert(std::min(caret, anchor), caret <= anchor ? Caret : Anchor);
}

// A model and a view over it, shown with the focus.
template <typename View = TextView>
struct FieldOf {
    // Declared before the view and so destroyed after it, since the view is given the model's
    // address.
    TextModel model;
    View view;

    // The size decides how many lines and how much of a long line are on show; the paging and
    // scrolling cases rely on it being smaller than their texts.
    explicit FieldOf(const QString& marked = {}, QSize size = {300, 200})
    {
        view.setModel(&model);
        view.resize(size);
        view.show();
        view.activateWindow();
        // The keys are sent to the view itself, and the focus lets it act as the field being
        // edited.
        view.setFocus();
        set(marked);
    }

    // Can be called again on the same field; text, history, caret and anchor all start over.
    void set(const QString& marked)
    {
        const Marked m = Unmark(marked);
        model.setText(m.text);
        // Takes the loading of the text out of the history, so that undoing stops at the text of
        // the case and canUndo() is false before the first key.
        model.clearHistory();
        // The order matters: the first call puts caret and anchor together at the anchor, the
        // second moves the caret alone and leaves the anchor behind.
        view.setCursorPosition(m.anchor);
        view.setCursorPosition(m.caret, true);
    }

    QString marked() const { return Mark(model, view.cursorPosition(), view.anchorPosition()); }

    void press(const QStringList& keys) { Press(&view, keys); }

    // The point for a mouse event at p, one pixel right of the middle of the caret there. It
    // follows the scroll position of the moment, so p has to be on show, and a point worked out
    // before scrolling no longer fits.
    QPoint at(TextPoint p) { return view.cursorRect(p).center() + QPoint(1, 0); }
};
using Field = FieldOf<>;

// Builds the same line each time and cuts it to exactly the length asked for, inside a word if
// need be. The six pieces make a cycle of 32 characters, all of them single UTF-16 units, so no
// cut can split a surrogate pair.
QString LongLine(qsizetype length)
{
    QString line;
    line.reserve(length);
    const QString words[] = {QStringLiteral("съешь "), QStringLiteral("же "), QStringLiteral("ещё, "),
                             QStringLiteral("этих "), QStringLiteral("мягких "), QStringLiteral("булок ")};
    for (int i = 0; line.size() < length; ++i)
        line += words[i % 6];
    line.truncate(length);
    return line;
}

// A QPlainTextEdit with a text and a selection given as in a Field, which
// the field is to follow key by key.
struct PlainEdit {
    // Shown but not resized to match a Field, so cases that depend on the width or the height of
    // the view do not belong in the comparison.
    QPlainTextEdit edit;

    explicit PlainEdit(const QString& marked)
    {
        const Marked m = Unmark(marked);
        // Serves only to turn lines and columns into offsets. It counts a break as one character,
        // as QTextCursor does, and the texts compared this way use "\n" alone, which is also what
        // toPlainText() gives back.
        TextModel model;
        model.setText(m.text);
        edit.setPlainText(m.text);
        QTextCursor cursor = edit.textCursor();
        // As in FieldOf::set, the anchor is placed first and the caret then moved away from it
        // with KeepAnchor.
        cursor.setPosition(int(model.offsetOf(m.anchor)));
        cursor.setPosition(int(model.offsetOf(m.caret)), QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        edit.show();
    }

    QString marked() const
    {
        // Goes by offsets because a QTextCursor has no TextPoint; for texts with "\n" breaks the
        // string has the form that Mark gives.
        return MarkOffsets(edit.toPlainText(), edit.textCursor().position(), edit.textCursor().anchor());
    }
};

// The texts that undoing brings back one after the other, each once.
QStringList UndoneTexts(QWidget* widget, const std::function<bool()>& canUndo, const std::function<QString()>& text)
{
    // An undo step that leaves the text as it was adds nothing, so two editors may split their
    // history differently over such steps and still compare equal. A text that comes back later,
    // after another one, is listed again. The loop ends only when canUndo() turns false.
    QStringList texts;
    while (canUndo()) {
        Press(widget, {"Ctrl+Z"});
        if (texts.isEmpty() || texts.last() != text())
            texts << text();
    }
    return texts;
}

// A drag of the view's selection that drops where the test says, as the
// platform delivers a drop while the drag runs.
class DraggingView final : public TextView {
public:
    // Has to be set before a drag starts, since calling an empty std::function throws. It gets the
    // data being dragged and returns the action the drag ends with.
    std::function<Qt::DropAction(const QMimeData*)> drop;

protected:
    // Takes the place of the platform's drag loop, which would wait for a real pointer. The view
    // sees the returned action as the outcome and removes the selection after a move that ended
    // elsewhere.
    Qt::DropAction runDrag(QDrag& drag, Qt::DropActions) override { return drop(drag.mimeData()); }
};

// Drags data over target and drops it at a point, with the action the
// platform picked; returns the action the drop took, or IgnoreAction.
Qt::DropAction Drop(QWidget* target, QPoint at, const QMimeData* data, Qt::DropAction action)
{
    // Both actions are offered in each drop; the one picked is shown by the Ctrl key during the
    // drag and set on the drop event itself.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers modifiers = action == Qt::CopyAction ? Qt::ControlModifier : Qt::NoModifier;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the enter event gets neither a move nor a drop, as with a real drag.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, actions, data, Qt::LeftButton, modifiers);
    // The constructor takes only the actions allowed, so the chosen one is set before the event is
    // sent. The target may still change it, which is why the result is read back from the event.
    drop.setDropAction(action);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// A right-to-left line of Hebrew words.
QString HebrewLine(qsizetype length)
{
    // Letters that are strongly right-to-left, with spaces between the words and no digits or
    // Latin letters, so the direction of the line is never in doubt. The four pieces make a cycle
    // of 19 characters.
    const QString words[] = {u"שלום "_s, u"עולם "_s, u"ספר "_s, u"אבגד "_s};
    QString line;
    for (int i = 0; line.size() < length; ++i)
        line += words[i % 4];
    line.truncate(length);
    return line;
}

// A copy and paste that keeps a log of the texts it took in.
class LoggingView final : public TextView {
public:
    // One entry for each call of the hook, so the list also shows how often it ran.
    QStringList inserted;

protected:
    // Logs the text as it arrives, with its breaks, and then leaves the insertion to the base
    // class; without that call the model would stay empty.
    void insertFromMimeData(const QMimeData* source) override
    {
        inserted << source->text();
        TextView::insertFromMimeData(source);
    }
};

} // namespace

// Slots with a _data twin run once for each row of its table. The widget cases make their own
// model and view, but the clipboard belongs to the whole application, so a case puts its own text
// there before it reads any back.
class TextViewTest : public QObject {
    Q_OBJECT

private slots:
    // The caret does not blink, so that pictures of the view compare.
    void initTestCase() { QGuiApplication::styleHints()->setCursorFlashTime(0); }

    void keysMapToActions_data();
    void keysMapToActions();
    void wordsAndCharacters_data();
    void wordsAndCharacters();
    void characters_data();
    void characters();
    void markersShowWhatALayoutHides();
    void quietPieceEnds_data();
    void quietPieceEnds();
    void lineDirectionIsThatOfTheFirstStrongCharacter_data();
    void lineDirectionIsThatOfTheFirstStrongCharacter();
    void visibleLines_data();
    void visibleLines();
    void xIndexMeasuresOnlyWhatItIsAsked();
    void xIndexMeasuresAgainAChunkThatMoved();
    void xIndexFollowsEdits_data();
    void xIndexFollowsEdits();

    void keysEditTheModel_data();
    void keysEditTheModel();
    void keysDoAsAPlainTextEditDoes_data();
    void keysDoAsAPlainTextEditDoes();
    void undoAndRedoKeys();
    void pageKeysMoveByWhatIsShown();
    void clipboardKeysKeepLineBreaks();
    void pasteGoesThroughTheHooks();
    void mouseClicksAndDrags();
    void tripleClickSelectsLines();
    void dragPastTheEdgeScrolls();
    void selectionDraggedAndDropped_data();
    void selectionDraggedAndDropped();
    void textDroppedFromElsewhereGoesIn();
    void pointsAndRectanglesAgree_data();
    void pointsAndRectanglesAgree();
    void charactersInsideALineAreAllShown_data();
    void charactersInsideALineAreAllShown();
    void longLineKeepsClustersWhole();
    void longLineKeepsItsTabColumns_data();
    void longLineKeepsItsTabColumns();
    void longLineIsDrawnInReadingOrder_data();
    void longLineIsDrawnInReadingOrder();
    void longLineScrollsAndTakesKeys();
    void horizontalRangeCoversLinesNotYetShown();
    void signalsFollowEdits();
    void caretFollowsEditsMadeElsewhere();
    void contextMenuFollowsThePolicy();
    void inputMethodComposesAtTheCaret();
    void paintsPlaceholderOnlyWhenEmpty();
    void accessibleTextReadsAndEditsTheModel();
};

// Keys are written in QKeySequence's portable text. EditAction::None is the answer for a key that
// the view has no action for, whether that is Ins or a function key.
void TextViewTest::keysMapToActions_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<EditAction>("action");
    QTest::newRow("Left") << "Left" << EditAction::MovePreviousChar;
    QTest::newRow("Shift+Right") << "Shift+Right" << EditAction::SelectNextChar;
    QTest::newRow("Ctrl+Right") << "Ctrl+Right" << EditAction::MoveNextWord;
    QTest::newRow("Ctrl+Shift+Left") << "Ctrl+Shift+Left" << EditAction::SelectPreviousWord;
    QTest::newRow("Down") << "Down" << EditAction::MoveNextLine;
    QTest::newRow("Shift+PgUp") << "Shift+PgUp" << EditAction::SelectPreviousPage;
    QTest::newRow("Home") << "Home" << EditAction::MoveStartOfLine;
    QTest::newRow("Ctrl+Shift+End") << "Ctrl+Shift+End" << EditAction::SelectEndOfText;
    QTest::newRow("Ctrl+A") << "Ctrl+A" << EditAction::SelectAll;
    QTest::newRow("Backspace") << "Backspace" << EditAction::DeletePreviousChar;
    // Shift makes no difference to Backspace, whereas it turns Del into Cut a few rows below.
    QTest::newRow("Shift+Backspace") << "Shift+Backspace" << EditAction::DeletePreviousChar;
    QTest::newRow("Ctrl+Backspace") << "Ctrl+Backspace" << EditAction::DeleteStartOfWord;
    QTest::newRow("Del") << "Del" << EditAction::DeleteNextChar;
    QTest::newRow("Ctrl+Del") << "Ctrl+Del" << EditAction::DeleteEndOfWord;
    QTest::newRow("Shift+Del cuts") << "Shift+Del" << EditAction::Cut;
    QTest::newRow("Ctrl+Ins copies") << "Ctrl+Ins" << EditAction::Copy;
    QTest::newRow("Shift+Ins pastes") << "Shift+Ins" << EditAction::Paste;
    QTest::newRow("Ctrl+Z") << "Ctrl+Z" << EditAction::Undo;
    QTest::newRow("Ctrl+Shift+Z") << "Ctrl+Shift+Z" << EditAction::Redo;
    QTest::newRow("Ctrl+Y") << "Ctrl+Y" << EditAction::Redo;
    QTest::newRow("Return") << "Return" << EditAction::NewLine;
    QTest::newRow("Shift+Return") << "Shift+Return" << EditAction::NewLine;
    QTest::newRow("Ins is no overwrite toggle") << "Ins" << EditAction::None;
    QTest::newRow("F5 is the window's") << "F5" << EditAction::None;
}

// Needs no widget: the event is built by hand and passed straight to the lookup.
void TextViewTest::keysMapToActions()
{
    QFETCH(QString, key);
    QFETCH(EditAction, action);
    const QKeyCombination k = QKeySequence::fromString(key, QKeySequence::PortableText)[0];
    // The event carries no text, so IsTypedText is asked about the key and its modifiers alone.
    const QKeyEvent event(QEvent::KeyPress, k.key(), k.keyboardModifiers());
    QCOMPARE(ActionForKey(event), action);
    QVERIFY(!IsTypedText(event));
}

// Positions are UTF-16 offsets, and the end of a word is the offset just past it. NextWordStart
// goes to where the following word begins, not to the end of the current one: from 1 in "foo bar"
// it gives 4.
void TextViewTest::wordsAndCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("nextWord");
    QTest::addColumn<int>("previousWord");
    QTest::addColumn<int>("wordFrom");
    QTest::addColumn<int>("wordTo");
    QTest::newRow("inside a word") << "foo bar" << 1 << 4 << 0 << 0 << 3;
    // The comma at 3 is a word from 3 to 4. Going on from it passes the space too and lands on
    // "bar" at 5.
    QTest::newRow("punctuation is a word of its own") << "foo, bar" << 3 << 5 << 0 << 3 << 4;
    // Between words, WordAround gives the whole run of spaces, here 1 to 4, so a double click
    // there would select the gap.
    QTest::newRow("spaces before a word") << "a   b" << 2 << 4 << 0 << 1 << 4;
    // Digits, the underscore and letters hold together, so "42_x" is one word from 4 to 8.
    QTest::newRow("Cyrillic and digits") << "ещё 42_x" << 4 << 8 << 0 << 4 << 8;
    // At the end of the text there is no next word and the position stays at 7; WordAround then
    // takes the word that ends there.
    QTest::newRow("at the end") << "foo bar" << 7 << 7 << 4 << 4 << 7;
    // The emoji fills offsets 1 and 2 and does not break the word: it runs from 0 to 4, and the
    // next one starts at 5.
    QTest::newRow("a surrogate pair stays whole") << "a😀b c" << 0 << 5 << 0 << 0 << 4;
}

void TextViewTest::wordsAndCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(int, nextWord);
    QFETCH(int, previousWord);
    QFETCH(int, wordFrom);
    QFETCH(int, wordTo);
    QCOMPARE(NextWordStart(text, pos), nextWord);
    QCOMPARE(PreviousWordStart(text, pos), previousWord);
    const auto [from, to] = WordAround(text, pos);
    QCOMPARE(from, wordFrom);
    QCOMPARE(to, wordTo);
}

// Two ways of stepping back are told apart: previous is where the caret goes, over a whole
// cluster, and backspace is where a deletion begins, which may take only the last part of that
// cluster.
void TextViewTest::characters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("backspace");
    // The pair fills 1 and 2, so from 3 both ways back lead to 1, never to 2 between its halves.
    QTest::newRow("a surrogate pair is one step") << "a😀b" << 3 << 4 << 1 << 1;
    QTest::newRow("before a surrogate pair") << "a😀b" << 1 << 3 << 0 << 0;
    // The mark stands at 1. The caret goes from 2 to 0 past letter and mark, while Backspace
    // starts at 1 and leaves the letter.
    QTest::newRow("a combining mark goes with its letter, Backspace takes it alone")
        << u"е\u0301x"_s << 2 << 3 << 0 << 1;
    // The man is at 1, the woman at 4 and the girl at 7, with a joiner at 3 and at 6. From 9 the
    // caret goes back to 1, but Backspace starts at 7 and takes the girl alone.
    QTest::newRow("a family joined by ZWJ is one step, Backspace takes its last emoji")
        << u"a👨‍👩‍👧b"_s << 9 << 10 << 1 << 7;
    // An indicator is two units long and a flag four. From 4 the caret moves by whole flags to 8
    // or 0, and Backspace starts at 2, taking one indicator.
    QTest::newRow("flags pair their regional indicators") << u"🇷🇺🇺🇦🇷🇺"_s << 4 << 8 << 0 << 2;
    // At either end of the text the position stays where it is instead of leaving the text.
    QTest::newRow("at the ends") << "ab" << 2 << 2 << 1 << 1;
    QTest::newRow("at the start") << "ab" << 0 << 1 << 0 << 0;
}

void TextViewTest::characters()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(int, next);
    QFETCH(int, previous);
    QFETCH(int, backspace);
    QCOMPARE(NextCursorPosition(text, pos), next);
    QCOMPARE(PreviousCursorPosition(text, pos), previous);
    QCOMPARE(PreviousCharacter(text, pos), backspace);
}

// ShowMarkers changes the string in place, one character for one, so offsets in the shown text are
// still those of the model's text. It returns the offsets it replaced, in rising order.
void TextViewTest::markersShowWhatALayoutHides()
{
    QString text = u"a\u2028b\u2029\u000C\tc\u000B\u0001\u0085\u007F"_s;
    // The tab at 5 is missing from the list: it is left for the layout to expand.
    QCOMPARE(ShowMarkers(text), (std::vector<qsizetype>{1, 3, 4, 7, 8, 9, 10}));
    QCOMPARE(text, u"a\u21B5b\u00B6\u21A1\tc\u240B\u2401\u2424\u2421"_s);
    // A text with nothing to replace comes back unchanged and with an empty list.
    QString plain = QStringLiteral("обычная строка\t");
    QVERIFY(ShowMarkers(plain).empty());
    QCOMPARE(plain, QStringLiteral("обычная строка\t"));
}

// Looks for the first place from the given offset on where a line can be cut so that its parts,
// laid out one by one, still read as the whole would. That is after a space, and not inside a run
// that goes against the direction of the line, whose halves would otherwise each keep to the
// line's order.
void TextViewTest::quietPieceEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<int>("end"); // -1 for none
    QTest::newRow("after the next space") << u"съешь же ещё"_s << 2 << false << 6;
    QTest::newRow("at from, after a space") << u"съешь же ещё"_s << 6 << false << 6;
    // The space at 7 lies between two Hebrew words in a left-to-right line, so 8 is passed over
    // and the cut comes at 13, before "cd".
    QTest::newRow("not inside a Hebrew run") << u"ab שלום עולם cd"_s << 4 << false << 13;
    QTest::newRow("not inside a Russian run") << u"שלום ab cd עולם"_s << 6 << true << 11;
    // The space between the two runs belongs to neither of them, so 5 will do.
    QTest::newRow("where one run gives way to the other") << u"שלום abc"_s << 0 << false << 5;
    // The cut goes after the last of the three spaces, at 5, so that the run of spaces stays in
    // one piece.
    QTest::newRow("after a run of spaces") << u"ab   cd"_s << 1 << false << 5;
    QTest::newRow("not between numbers") << u"12 34 56"_s << 1 << true << -1;
    // The space at 3 follows a comma, so 4 is passed over and the next one gives 7.
    QTest::newRow("not after a comma") << u"ab, cd ef"_s << 1 << false << 7;
    QTest::newRow("no space") << u"съешьже"_s << 1 << false << -1;
    // A cut at 3 would leave an empty piece, so there is none.
    QTest::newRow("nothing after the last space") << u"ab "_s << 1 << false << -1;
}

void TextViewTest::quietPieceEnds()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(bool, rightToLeft);
    QFETCH(int, end);
    const std::optional<qsizetype> found
        = QuietPieceEnd(text, from, rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // An offset is never negative, so -1 can stand for "none" in the table.
    QCOMPARE(found ? int(*found) : -1, end);
}

// Digits, punctuation, spaces and emoji have no strong direction and are passed over until a
// letter decides.
void TextViewTest::lineDirectionIsThatOfTheFirstStrongCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction"); // -1 for none
    QTest::newRow("Cyrillic") << u"ещё שלום"_s << int(Qt::LeftToRight);
    QTest::newRow("Hebrew after digits") << u"12, שלום abc"_s << int(Qt::RightToLeft);
    QTest::newRow("Arabic") << u"مرحبا"_s << int(Qt::RightToLeft);
    // What stands between U+2066 and U+2069 does not count, so the Latin letters inside are
    // skipped and the Hebrew after them decides.
    QTest::newRow("an isolate left out") << u"\u2066abc\u2069 שלום"_s << int(Qt::RightToLeft);
    QTest::newRow("after an emoji") << u"😀 ש"_s << int(Qt::RightToLeft);
    // The letter is a surrogate pair and has to be read as one code point; its halves on their own
    // have no letter's direction.
    QTest::newRow("a Gothic letter, past the BMP") << u"𐌰 ש"_s << int(Qt::LeftToRight);
    QTest::newRow("no letters") << u"12 + 3"_s << -1;
}

void TextViewTest::lineDirectionIsThatOfTheFirstStrongCharacter()
{
    QFETCH(QString, text);
    QFETCH(int, direction);
    // Qt::LeftToRight is 0 and Qt::RightToLeft is 1, which leaves -1 free for a line without
    // letters.
    const std::optional<Qt::LayoutDirection> found = FirstStrongDirection(text);
    QCOMPARE(found ? int(*found) : -1, direction);
}

// LineRange includes both its ends. VisibleLines counts lines shown in part, WholeLines only those
// that fit, which is the count for moving by a page.
void TextViewTest::visibleLines_data()
{
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<LineRange>("lines");
    QTest::addColumn<int>("wholeLines");
    // Lines 10 pixels high.
    QTest::newRow("every line fits") << 0 << 100 << 5 << LineRange{0, 4} << 10;
    // 95 pixels hold nine whole lines and half of the tenth: the range ends at 9, the whole lines
    // are 9.
    QTest::newRow("a line shown in part counts") << 0 << 95 << 100 << LineRange{0, 9} << 9;
    QTest::newRow("scrolled down") << 50 << 100 << 1000 << LineRange{50, 59} << 10;
    // A first line beyond the text is brought back to the last one, 999, so the range is not empty
    // while there is text.
    QTest::newRow("scrolled past the end") << 2000 << 100 << 1000 << LineRange{999, 999} << 10;
    // Without lines the range ends at -1, before it begins, and so contains none.
    QTest::newRow("no text") << 0 << 100 << 0 << LineRange{0, -1} << 10;
    // Three pixels show part of one line. WholeLines still gives 1, so that a page key moves at
    // all.
    QTest::newRow("lower than a line") << 0 << 3 << 5 << LineRange{0, 0} << 1;
}

void TextViewTest::visibleLines()
{
    QFETCH(int, firstLine);
    QFETCH(int, height);
    QFETCH(int, lineCount);
    QFETCH(LineRange, lines);
    QFETCH(int, wholeLines);
    // The 10 in both calls is the line height that the rows are worked out for.
    QCOMPARE(VisibleLines(firstLine, height, 10, lineCount), lines);
    QCOMPARE(WholeLines(height, 10), wholeLines);
}

void TextViewTest::xIndexMeasuresOnlyWhatItIsAsked()
{
    // Unmeasured characters are 1 wide, measured ones 2.
    int calls = 0;
    // Counts its calls, one for each chunk measured, and returns a width together with whether
    // that width depends on where the chunk begins.
    const auto measure = [&](qsizetype from, qsizetype to, qreal) {
        ++calls;
        return LineXIndex::Width{2.0 * qreal(to - from), false};
    };
    // The function given last may move the end of a chunk away from the place proposed; this one
    // takes the place as it is.
    LineXIndex index(10000, 1, [](qsizetype at, qsizetype) { return at; });
    // Eight chunks cover 8192 characters. The 1808 left over are less than two chunks' worth and
    // stay together in the ninth.
    QCOMPARE(index.chunkCount(), 9); // eight of 1024 and the remaining 1808
    QCOMPARE(index.chunkStart(8), 8192);
    index.measure(3, 4, measure);
    QCOMPARE(calls, 2);
    // Asking again for the same chunks costs no further call.
    index.measure(3, 4, measure);
    QCOMPARE(calls, 2);
    QVERIFY(!index.isMeasured(2) && index.isMeasured(3) && index.isMeasured(4) && !index.isMeasured(5));
    // The three chunks before it are unmeasured and count with the estimate of 1 for a character:
    // 3 * 1024.
    QCOMPARE(index.chunkX(3), 3072.0);
    QCOMPARE(index.chunkX(5), 3072.0 + 2 * 2048);
    // Two chunks of 1024 turned out twice as wide as estimated, which adds 2048 to the 10000.
    QCOMPARE(index.width(), 10000.0 + 2048);
    // An x right on an edge, here 7168, belongs to the chunk that begins there; one less still
    // falls into the chunk before.
    QCOMPARE(index.chunkAtX(3072.0 + 2 * 2048), 5);
    QCOMPARE(index.chunkAtX(3072.0 + 2 * 2048 - 1), 4);
    // An x outside the line gives the first or the last chunk, so a click beside the text finds
    // one too.
    QCOMPARE(index.chunkAtX(-5), 0);
    QCOMPARE(index.chunkAtX(1e9), 8);
    QCOMPARE(index.chunkAt(1024), 1);
    // The length of the line is a valid column, for a caret at the very end, and belongs to the
    // last chunk.
    QCOMPARE(index.chunkAt(10000), 8);

    // A chunk ends where it is told.
    const LineXIndex paired(5000, 1, [](qsizetype at, qsizetype) { return at + 3; });
    // The end proposed at 1024 was moved on by 3, and the next chunk begins where the first one
    // ended.
    QCOMPARE(paired.chunkStart(1), 1027);
}

// A chunk whose width depends on where it begins (a tab in it) is measured
// again once a chunk before it has changed width; one that does not, not.
void TextViewTest::xIndexMeasuresAgainAChunkThatMoved()
{
    // The x at which each chunk was last measured, or -1 for a chunk not measured yet.
    std::vector<qreal> measuredAt(10, -1);
    LineXIndex index(10000, 1, [](qsizetype at, qsizetype) { return at; });
    const auto measure = [&](qsizetype from, qsizetype to, qreal x) {
        // Works because the chunks of this index begin at multiples of ChunkLength; after an edit
        // the division would no longer give the chunk's number.
        const qsizetype k = from / LineXIndex::ChunkLength;
        measuredAt[std::size_t(k)] = x;
        // Chunk 5 alone says that its width depends on its start.
        return LineXIndex::Width{2.0 * qreal(to - from), k == 5};
    };
    index.measure(4, 6, measure);
    // Chunk 4 was measured just before it and is 2048 wide by then, so chunk 5 begins at 4096 +
    // 2048 = 6144. Measuring has to go from left to right for this.
    QCOMPARE(measuredAt[5], 1024.0 * 4 + 2048);
    QVERIFY(index.isMeasured(5) && index.isMeasured(6));
    // Chunk 1 grows from 1024 to 2048 and pushes everything after it on. Chunk 5 loses its width
    // by that; chunk 6 moves too but keeps its own.
    index.measure(1, 1, measure);
    QVERIFY(!index.isMeasured(5));
    QVERIFY(index.isMeasured(6));
    index.measure(5, 6, measure);
    // Chunks 0, 2 and 3 still count 1024 each, chunks 1 and 4 count 2048: 3072 + 4096 = 7168.
    QCOMPARE(measuredAt[5], 1024.0 * 3 + 2 * 2048);
    QVERIFY(index.isMeasured(5));
}

// Starts from 10000 characters in nine measured chunks. The last column says how many chunks have
// to be measured again after the edit; the others keep their widths.
void TextViewTest::xIndexFollowsEdits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("firstChanged");
    QTest::addColumn<int>("unmeasured");
    // Column 5000 lies in chunk 4, which covers 4096 to 5119, and only that one loses its width.
    QTest::newRow("a key typed into a chunk") << 5000 << 0 << 1 << 9 << 4 << 1;
    // Columns 1000 to 3099 go. Chunks 1 and 2 vanish, while chunks 0 and 3 each lose a part and
    // stay, which leaves seven chunks with two to measure.
    QTest::newRow("a removal across chunks") << 1000 << 2100 << 0 << 7 << 0 << 2;
    // Chunk 4 grows to 4024 characters and is cut into 1024, 1024 and 1976. Three chunks take the
    // place of one, so nine become eleven.
    QTest::newRow("a chunk grown past twice its length is cut") << 5000 << 0 << 3000 << 11 << 4 << 3;
    // An empty line keeps one chunk, of no length, and there is nothing in it to measure.
    QTest::newRow("the line emptied") << 0 << 10000 << 0 << 1 << 0 << 0;
}

void TextViewTest::xIndexFollowsEdits()
{
    QFETCH(int, column);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(int, chunks);
    QFETCH(int, firstChanged);
    QFETCH(int, unmeasured);
    const auto anywhere = [](qsizetype at, qsizetype) { return at; };
    int calls = 0;
    const auto measure = [&](qsizetype from, qsizetype to, qreal) {
        ++calls;
        return LineXIndex::Width{2.0 * qreal(to - from), false};
    };
    LineXIndex index(10000, 1, anywhere);
    index.measure(0, index.chunkCount() - 1, measure);
    // The return value is the first chunk that the edit touched.
    QCOMPARE(index.edit(column, removed, inserted, anywhere), firstChanged);
    QCOMPARE(index.length(), 10000 - removed + inserted);
    QCOMPARE(index.chunkCount(), chunks);
    // The chunks still cover the whole line after the edit, with nothing left over at its end.
    QCOMPARE(index.chunkEnd(index.chunkCount() - 1), index.length());
    // Drops the nine calls made before the edit, so that the count below is that of the chunks
    // measured again.
    calls = 0;
    index.measure(0, index.chunkCount() - 1, measure);
    QCOMPARE(calls, unmeasured);
    // Each character counts 2 only if every chunk has been measured; one left on its estimate
    // would make the sum smaller.
    QCOMPARE(index.width(), 2.0 * qreal(index.length()));
}

void TextViewTest::keysEditTheModel_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("typed text goes in at the caret") << "ab|cd" << QStringList{"type:xy"} << "abxy|cd";
    // The new break is "\n" whatever the breaks around it are, and the CRLF after it is not
    // touched.
    QTest::newRow("Enter starts a line with LF, the others keep their breaks")
        << "a|b\r\nc" << QStringList{"Return"} << "a\n|b\r\nc";
    // The CRLF goes as one character; the break at the end of the second line stays.
    QTest::newRow("Backspace joins a line to the one before") << "ab\r\n|cd\r\n" << QStringList{"Backspace"}
                                                              << "ab|cd\r\n";
    QTest::newRow("Backspace takes a whole surrogate pair") << "a😀|b" << QStringList{"Backspace"} << "a|b";
    // A lone CR is a break as well, and Delete at the end of a line takes it.
    QTest::newRow("Delete joins the next line") << "ab|\rcd" << QStringList{"Del"} << "ab|cd";
    QTest::newRow("Delete takes a letter with its mark") << u"|е\u0301x"_s << QStringList{"Del"} << "|x";
    QTest::newRow("Ctrl+Backspace deletes the word before") << "foo bar|" << QStringList{"Ctrl+Backspace"}
                                                            << "foo |";
    // Delete by words goes up to where the next word begins and so takes the space along.
    QTest::newRow("Ctrl+Delete deletes up to the next word") << "|foo bar" << QStringList{"Ctrl+Del"} << "|bar";
    QTest::newRow("typing replaces a selection made with Shift")
        << "|abc" << QStringList{"Shift+Right", "Shift+Right", "type:X"} << "X|c";
    // With a selection, Right only drops it and puts the caret at its end, here 2, without a step
    // further to 3.
    QTest::newRow("Right leaves a selection at its end") << "^ab|c" << QStringList{"Right"} << "ab|c";
    // It takes two presses because the comma is a word of its own: from 0 to 3, then to 5.
    QTest::newRow("Ctrl+Right goes by words") << "|foo, bar" << QStringList{"Ctrl+Right", "Ctrl+Right"}
                                              << "foo, |bar";
    // From the start of a line the caret goes to the end of the line before, not on to the start
    // of its last word.
    QTest::newRow("Ctrl+Left goes back past the line's start") << "ab\n|cd" << QStringList{"Ctrl+Left"}
                                                               << "ab|\ncd";
    // The line "x" is too short for the x of column 4, so the caret stands at its end in passing.
    // The x wanted is remembered, and the next Down reaches column 4 again.
    QTest::newRow("Up and Down keep the x position")
        << "abcd|ef\nx\nabcdef" << QStringList{"Down", "Down"} << "abcdef\nx\nabcd|ef";
    QTest::newRow("Down on the last line stays") << "ab|c" << QStringList{"Down"} << "ab|c";
    QTest::newRow("Home and Shift+End select the line") << "ab|cd\nef" << QStringList{"Home", "Shift+End"}
                                                        << "^abcd|\nef";
    // The caret moves and the anchor stays, so '|' comes first in the result.
    QTest::newRow("Ctrl+Shift+Home selects to the start") << "ab\ncd|" << QStringList{"Ctrl+Shift+Home"}
                                                          << "|ab\ncd^";
    QTest::newRow("Ctrl+End") << "|ab\r\ncd" << QStringList{"Ctrl+End"} << "ab\r\ncd|";
    QTest::newRow("Ctrl+A and a key replace everything") << "a\r\nb|" << QStringList{"Ctrl+A", "type:z"} << "z|";
    QTest::newRow("Insert does not switch to overwriting") << "|ab" << QStringList{"Ins", "type:x"} << "x|ab";
    // Tab goes into the text and does not move the focus to another widget.
    QTest::newRow("Tab types a tab") << "a|" << QStringList{"Tab"} << "a\t|";
    QTest::newRow("F5 is not the field's") << "a|" << QStringList{"F5"} << "a|";
}

void TextViewTest::keysEditTheModel()
{
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(QString, after);
    // A new field for every row, so neither history nor selection carries over from the row
    // before.
    Field field(before);
    field.press(keys);
    QCOMPARE(field.marked(), after);
}

// The table has no column for the result: a QPlainTextEdit given the same keys supplies it.
void TextViewTest::keysDoAsAPlainTextEditDoes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    // Four steps each way are more than the clusters in the rows that use this list, so the last
    // step also tries the end and the start of the text.
    const QStringList rightAndBack{"Right", "Right", "Right", "Right", "Left", "Left", "Left", "Left"};
    QTest::newRow("an emoji with its skin tone") << u"|a👍🏽b"_s << rightAndBack;
    QTest::newRow("a flag") << u"|a🇷🇺b"_s << rightAndBack;
    QTest::newRow("two flags") << u"|🇷🇺🇺🇦"_s << rightAndBack;
    QTest::newRow("a family joined by ZWJ") << u"|a👨‍👩‍👧b"_s << rightAndBack;
    QTest::newRow("й written with a breve") << u"|би\u0306т"_s << rightAndBack;
    // The accented letter stands at the end of the line, so the first Left has to pass the mark
    // and its letter together.
    QTest::newRow("a stress mark") << u"|мука\u0301"_s << QStringList{"End", "Left", "Left", "Shift+Right"};
    // The mark has no letter before it in its own line and must not join the one across the break.
    QTest::newRow("a mark at the start of a line") << u"x\n|\u0301ab"_s << QStringList{"Right", "Left", "Left"};
    QTest::newRow("Delete takes the whole family") << u"a|👨‍👩‍👧b"_s << QStringList{"Del"};
    QTest::newRow("Delete takes a letter with its marks") << u"|и\u0306\u0301б"_s << QStringList{"Del"};
    QTest::newRow("Delete takes a flag") << u"|🇷🇺🇺🇦"_s << QStringList{"Del", "Del"};
    QTest::newRow("Backspace takes a family apart") << u"a👨‍👩‍👧|b"_s
                                                     << QStringList{"Backspace", "Backspace", "Backspace"};
    QTest::newRow("Backspace takes a mark off its letter") << u"би\u0306|т"_s << QStringList{"Backspace"};
    QTest::newRow("Backspace takes the skin tone off") << u"a👍🏽|"_s << QStringList{"Backspace"};
    QTest::newRow("Shift+Left selects a whole cluster") << u"🇷🇺👍🏽|"_s << QStringList{"Shift+Left", "Shift+Left"};
    // Mixes plain, word and selecting moves in both directions, since Left and Right swap their
    // sense of forward where the text runs right to left.
    const QStringList arrows{"Left", "Left", "Right", "Ctrl+Left", "Ctrl+Right", "Shift+Left", "Right", "Left"};
    QTest::newRow("a right-to-left line") << u"|שלום עולם abc"_s << arrows;
    QTest::newRow("a right-to-left line after the caret") << u"שלום עולם| abc"_s << arrows;
    QTest::newRow("Hebrew in a left-to-right line") << u"ab|c שלום עולם"_s << arrows;
    QTest::newRow("a line with no letters") << u"12|3 456"_s << arrows;
    QTest::newRow("Arabic after a number") << u"123 مرحبا| بكم"_s << arrows;
    // The lines differ in direction, so crossing a break changes what Left and Right mean.
    QTest::newRow("out of a right-to-left line") << u"ab\nשלו|ם\ncd"_s
                                                 << QStringList{"Left", "Left", "Right", "Right", "Right"};
    // This row and those after it are chiefly about how edits group into undo steps, which the
    // last comparison of the test looks at.
    QTest::newRow("typing is undone a line and a break at a time")
        << u"|"_s << QStringList{"type:один два", "Return", "type:три"};
    QTest::newRow("two breaks typed") << u"ab|"_s << QStringList{"Return", "type:x", "Return", "Return", "type:y"};
    QTest::newRow("typing, then Backspace, then typing")
        << u"|"_s << QStringList{"type:xyz", "Backspace", "Backspace", "type:w"};
    QTest::newRow("Backspace and Delete take away together")
        << u"abc|def"_s << QStringList{"Backspace", "Del", "Backspace"};
    QTest::newRow("Backspace past the start of a line") << u"ab\ncd|"_s
                                                        << QStringList{"Backspace", "Backspace", "Backspace", "Backspace"};
    QTest::newRow("Delete past the end of a line") << u"|ab\ncd"_s << QStringList{"Del", "Del", "Del", "Del"};
    QTest::newRow("typing over a selection") << u"a^bcd|ef"_s << QStringList{"type:XYZ"};
    QTest::newRow("Backspace over a selection") << u"a^bcd|ef"_s << QStringList{"Backspace", "Backspace", "type:q"};
    QTest::newRow("typing after the caret moved") << u"ab|"_s << QStringList{"type:XY", "Left", "type:Z"};
    QTest::newRow("a tab typed") << u"ab|"_s << QStringList{"type:x", "Tab", "type:y"};
    QTest::newRow("each word deleted") << u"ab cd|"_s << QStringList{"type:x", "Ctrl+Backspace", "Ctrl+Backspace"};
}

// The same keys in a QPlainTextEdit give the same text and selection after
// each key, and undoing afterwards brings back the same texts in turn.
void TextViewTest::keysDoAsAPlainTextEditDoes()
{
    // Expected values are computed as the test runs, so they follow the behaviour of the Qt it is
    // built with.
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    Field field(before);
    PlainEdit plain(before);
    for (const QString& key : keys) {
        Press(&plain.edit, {key});
        field.press({key});
        // Compared after each key and not only at the end, so that the message names the first key
        // at which the two part.
        QVERIFY2(field.marked() == plain.marked(), qPrintable(key + ": " + field.marked() + " for " + plain.marked()));
    }
    QTextDocument* document = plain.edit.document();
    // Undoes both to the end. What has to agree is the row of texts passed through, not the number
    // of undo steps.
    QCOMPARE(UndoneTexts(&field.view, [&] { return field.model.canUndo(); }, [&] { return field.model.text(); }),
             UndoneTexts(&plain.edit, [&] { return document->isUndoAvailable(); },
                         [&] { return plain.edit.toPlainText(); }));
}

void TextViewTest::undoAndRedoKeys()
{
    Field field("ab|\r\ncd");
    QSignalSpy undoAvailable(&field.view, &TextView::undoAvailable);
    // Makes three undo steps: the typed "xy", the break, and the "z" after it.
    field.press({"type:xy", "Return", "type:z"});
    QCOMPARE(field.model.text(), "abxy\nz\r\ncd");
    // The signal's latest value counts, as it may have been sent more than once.
    QVERIFY(!undoAvailable.isEmpty() && undoAvailable.last().at(0).toBool());
    field.press({"Ctrl+Z"});
    QCOMPARE(field.model.text(), "abxy\n\r\ncd");
    // The first press takes back the break and the second the "xy". The CRLF that was there from
    // the start survives each step.
    field.press({"Ctrl+Z", "Ctrl+Z"});
    QCOMPARE(field.model.text(), "ab\r\ncd");
    // Both redo keys work on the same history: three presses of either kind bring back all three
    // steps.
    field.press({"Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+Y"});
    QCOMPARE(field.model.text(), "abxy\nz\r\ncd");
    field.press({"Ctrl+Z", "Ctrl+Y"});
    QCOMPARE(field.model.text(), "abxy\nz\r\ncd");
    // clamp() changes only a point outside the text, so this says that undo and redo left the
    // caret on a place that exists.
    QCOMPARE(field.view.cursorPosition(), field.model.clamp(field.view.cursorPosition()));
}

void TextViewTest::pageKeysMoveByWhatIsShown()
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    Field field("|" + lines.join('\n'));
    const LineRange shown = field.view.visibleLines();
    // The same reckoning as the view's own for a page: the lines that fit whole in the viewport's
    // height less 8 pixels. If the view changes its reckoning, this line has to follow.
    const qsizetype page = WholeLines(field.view.viewport()->height() - 8, field.view.cursorRect().height());
    field.press({"PgDown"});
    QCOMPARE(field.view.cursorPosition().line, page);
    QVERIFY(field.view.visibleLines().contains(page));
    // Both are needed: the caret has moved by a page, and the view has scrolled along with it.
    QVERIFY(field.view.visibleLines().first > shown.first);
    field.press({"Ctrl+End"});
    QCOMPARE(field.view.visibleLines().last, 199);
    QCOMPARE(field.view.verticalScrollBar()->value(), field.view.verticalScrollBar()->maximum());
    field.press({"Shift+PgUp"});
    // The caret was on the last line, 199, so a page up puts it at 199 less the page, with the
    // anchor left at the end.
    QCOMPARE(field.view.cursorPosition().line, 199 - page);
    QVERIFY(field.view.hasSelection());
}

void TextViewTest::clipboardKeysKeepLineBreaks()
{
    // The selection spans a CRLF and a lone CR, and the copied text has to hold both as they are.
    Field field("a^b\r\ncd\re|f");
    QClipboard* clipboard = QGuiApplication::clipboard();
    field.press({"Ctrl+C"});
    QCOMPARE(clipboard->text(), "b\r\ncd\re");
    // Cutting leaves the same text on the clipboard as copying did; the two lines left over join
    // into "af".
    field.press({"Shift+Del"});
    QCOMPARE(field.marked(), "a|f");
    QCOMPARE(clipboard->text(), "b\r\ncd\re");
    // End goes behind the "f", the paste follows there, and Shift+Left selects the final "e",
    // which Ctrl+Ins copies.
    field.press({"End", "Shift+Ins", "Shift+Left", "Ctrl+Ins"});
    QCOMPARE(field.model.text(), "afb\r\ncd\re");
    QCOMPARE(clipboard->text(), "e");
    // Pastes the "e" over the selected "e". The cut then finds nothing selected and takes nothing.
    field.press({"Ctrl+V", "Ctrl+X"});
    QCOMPARE(field.model.text(), "afb\r\ncd\re");
}

// Built by hand and not with a Field, so the model starts empty and the pasted text is all there
// is in it.
void TextViewTest::pasteGoesThroughTheHooks()
{
    TextModel model;
    LoggingView view;
    view.setModel(&model);
    view.show();
    view.setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("one\r\ntwo"));
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    // One call with the text as it was on the clipboard, CRLF included: a subclass sees the data
    // before the view does anything with it.
    QCOMPARE(view.inserted, QStringList{"one\r\ntwo"});
    QCOMPARE(model.text(), "one\r\ntwo");
    QCOMPARE(view.cursorPosition(), (TextPoint{1, 3}));
}

void TextViewTest::mouseClicksAndDrags()
{
    Field field("foo bar baz\nsecond line|");
    QWidget* viewport = field.view.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, field.at({0, 5}));
    QCOMPARE(field.view.cursorPosition(), (TextPoint{0, 5}));
    // Shift moves the caret alone; the anchor stays where the plain click before put it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, field.at({1, 2}));
    QCOMPARE(field.marked(), "foo b^ar baz\nse|cond line");
    // A click on the selection that drags nothing puts the caret there.
    QTest::mousePress(viewport, Qt::LeftButton, {}, field.at({0, 7}));
    QCOMPARE(field.marked(), "foo b^ar baz\nse|cond line");
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, field.at({0, 7}));
    QCOMPARE(field.marked(), "foo bar| baz\nsecond line");

    // Press, move and release select from the point pressed to the point reached, since nothing
    // was selected under the press.
    QTest::mousePress(viewport, Qt::LeftButton, {}, field.at({0, 1}));
    QTest::mouseMove(viewport, field.at({0, 9}));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, field.at({0, 9}));
    QCOMPARE(field.marked(), "f^oo bar b|az\nsecond line");

    QTest::mouseDClick(viewport, Qt::LeftButton, {}, field.at({0, 5}));
    QCOMPARE(field.marked(), "foo ^bar| baz\nsecond line");
    // Comes soon after the double click and at the same point, so it counts as the third and takes
    // the line with its break.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, field.at({0, 5}));
    QCOMPARE(field.marked(), "^foo bar baz\n|second line");

    // A double click held down and dragged selects whole words.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    // mouseDClick ends with the button released as far as the events go, yet the moves after it
    // still extend by words until the release below.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, field.at({0, 5}));
    QTest::mouseMove(viewport, field.at({0, 9}));
    QCOMPARE(field.marked(), "foo ^bar baz|\nsecond line");
    // Going back before the word first selected turns the selection round: the anchor moves to the
    // end of "bar", so that word stays selected whole.
    QTest::mouseMove(viewport, field.at({0, 1}));
    QCOMPARE(field.marked(), "|foo bar^ baz\nsecond line");
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, field.at({0, 1}));
}

// A third press soon after a double click, where it was, selects the line
// with its break, and dragging on selects whole lines, as in a
// QPlainTextEdit.
void TextViewTest::tripleClickSelectsLines()
{
    // No mark in the string, so the caret starts at the end of the text.
    Field field("one two\nthree four\nfive six\nseven");
    QWidget* viewport = field.view.viewport();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, field.at({1, 3}));
    // The press alone selects the line; the button stays down for the moves that follow.
    QTest::mousePress(viewport, Qt::LeftButton, {}, field.at({1, 3}));
    QCOMPARE(field.marked(), "one two\n^three four\n|five six\nseven");
    QTest::mouseMove(viewport, field.at({2, 1}));
    QCOMPARE(field.marked(), "one two\n^three four\nfive six\n|seven");
    QTest::mouseMove(viewport, field.at({0, 2}));
    QCOMPARE(field.marked(), "|one two\nthree four\n^five six\nseven");
    // The last line has no break, so the caret ends behind "seven" and not on a line after it.
    QTest::mouseMove(viewport, field.at({3, 2}));
    QCOMPARE(field.marked(), "one two\n^three four\nfive six\nseven|");
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, field.at({3, 2}));
    // The button is up, so a move changes nothing any more.
    QTest::mouseMove(viewport, field.at({0, 2}));
    QCOMPARE(field.marked(), "one two\n^three four\nfive six\nseven|");

    // The last line has no break to take.
    QTest::qWait(interval + 100);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, field.at({3, 2}));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, field.at({3, 2}));
    QCOMPARE(field.marked(), "one two\nthree four\nfive six\n^seven|");

    // A third press elsewhere, or too late, is a click.
    QTest::qWait(interval + 100);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, field.at({1, 3}));
    // Soon enough but in another place, so it only puts the caret there.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, field.at({0, 6}));
    QCOMPARE(field.marked(), "one tw|o\nthree four\nfive six\nseven");
    QTest::qWait(interval + 100);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, field.at({1, 3}));
    // Outlasts the double click interval, so the next click at the same point starts a new count.
    QTest::qWait(interval + 100);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, field.at({1, 3}));
    QCOMPARE(field.marked(), "one two\nthr|ee four\nfive six\nseven");
}

void TextViewTest::dragPastTheEdgeScrolls()
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    Field field(lines.join('\n'));
    QWidget* viewport = field.view.viewport();
    QScrollBar* v = field.view.verticalScrollBar();
    QTest::mousePress(viewport, Qt::LeftButton, {}, field.at({0, 2}));
    // Twenty pixels below the viewport. The move itself already scrolls.
    QTest::mouseMove(viewport, QPoint(20, viewport->height() + 20));
    const int scrolled = v->value();
    QVERIFY(scrolled > 0);
    // The drag goes on scrolling while the mouse stays past the edge.
    QTRY_VERIFY(v->value() > scrolled + 2);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() + 20));
    // Taken right after the release and compared 150 ms later, which shows that the scrolling has
    // stopped and does not run on by itself.
    const int released = v->value();
    QTest::qWait(150);
    QCOMPARE(v->value(), released);
    // The anchor keeps to the text it was set in and does not move with the scrolling.
    QCOMPARE(field.view.anchorPosition(), (TextPoint{0, 2}));
    QVERIFY(field.view.visibleLines().contains(field.view.cursorPosition().line));
}

// Drop points refer to the text before the drag. An empty point stands for a drop outside the
// view, and the action is then what the other side reports.
void TextViewTest::selectionDraggedAndDropped_data()
{
    QTest::addColumn<QString>("before");
    // Where the drag drops in the view; none when it goes elsewhere.
    QTest::addColumn<std::optional<TextPoint>>("dropAt");
    QTest::addColumn<Qt::DropAction>("action");
    QTest::addColumn<QString>("after");
    // In "abcdef ghi" offset 7 is before "ghi". Once "bc" is gone from in front of it that place
    // is 5, and the text goes in there.
    QTest::newRow("moved on") << "a^bc|def ghi" << std::optional(TextPoint{0, 7}) << Qt::MoveAction
                              << "adef bc|ghi";
    QTest::newRow("moved back") << "abc def ^gh|i" << std::optional(TextPoint{0, 1}) << Qt::MoveAction
                                << "agh|bc def i";
    QTest::newRow("moved across lines, every break kept")
        << "a^b\r\nc|d\ne" << std::optional(TextPoint{2, 1}) << Qt::MoveAction << "ad\neb\r\nc|";
    QTest::newRow("copied with Ctrl") << "a^bc|d" << std::optional(TextPoint{0, 4}) << Qt::CopyAction << "abcdbc|";
    // The drop point lies within the selection, so there is no edit and the selection stays as it
    // was.
    QTest::newRow("dropped onto itself") << "a^bcd|e" << std::optional(TextPoint{0, 2}) << Qt::MoveAction
                                         << "a^bcd|e";
    // The other program took the text as a move, so the selection is removed here; the row also
    // has the caret before the anchor.
    QTest::newRow("moved into another program") << "a|bcd^e" << std::optional<TextPoint>() << Qt::MoveAction
                                                << "a|e";
    QTest::newRow("copied into another program") << "a^bcd|e" << std::optional<TextPoint>() << Qt::CopyAction
                                                 << "a^bcd|e";
    QTest::newRow("dropped nowhere") << "a^bcd|e" << std::optional<TextPoint>() << Qt::IgnoreAction
                                     << "a^bcd|e";
}

// A press on the selection and a move past the drag distance drag it; the
// drop is one edit, undone in one step.
void TextViewTest::selectionDraggedAndDropped()
{
    QFETCH(QString, before);
    QFETCH(std::optional<TextPoint>, dropAt);
    QFETCH(Qt::DropAction, action);
    QFETCH(QString, after);
    FieldOf<DraggingView> field(before);
    QStringList dragged;
    // Runs inside the mouse move that starts the drag. It either drops on the same viewport or
    // only reports an action, as another program would.
    field.view.drop = [&](const QMimeData* data) {
        dragged << data->text();
        return dropAt ? Drop(field.view.viewport(), field.at(*dropAt), data, action) : action;
    };
    const QString selected = field.view.selectedText();
    // Made after the field has been filled, so loading the text is not counted.
    QSignalSpy changed(&field.view, &TextView::textChanged);
    QWidget* viewport = field.view.viewport();
    const QPoint from = field.at(field.view.selectionStart());
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // One pixel is less than the drag distance, so the press may still turn out to be a click.
    QTest::mouseMove(viewport, from + QPoint(1, 0));
    QVERIFY(dragged.isEmpty());
    QTest::mouseMove(viewport, from + QPoint(QGuiApplication::styleHints()->startDragDistance() + 1, 0));
    // The release after a drag must not count as a click on the selection, which would put the
    // caret at the point pressed.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from);
    // One entry also shows that the drag was started once and with the breaks of the selection.
    QCOMPARE(dragged, QStringList{selected});
    QCOMPARE(field.marked(), after);
    const bool edited = Unmark(after).text != Unmark(before).text;
    // A move removes text in one place and adds it in another, but still reports a single change.
    QCOMPARE(changed.size(), edited ? 1 : 0);
    if (edited) {
        // One Ctrl+Z is enough to bring the text back, for a move as for a copy.
        field.press({"Ctrl+Z"});
        QCOMPARE(field.model.text(), Unmark(before).text);
    }
}

void TextViewTest::textDroppedFromElsewhereGoesIn()
{
    Field field("ab\ncd|");
    QSignalSpy changed(&field.view, &TextView::textChanged);
    QMimeData text;
    text.setText(QStringLiteral("X\r\nY"));
    // The drop reports the action it took, and the caret ends behind the text that went in.
    QCOMPARE(Drop(field.view.viewport(), field.at({0, 1}), &text, Qt::CopyAction), Qt::CopyAction);
    QCOMPARE(field.marked(), "aX\r\nY|b\ncd");
    QCOMPARE(changed.size(), 1);
    field.press({"Ctrl+Z"});
    QCOMPARE(field.model.text(), "ab\ncd");
    QMimeData picture;
    picture.setImageData(QImage(2, 2, QImage::Format_RGB32));
    // The data holds no text, so the view refuses it on entering and no drop is sent.
    QCOMPARE(Drop(field.view.viewport(), field.at({0, 1}), &picture, Qt::CopyAction), Qt::IgnoreAction);
    QCOMPARE(field.model.text(), "ab\ncd");
}

void TextViewTest::pointsAndRectanglesAgree_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextPoint>("point");
    QTest::newRow("a short line") << "abc def\nxyz" << TextPoint{0, 5};
    QTest::newRow("the end of a line") << "abc def\nxyz" << TextPoint{1, 3};
    QTest::newRow("after a tab") << "a\tb" << TextPoint{0, 2};
    QTest::newRow("inside a long line") << LongLine(300000) << TextPoint{0, 123457};
    QTest::newRow("the end of a long line") << LongLine(300000) << TextPoint{0, 300000};
    // Taken at a multiple of the chunk length, where the column is the end of one chunk or close
    // to it and the next begins.
    QTest::newRow("a chunk's edge in a long line") << LongLine(300000) << TextPoint{0, 2 * LineXIndex::ChunkLength};
    QTest::newRow("inside a long right-to-left line") << HebrewLine(300000) << TextPoint{0, 123457};
    QTest::newRow("the start of a long right-to-left line") << HebrewLine(300000) << TextPoint{0, 0};
    QTest::newRow("the end of a long right-to-left line") << HebrewLine(300000) << TextPoint{0, 300000};
}

// Clicking where the view draws a point gives the point back: the x index
// of a long line and the layouts of its chunks agree.
void TextViewTest::pointsAndRectanglesAgree()
{
    QFETCH(QString, text);
    QFETCH(TextPoint, point);
    Field field(text);
    field.view.setCursorPosition(point);
    // Brings the point on show first; the rectangle read afterwards depends on the scrolling.
    field.view.ensureCursorVisible();
    const QRect caret = field.view.cursorRect();
    QVERIFY(field.view.viewport()->rect().contains(caret.center()));
    // Asks the view directly and then again with a real click, so a difference between the two
    // ways shows which one is off.
    QCOMPARE(field.view.pointAt(caret.center()), point);
    QTest::mouseClick(field.view.viewport(), Qt::LeftButton, {}, caret.center());
    QCOMPARE(field.view.cursorPosition(), point);
}

void TextViewTest::charactersInsideALineAreAllShown_data()
{
    QTest::addColumn<QString>("inside");
    QTest::newRow("line separator") << u"\u2028"_s;
    QTest::newRow("form feed") << u"\u000C"_s;
    QTest::newRow("two line separators") << u"\u2028\u2028"_s;
    QTest::newRow("vertical tab") << u"\u000B"_s;
    QTest::newRow("next line") << u"\u0085"_s;
}

// A character that the model keeps inside a line is drawn with the text
// after it, and the caret stands on both sides of it; the text keeps it.
void TextViewTest::charactersInsideALineAreAllShown()
{
    QFETCH(QString, inside);
    const QString text = "ab" + inside + "cd";
    Field field(text + "\nnext");
    const qsizetype end = text.size();
    // Each column stands further right than the one before, so the character inside the line has a
    // width of its own and none shares a place with its neighbour.
    for (qsizetype column = 1; column <= end; ++column) {
        const QRect before = field.view.cursorRect({0, column - 1});
        const QRect after = field.view.cursorRect({0, column});
        QVERIFY2(after.x() > before.x(), qPrintable(QString::number(column)));
        QCOMPARE(field.view.pointAt(after.center() + QPoint(1, 0)), (TextPoint{0, column}));
    }
    const QImage shown = field.view.grab().toImage();
    // Takes away the "cd" behind the character. The picture changes only if that text had been
    // drawn at all.
    field.model.replace({0, end - 2}, {0, end}, u"");
    QVERIFY(field.view.grab().toImage() != shown);
    field.model.replace({0, 0}, {0, 0}, u"cd");
    // End has to go past the character to the end of the line; stopping in front of it would put
    // the "x" in the wrong place.
    field.press({"Ctrl+Home", "End", "type:x"});
    QCOMPARE(field.model.line(0), "cdab" + inside + "x");
    // The line is now text.size() + 1 characters long, which is this column: the caret is drawn at
    // the very end, and further right than one column back.
    QCOMPARE(field.view.cursorRect().x(), field.view.cursorRect({0, 2 + text.size() - 1}).x());
    QVERIFY(field.view.cursorRect().x() > field.view.cursorRect({0, 2 + text.size() - 2}).x());
    field.press({"Shift+Home", "Ctrl+C"});
    // The clipboard gets the character itself and not the marker that is drawn for it.
    QCOMPARE(QGuiApplication::clipboard()->text(), "cdab" + inside + "x");
}

// A chunk of a long line does not end inside a cluster, so that a click
// there puts the caret at one of its edges as anywhere else; a run of marks
// too long to look across is cut where the chunk is long enough.
void TextViewTest::longLineKeepsClustersWhole()
{
    const QString family = u"👨‍👩‍👧"_s;
    // The family is eight units long and begins four before the usual end of a chunk, so a plain
    // cut would go through its middle.
    const qsizetype at = LineXIndex::ChunkLength - 4;
    Field field(LongLine(at) + family + LongLine(5000));
    field.view.setCursorPosition({0, at + family.size()});
    field.view.ensureCursorVisible();
    const int y = field.view.cursorRect().center().y();
    const int from = field.view.cursorRect({0, at}).x();
    const int to = field.view.cursorRect({0, at + family.size()}).x();
    QVERIFY(to > from);
    // Tries each pixel across the emoji; none may lead to a column inside it.
    for (int x = from; x <= to; ++x) {
        const qsizetype column = field.view.pointAt({x, y}).column;
        QVERIFY2(column == at || column == at + family.size(), qPrintable(QString::number(column)));
    }

    // Offset 3 comes right after the first joiner, inside the cluster.
    QVERIFY(!CanEndPiece(family, 3));
    const QString marks = "a" + QString(3 * LongCluster, QChar(0x301));
    // Here the letter that the marks belong to is still within reach, so the cut is refused.
    QVERIFY(!CanEndPiece(marks, LongCluster - 1));
    // From here on only marks are in view, LongCluster of them before the place asked about, and
    // the cut is allowed.
    QVERIFY(CanEndPiece(QStringView(marks).mid(LongCluster), LongCluster));
    Field flood(QString(4, QChar(u'a')) + QString(3 * LineXIndex::ChunkLength, QChar(0x301)));
    // The marks all belong to the last of the four letters. Left from the end passes them and that
    // letter to column 3, however many chunks they fill, and the typed letter moves the caret to
    // 4.
    flood.press({"End", "Left", "type:x"});
    QCOMPARE(flood.view.cursorPosition(), (TextPoint{0, 4}));
}

// Tab stops are the line's, not its chunks': after every tab the text
// goes on at a multiple of the stop distance from the line's start, as in a
// short line, where the line is shown and where it is not.
void TextViewTest::longLineKeepsItsTabColumns_data()
{
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

void TextViewTest::longLineKeepsItsTabColumns()
{
    QFETCH(bool, rightToLeft);
    QString line;
    // The pieces are 5 to 41 characters long, so the tabs come at uneven distances and chunks
    // begin at many different places between two stops.
    for (int i = 0; line.size() < 20000; ++i)
        line += (rightToLeft ? HebrewLine(5 + i % 37) : LongLine(5 + i % 37)) + u'\t';
    Field field(line + (rightToLeft ? u"\nש\tש"_s : u"\nx\ty"_s));
    // From the line's start: its left end, or its right end.
    const auto fromStart = [&](qsizetype l, qsizetype column) {
        // The difference of two rectangles does not depend on the scrolling, so it holds for
        // columns that are not on show as well.
        const int x = field.view.cursorRect({l, column}).x() - field.view.cursorRect({l, 0}).x();
        return rightToLeft ? -x : x;
    };
    const auto lineX = [&](qsizetype column) { return fromStart(0, column); };
    // The first piece is five letters long, and the column behind its tab gives the distance of
    // the stops. The short second line has to give the same one.
    const int stop = lineX(line.indexOf(u'\t') + 1);
    QCOMPARE(fromStart(1, 2), stop);
    // Jumps forward and back, so that chunks get measured after later ones that depend on where
    // they end.
    for (const qsizetype from : {qsizetype(5000), qsizetype(15000), qsizetype(9000), qsizetype(1000)}) {
        const qsizetype column = line.indexOf(u'\t', from) + 1;
        field.view.setCursorPosition({0, column});
        field.view.ensureCursorVisible();
        const int remainder = lineX(column) % stop;
        // Rectangles are in whole pixels, so a stop may come out one off to either side: a
        // remainder near 0 or near the full distance.
        QVERIFY2(remainder <= 1 || remainder >= stop - 1, qPrintable(QStringLiteral("%1: %2").arg(column).arg(remainder)));
    }
}

void TextViewTest::longLineIsDrawnInReadingOrder_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<int>("direction");
    QTest::newRow("a right-to-left line") << HebrewLine(20000) << qsizetype(0) << qsizetype(20000)
                                          << int(Qt::RightToLeft);
    const QString hebrew = HebrewLine(60);
    // The 60 characters begin 30 before the usual end of a chunk and reach as far beyond it.
    const qsizetype at = LineXIndex::ChunkLength - 30;
    // Where the run begins the caret stands at the text before it.
    QTest::newRow("Hebrew across a chunk's edge in a left-to-right line")
        << LongLine(at) + hebrew + LongLine(9000) << at + 1 << at + 59 << int(Qt::RightToLeft);
    QTest::newRow("Russian across a chunk's edge in a right-to-left line")
        << HebrewLine(at) + LongLine(60) + HebrewLine(9000) << at + 1 << at + 59 << int(Qt::LeftToRight);
}

// Going through the text from one column to the other, each character
// stands on the side its direction reads to, also where the line's chunks meet.
void TextViewTest::longLineIsDrawnInReadingOrder()
{
    QFETCH(QString, line);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, to);
    QFETCH(int, direction);
    Field field(line);
    int previous = 0;
    // Takes about 400 samples on a long stretch, every 50th column for 20000, and every column on
    // a short one.
    for (qsizetype column = from; column <= to; column += std::max<qsizetype>(1, (to - from) / 400)) {
        if ((column < line.size() && line[column] == u' ') || (column > 0 && line[column - 1] == u' '))
            continue; // a space between runs stands at either
        field.view.setCursorPosition({0, column});
        field.view.ensureCursorVisible();
        // Measured against the column it started from, because the view scrolls on the way and
        // plain positions could not be compared.
        const int x = field.view.cursorRect().x() - field.view.cursorRect({0, from}).x();
        // The first column has nothing before it to compare with.
        if (column > from)
            QVERIFY2(direction == Qt::RightToLeft ? x < previous : x > previous,
                     qPrintable(QStringLiteral("%1: %2 after %3").arg(column).arg(x).arg(previous)));
        previous = x;
    }
}

void TextViewTest::longLineScrollsAndTakesKeys()
{
    // Wider than a text layout could measure in one piece.
    const QString line = LongLine(3 << 20);
    Field field("|" + line + "\nshort");
    QScrollBar* h = field.view.horizontalScrollBar();
    QVERIFY(h->maximum() > 100000);
    field.press({"End"});
    // End has to scroll there at once, though the chunks between have not been on show.
    QVERIFY(h->value() > 100000);
    QVERIFY(field.view.viewport()->rect().contains(field.view.cursorRect().center()));
    field.view.setCursorPosition({0, 500000});
    field.view.ensureCursorVisible();
    // Puts the caret 100 pixels from the left edge, so that the text on both sides of it is in the
    // pictures.
    h->setValue(h->value() + field.view.cursorRect().x() - 100);
    // What is drawn follows each key: И and Й, as wide as each other, draw
    // apart, and a letter typed and taken back leaves the picture as it was.
    const QImage before = field.view.grab().toImage();
    field.press({"type:И"});
    const QImage withI = field.view.grab().toImage();
    field.press({"Backspace", "type:Й"});
    QVERIFY(field.view.grab().toImage() != withI);
    field.press({"Backspace"});
    QCOMPARE(field.view.grab().toImage(), before);
    // Removes the character at 499999, goes to the start of the word and types there; the lines
    // below make the same edit on a plain string.
    field.press({"Backspace", "Ctrl+Left", "type:!"});
    QString expected = line;
    expected.remove(499999, 1);
    const qsizetype word = PreviousWordStart(expected, 499999);
    expected.insert(word, u'!');
    QCOMPARE(field.model.line(0), expected);
    QCOMPARE(field.view.cursorPosition(), (TextPoint{0, word + 1}));
    QTest::keyClick(&field.view, Qt::Key_Down);
    QCOMPARE(field.view.cursorPosition().line, 1);
    // The second line is short, so the view has to come back to its left end.
    QVERIFY(h->value() < 100);
}

void TextViewTest::horizontalRangeCoversLinesNotYetShown()
{
    // The long line has index 300 and lies far below what is on show at first.
    QStringList lines(300, QStringLiteral("short"));
    lines << LongLine(5000);
    Field field("|" + lines.join('\n'));
    QScrollBar* h = field.view.horizontalScrollBar();
    QVERIFY(!field.view.visibleLines().contains(300));
    const int estimated = h->maximum();
    // Only an estimate is possible before the line is laid out, so half of the average width for
    // 5000 characters is enough.
    QVERIFY(estimated > 5000 * QFontMetricsF(field.view.font()).averageCharWidth() / 2);
    field.press({"Ctrl+End"});
    QVERIFY(h->value() > 0);
    QVERIFY(field.view.viewport()->rect().contains(field.view.cursorRect().center()));
}

void TextViewTest::signalsFollowEdits()
{
    Field field("ab|c");
    QSignalSpy changed(&field.view, &TextView::textChanged);
    QSignalSpy moved(&field.view, &TextView::cursorPositionChanged);
    QSignalSpy selection(&field.view, &TextView::selectionChanged);
    QSignalSpy copyAvailable(&field.view, &TextView::copyAvailable);
    field.press({"type:x"});
    // One key, one signal of each kind: an edit that moves the caret does not report either twice.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(moved.size(), 1);
    field.press({"Shift+Left"});
    QCOMPARE(selection.size(), 1);
    QCOMPARE(copyAvailable.size(), 1);
    QVERIFY(copyAvailable.last().at(0).toBool());
    field.press({"Right"});
    // Right drops the selection, and with it goes the chance to copy.
    QCOMPARE(copyAvailable.last().at(0).toBool(), false);
    // An edit made on the model itself, past the view, is reported by the view too.
    field.model.replace({0, 0}, {0, 0}, u"zz");
    QCOMPARE(changed.size(), 2);
}

void TextViewTest::caretFollowsEditsMadeElsewhere()
{
    Field field("a\nb^c\nd|e");
    // Two lines go in above both points, so caret and anchor move down by two and keep their
    // columns.
    field.model.replace({0, 0}, {0, 0}, u"new\nlines\n");
    QCOMPARE(field.marked(), "new\nlines\na\nb^c\nd|e");
    // Removes the stretch that holds both points. They fall together at its start, and no
    // selection is left.
    field.model.replace({3, 0}, {4, 2}, u"");
    QCOMPARE(field.marked(), "new\nlines\na\n|");
}

void TextViewTest::contextMenuFollowsThePolicy()
{
    Field field("abc");
    field.view.setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(&field.view, &QWidget::customContextMenuRequested);
    const QPoint at(10, 10);
    // Sent to the viewport, where a real one arrives, while the signal is expected from the view.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field.view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(field.view.viewport(), &event);
    QCOMPARE(requested.size(), 1);
}

void TextViewTest::inputMethodComposesAtTheCaret()
{
    Field field("ab|cd");
    // Text being composed is kept by the view and stays out of the model until it is committed.
    QInputMethodEvent compose(QStringLiteral("ж"), {});
    QApplication::sendEvent(&field.view, &compose);
    QCOMPARE(field.view.preeditText(), "ж");
    QCOMPARE(field.model.text(), "abcd");
    QCOMPARE(field.view.inputMethodQuery(Qt::ImSurroundingText).toString(), "abcd");
    // The caret's place is that in the model's text; the composed letter does not count.
    QCOMPARE(field.view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    QVERIFY(field.view.inputMethodQuery(Qt::ImEnabled).toBool());
    QVERIFY(field.view.testAttribute(Qt::WA_InputMethodEnabled));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("жё"));
    QApplication::sendEvent(&field.view, &commit);
    QCOMPARE(field.view.preeditText(), QString());
    QCOMPARE(field.marked(), "abжё|cd");
    // A commit may replace text before the caret, as a spelling correction does.
    QInputMethodEvent correct;
    // The start is relative to the caret: two characters back and two long, which is the "жё" just
    // committed.
    correct.setCommitString(QStringLiteral("ЖЁ"), -2, 2);
    QApplication::sendEvent(&field.view, &correct);
    QCOMPARE(field.marked(), "abЖЁ|cd");
}

void TextViewTest::paintsPlaceholderOnlyWhenEmpty()
{
    Field field;
    // The empty view without a placeholder, to tell it from the picture with one.
    const QImage blank = field.view.grab().toImage();
    field.view.setPlaceholderText(QStringLiteral("Скопируйте текст"));
    const QImage placeholder = field.view.grab().toImage();
    QVERIFY(placeholder != blank);
    // Emptying the field again brings back the very same picture, so the placeholder depends on
    // the text alone and not on whether the field was ever edited.
    field.press({"type:x", "Backspace"});
    QCOMPARE(field.view.grab().toImage(), placeholder);
    field.press({"type:x"});
    QVERIFY(field.view.grab().toImage() != placeholder);
}

void TextViewTest::accessibleTextReadsAndEditsTheModel()
{
    // Has a CRLF and a final break, so offsets that count units of the model's text would differ
    // from those expected here.
    Field field("ab\r\nc^d|e\n");
    field.view.setAccessibleName(QStringLiteral("Текст"));
    field.view.setToolTip(QStringLiteral("Что делать"));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&field.view);
    QVERIFY(read);
    QCOMPARE(read->role(), QAccessible::EditableText);
    QVERIFY(read->state().editable && read->state().multiLine);
    QCOMPARE(read->text(QAccessible::Name), "Текст");
    QCOMPARE(read->text(QAccessible::Description), "Что делать");
    QAccessibleTextInterface* text = read->textInterface();
    QVERIFY(text);
    // Every break is one character "\n", as the offsets count it.
    QCOMPARE(text->characterCount(), 7);
    QCOMPARE(text->text(0, 7), "ab\ncde\n");
    QCOMPARE(read->text(QAccessible::Value), "ab\ncde\n");
    // The first line takes offsets 0 to 2 with its break, so the caret at (1, 2) is 5 and the
    // anchor at (1, 1) is 4.
    QCOMPARE(text->cursorPosition(), 5);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(4, 5));
    QCOMPARE(text->textAtOffset(1, QAccessible::LineBoundary, &start, &end), "ab\n");
    // The line after the one at offset 1 runs from 3 to 7, its break included.
    QCOMPARE(text->textAfterOffset(1, QAccessible::LineBoundary, &start, &end), "cde\n");
    QCOMPARE(std::pair(start, end), std::pair(3, 7));
    QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), "cde");
    // The character before offset 3 is the break, given as "\n" although the model holds a CRLF.
    QCOMPARE(text->textBeforeOffset(3, QAccessible::CharBoundary, &start, &end), "\n");

    const QRect c = text->characterRect(4);
    // The rectangle of "d" leads back to its own offset, so both calls use the same coordinates.
    QCOMPARE(text->offsetAtPoint(c.center()), 4);

    text->setSelection(0, 0, 2);
    QCOMPARE(field.view.selectedText(), "ab");
    // As long as the text it replaces, so the offsets in the next two calls still hold.
    read->editableTextInterface()->replaceText(0, 2, QStringLiteral("XY"));
    // Offset 7 is the end of the text, behind the last break.
    read->editableTextInterface()->insertText(7, QStringLiteral("!"));
    // Takes the "c" at offset 3. The CRLF before it is still there in the model afterwards.
    read->editableTextInterface()->deleteText(3, 4);
    QCOMPARE(field.model.text(), "XY\r\nde\n!");
}

// Makes a QApplication, which the widgets need, and runs the slots. The class is declared in a
// .cpp file, so the output of moc has to be included below it.
QTEST_MAIN(TextViewTest)

#include "TextViewTest.moc"
