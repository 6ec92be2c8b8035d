// SPDX-License-Identifier: MIT
// A plain-text field over a TextModel: it paints only the lines in sight,
// and of a very long line only the chunks in sight, as its LineLayouts lays
// them out, so that a text of any size scrolls and takes a key as fast as a
// short one. It edits the model it shows (which it does not own) with the
// keys, the mouse and input methods that a text field without line
// wrapping takes.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

#include "text/TextModel.h"
#include "ui/field/KeyTable.h"
#include "ui/field/LineLayouts.h"
#include "ui/field/LineMarkers.h"
#include "ui/field/LineXIndex.h"
#include "ui/field/LinesInSight.h"
#include "ui/field/WordRules.h"

class QDrag;
class QMimeData;

namespace Glyphmill {

class TextView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString placeholderText READ placeholderText WRITE setPlaceholderText)
    Q_PROPERTY(bool tabChangesFocus READ tabChangesFocus WRITE setTabChangesFocus)

public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // The model shown and edited; nullptr shows nothing.
    void setModel(TextModel* model);
    TextModel* model() const { return model_; }

    // The caret, and the anchor, the other end of the selection.
    TextPoint cursorPosition() const { return cursor_; }
    TextPoint anchorPosition() const { return anchor_; }
    // Moves the caret to p (clamped), keeping the anchor or bringing it along.
    void setCursorPosition(TextPoint p, bool keepAnchor = false);
    bool hasSelection() const { return cursor_ != anchor_; }
    TextPoint selectionStart() const { return std::min(cursor_, anchor_); }
    TextPoint selectionEnd() const { return std::max(cursor_, anchor_); }
    // The selected text with the line breaks it spans.
    QString selectedText() const;
    // Replaces the selection with text, as one undo step or as typing.
    void insertPlainText(QStringView text, EditKind kind = EditKind::Step);
    // Scrolls the least that shows the caret, or a point.
    void ensureCursorVisible();
    void ensureVisible(TextPoint p);

    QString placeholderText() const { return placeholder_; }
    void setPlaceholderText(const QString& text);
    // Whether Tab and Shift+Tab move the focus rather than type a tab.
    bool tabChangesFocus() const { return tabChangesFocus_; }
    void setTabChangesFocus(bool changes) { tabChangesFocus_ = changes; }
    // The text an input method is composing at the caret.
    QString preeditText() const { return preedit_; }

    // The lines the viewport shows now.
    LineRange visibleLines() const;
    // Where a point of the text is drawn, in viewport coordinates.
    QRect cursorRect(TextPoint p) const;
    QRect cursorRect() const { return cursorRect(cursor_); }
    // The point of the text nearest a point of the viewport.
    TextPoint pointAt(QPoint viewportPos) const;
    // The offset of a point as an accessibility client counts it: every
    // line break is one character.
    TextPoint pointAtOffset(qsizetype offset) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

signals:
    void cursorPositionChanged();
    void selectionChanged();
    void copyAvailable(bool available);
    // After every change of the model's text, by this view or anyone else.
    void textChanged();
    void undoAvailable(bool available);
    void redoAvailable(bool available);

protected:
    // What cut and copy put on the clipboard, and what a paste takes: plain
    // text with the line breaks the selection spans. A subclass may keep
    // more than that, or take other forms.
    virtual QMimeData* createMimeDataFromSelection() const;
    virtual bool canInsertFromMimeData(const QMimeData* source) const;
    virtual void insertFromMimeData(const QMimeData* source);
    // Types text at the caret in place of the selection, going on with the
    // typing step where the user goes on typing.
    void typeText(QStringView text);

    // Runs the drag of the selection away from the view, as the platform
    // runs a drag, and returns what became of it.
    virtual Qt::DropAction runDrag(QDrag& drag, Qt::DropActions actions);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The layouts read the model, the font, the caret and the input
    // method's text as the view holds them.
    friend class LineLayouts;

    static constexpr int Margin = 4;

    void onLinesChanged(qsizetype first, qsizetype removed, qsizetype added);
    void resetLayout();
    void forgetLayouts();
    void updateScrollBars();
    QString slice(qsizetype line, qsizetype from, qsizetype to) const;

    // Caret moves and edits.
    void perform(EditAction action);
    TextPoint moved(EditAction move);
    TextPoint nextChar(TextPoint p) const;
    TextPoint stepBack(TextPoint p, qsizetype (*step)(QStringView, qsizetype), qsizetype firstSpan = 64) const;
    TextPoint nextWord(TextPoint p) const;
    TextPoint previousWord(TextPoint p) const;
    std::pair<qsizetype, qsizetype> wordAround(TextPoint p) const;
    TextPoint lineMove(qsizetype lines);
    void setSelection(TextPoint anchor, TextPoint cursor);
    void replace(TextPoint from, TextPoint to, QStringView text, EditKind kind);
    void afterHistoryStep(TextPoint end);
    void removeSelectionOr(TextPoint from, TextPoint to, EditKind kind);
    enum class TypingRun { Inserting, Removing, Break };
    void continueTyping(TypingRun run);
    void restartBlink();
    void updatePrimarySelection();
    void insertFromClipboardSelection();
    void dragTo(QPoint viewportPos);
    void startDrag();
    void moveText(TextPoint from, TextPoint to, TextPoint at);
    TextPoint pastLine(qsizetype line) const;

    // Accessibility: what clients are told after a change of this view.
    void tellCursorMoved() const;
    void tellSelectionChanged() const;

    QPointer<TextModel> model_;
    TextPoint cursor_;
    TextPoint anchor_;
    // Where Up and Down aim, from the left of the text; < 0 when unset.
    qreal goalX_ = -1;
    QString preedit_;
    int preeditCursor_ = 0;
    QList<QTextLayout::FormatRange> preeditFormats_;
    QString placeholder_;
    bool tabChangesFocus_ = false;

    QBasicTimer blinkTimer_;
    bool caretShown_ = true;
    QBasicTimer scrollTimer_; // scrolls while a drag is past the viewport's edge
    QPoint dragPos_;
    bool dragging_ = false;
    std::optional<std::pair<TextPoint, TextPoint>> clickedWord_; // while a double click drags
    std::optional<qsizetype> clickedLine_;                         // while a triple click drags
    std::optional<QPoint> pressedOnSelection_; // a press that may drag the selection away
    // The selection while it is dragged, and whether it was dropped here.
    struct DraggedText {
        TextPoint from;
        TextPoint to;
        bool droppedHere;
    };
    std::optional<DraggedText> dragged_;
    std::optional<TextPoint> dropCaret_; // where a drag over the view would drop
    QBasicTimer tripleClickTimer_;
    QPoint tripleClickPos_;

    int lineHeight_ = 1;
    qsizetype lineCount_ = 0;
    LineLayouts layouts_{*this};
    // An edit this view is making within one line, so that the long line's
    // index follows it rather than being measured anew.
    std::optional<LineLayouts::LineEdit> lineEdit_;
    int editing_ = 0; // edits of the text under way, which move the caret themselves
    TypingRun typing_ = TypingRun::Inserting; // the kind of the last typing edit
};

} // namespace Glyphmill
