// SPDX-License-Identifier: MIT
// The main window: the mode selector, the text field with its context menu,
// the help button and the menu bar, and the commands behind them.
#pragma once

#include <QMainWindow>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "conversions/LineList.h"
#include "repair/Repair.h"
#include "ui/AutoRepair.h"

class QAction;
class QCloseEvent;
class QFrame;
class QMenu;
class QMenuBar;
class QSessionManager;
class QTimer;
class QToolButton;
class TAboutBox;

namespace Glyphmill {
class BlockedCloseWatch;
class MemoField;
class RadioGroup;
class StatusLabel;
} // namespace Glyphmill

class TForm1 final : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The About box that "?" shows; created at start-up after this window.
    void setAboutBox(TAboutBox* aboutBox) { aboutBox_ = aboutBox; }

    // The index of the selected mode; 0 or less stands for mode 0.
    int RecodeMode() const;

    // The field holds taken or edited text not yet returned to the clipboard.
    bool unclaimed() const { return Unclaimed; }

    Glyphmill::RadioGroup* RG1 = nullptr;
    QFrame* Panel1 = nullptr;
    Glyphmill::MemoField* Memo1 = nullptr;
    QFrame* Panel2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    Glyphmill::StatusLabel* StatusText = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;

    // The menu bar: "Работа" and its commands, and "?".
    QMenu* Clipboard1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Clipboard6 = nullptr;
    QAction* N1 = nullptr;
    QAction* Clipboard2 = nullptr;
    QAction* KOI8RWINDOWS1 = nullptr;
    QAction* Clipboard3 = nullptr;
    QAction* N3 = nullptr;
    QAction* Clipboard5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N20 = nullptr;
    // The automatic repair: F6, and its variants, Shift+F6.
    QAction* N18 = nullptr;
    QAction* N19 = nullptr;

    // The field's context menu.
    QAction* N13 = nullptr;
    QAction* N14 = nullptr;
    QMenu* N15 = nullptr;
    QAction* N16 = nullptr;
    QAction* N17 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    // The form's event handlers, wired to its actions, keys and controls.
    void Memo1Change();
    void RG1Click();
    void KOI8RWINDOWS1Click();
    void N2Click();
    void Clipboard6Click();
    void Clipboard2Click();
    void Clipboard3Click();
    void Clipboard5Click();
    void N6Click();
    void N7Click();
    void N16Click();
    void N17Click();
    void SpeedButton1Click();
    void N18Click();
    void N19Click();

private:
    void FormCreate();
    void FormCloseQuery(bool& CanClose);
    // Recodes every line of the field in place with the selected mode.
    void RecodeLines();
    // Takes the clipboard's text into the field and recodes it; with
    // returnToClipboard, puts the result back on the clipboard.
    void TakeAndRecode(bool returnToClipboard);

    void createWidgets();
    void createActions();
    void createMenus();

    // The clipboard's text; nothing, after the message box, when it offers
    // none or its read failed.
    std::optional<std::string> clipboardText();
    // Puts taken text into the field; a pass, when given, runs over its lines
    // on the way in and does with byte places what places says.
    void putTaken(std::string_view text, const std::function<void(Str::TStrings&)>& pass,
                  Str::BytePlaces places = Str::BytePlaces::Moved);
    // Puts a repair of the taken text into the field, and on the clipboard
    // unless the repair left the text as it was.
    void putRepaired(std::string taken, Glyphmill::AutoRepair::Repaired repaired);
    QString fieldBeginning() const;
    // Says on the bar what a fixed mode made of a text that the engine
    // judged garbled or not before it.
    void showModeStatus(Glyphmill::AutoRepair::ModeCommand command, bool lookedGarbled);
    void showStatus(const QString& status, bool untilEdit = false);
    bool takeFromClipboard();
    void clearField();
    void returnToClipboard();
    void cryptLines(bool decrypt);
    void commitDataRequest(QSessionManager& manager);
    // A close request that cannot be answered now (a box is open, or a read
    // is under way) is answered as soon as it can be.
    void closeLater();
    void answerPendingClose();
    // What a take's bytes that were not UTF-8 make of a command that would
    // put its result back: the status to show, empty where all were UTF-8.
    QString replacedStatus(bool wouldReturn) const;

    TAboutBox* aboutBox_ = nullptr;
    // Set by every command that takes or edits the field's text, cleared by
    // those that return it or empty the field; closing asks while it is set.
    bool Unclaimed = false;
    // The bar's status goes when the field's text next changes.
    bool statusUntilEdit_ = false;
    // Bytes of the last take that were not UTF-8 and came as U+FFFD.
    std::size_t takenReplaced_ = 0;
    // The close question is open: a close request now is its own.
    bool askingToClose_ = false;
    QTimer* pendingClose_ = nullptr;
    std::unique_ptr<Glyphmill::BlockedCloseWatch> blockedClose_;
};
