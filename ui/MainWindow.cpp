// SPDX-License-Identifier: MIT
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>
#include <QTimer>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <tuple>

#include "conversions/Cipher.h"
#include "ui/About.h"
#include "ui/AutoRepair.h"
#include "ui/AppTitle.h"
#include "ui/BlockedCloseWatch.h"
#include "ui/BusyCursor.h"
#include "ui/Clipboard.h"
#include "ui/MemoField.h"
#include "ui/MessageBoxes.h"
#include "ui/Pictures.h"
#include "ui/RadioGroup.h"
#include "modes/RecodeModes.h"
#include "ui/StatusLabel.h"
#include "boundary/TextBoundary.h"
#include "ui/Texts.h"
#include "ui/VariantsDialog.h"

using namespace Glyphmill;

namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The main window's client area at 96 dpi, and its place on the screen.
constexpr int ClientWidth = 660;
constexpr int ClientHeight = 432;
// The window opens at this fixed place at every start, since the constructor moves it there after
// sizing it.
constexpr QPoint ScreenPosition{278, 118};
constexpr int ModeGroupHeight = 57;
constexpr int BottomBarHeight = 26;
// The button is placed by hand, outside the bar's layout, so its numbers must fit the bar and the
// status text. It is 22 high from y 2, ending at 24 within the 26 of the bar; it is 23 wide from x
// 8, ending at 31, which leaves 7 pixels before the text at StatusLeft.
constexpr QRect HelpButtonGeometry{8, 2, 23, 22};
constexpr int StatusLeft = 38;
// How many repairs "Варианты…" offers.
constexpr std::size_t VariantCount = 5;

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Utf8(Texts::MainCaption));
    createWidgets();
    createActions();
    createMenus();

    resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
    move(ScreenPosition);
    AppTitle::Attach(this);

    connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::commitDataRequest);
    blockedClose_ = std::make_unique<BlockedCloseWatch>(*this, [this] { closeLater(); });
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::createWidgets()
{
    QStringList items;
    for (const RecodeModeInfo& mode : RecodeModes)
        items << Utf8(mode.item);
    RG1 = new RadioGroup(Utf8(Texts::ModeGroupCaption), items, 3, 0);
    RG1->setObjectName(QStringLiteral("RG1"));
    for (const RecodeModeInfo& mode : RecodeModes)
        RG1->item(mode.index)->setAccessibleName(Utf8(mode.spoken));
    RG1->setFixedHeight(std::max(ModeGroupHeight, RG1->sizeHint().height()));
    connect(RG1, &RadioGroup::clicked, this, &TForm1::RG1Click);

    Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    Memo1 = new MemoField(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    Memo1->setPlaceholderText(Utf8(Texts::FieldPlaceholder));
    Memo1->setAccessibleName(Utf8(Texts::FieldName));
    Memo1->setAccessibleDescription(Utf8(Texts::FieldDescription));
    connect(Memo1, &MemoField::changed, this, &TForm1::Memo1Change);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu2->popup(Memo1->viewport()->mapToGlobal(pos));
    });

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    Panel2->setFixedHeight(BottomBarHeight);

    SpeedButton1 = new QToolButton(Panel2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(HelpButtonGeometry);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setAccessibleName(Utf8(Texts::HelpButtonName));
    SpeedButton1->setToolTip(Utf8(Texts::HelpButtonTip));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setIcon(Pictures::HelpGlyph());
    SpeedButton1->setIconSize(QSize(16, 16));
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);

    // What the last command did, beside the help button; the next one clears it.
    StatusText = new StatusLabel(Panel2);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    auto* statusLayout = new QHBoxLayout(Panel2);
    statusLayout->setContentsMargins(StatusLeft, 0, 4, 0);
    statusLayout->addWidget(StatusText, 1);

    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(Memo1, 1);
    panelLayout->addWidget(Panel2);

    auto* client = new QWidget;
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    clientLayout->addWidget(RG1);
    clientLayout->addWidget(Panel1, 1);
    setCentralWidget(client);

    // The field comes first in the tab order, the selector second.
    setTabOrder(Memo1, RG1->item(RG1->itemIndex()));
    Memo1->setFocus();
}

void TForm1::createActions()
{
    const auto action = [this](const char* name, const char* caption, QKeySequence key,
                               void (TForm1::*handler)()) {
        auto* a = new QAction(Utf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        // The keys act wherever the focus is within the window.
        a->setShortcutContext(Qt::WindowShortcut);
        // Slots run in the order they were connected, so the old status is cleared before the
        // handler runs. Connected the other way round, this would wipe the status that the handler
        // has just shown.
        connect(a, &QAction::triggered, this, [this] { showStatus(QString()); });
        connect(a, &QAction::triggered, this, handler);
        // A window shortcut works only for an action that has been added to a widget of that
        // window; being a child object of the window is not enough.
        addAction(a);
        return a;
    };

    N2 = action("N2", Texts::TakeRecodeReturn, Qt::Key_F5, &TForm1::N2Click);
    Clipboard6 = action("Clipboard6", Texts::TakeAndRecode, Qt::Key_F8, &TForm1::Clipboard6Click);
    Clipboard2 = action("Clipboard2", Texts::Take, {}, &TForm1::Clipboard2Click);
    KOI8RWINDOWS1 = action("KOI8RWINDOWS1", Texts::Recode, Qt::Key_F4, &TForm1::KOI8RWINDOWS1Click);
    Clipboard3 = action("Clipboard3", Texts::Return, Qt::Key_F7, &TForm1::Clipboard3Click);
    Clipboard5 = action("Clipboard5", Texts::ClearClipboardAndField, {}, &TForm1::Clipboard5Click);
    N6 = action("N6", Texts::ClearField, {}, &TForm1::N6Click);
    N7 = action("N7", Texts::About, {}, &TForm1::N7Click);
    N18 = action("N18", Texts::AutoRepair, Qt::Key_F6, &TForm1::N18Click);
    N19 = action("N19", Texts::Variants, Qt::SHIFT | Qt::Key_F6, &TForm1::N19Click);

    // Undo and redo of the field, like the function keys, wherever the focus
    // is in the window (the field handles them itself while it has the focus).
    for (const auto& [name, keys, edit] :
         {std::tuple{"undoField", QKeySequence::Undo, &MemoField::undo},
          std::tuple{"redoField", QKeySequence::Redo, &MemoField::redo}}) {
        // These two bypass the helper above: they call the field directly and leave the status
        // text as it is.
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, Memo1, edit);
        addAction(a);
    }

    // This shares its handler with KOI8RWINDOWS1 but has no key. A second action with F4 in the
    // same window would make the shortcut ambiguous, and Qt would then trigger neither.
    N13 = action("N13", Texts::PopupRecode, {}, &TForm1::KOI8RWINDOWS1Click);
    N16 = action("N16", Texts::Encrypt, {}, &TForm1::N16Click);
    N17 = action("N17", Texts::Decrypt, {}, &TForm1::N17Click);
}

void TForm1::createMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    Clipboard1 = MainMenu1->addMenu(Utf8(Texts::WorkMenu));
    Clipboard1->setObjectName(QStringLiteral("Clipboard1"));
    Clipboard1->addAction(N2);
    Clipboard1->addAction(Clipboard6);
    N1 = Clipboard1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Clipboard1->addAction(Clipboard2);
    Clipboard1->addAction(KOI8RWINDOWS1);
    Clipboard1->addAction(Clipboard3);
    N3 = Clipboard1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    Clipboard1->addAction(Clipboard5);
    Clipboard1->addAction(N6);
    N20 = Clipboard1->addSeparator();
    N20->setObjectName(QStringLiteral("N20"));
    Clipboard1->addAction(N18);
    Clipboard1->addAction(N19);
    // The action sits on the bar itself, without a submenu, so one click on it runs N7Click.
    MainMenu1->addAction(N7);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addAction(N13);
    N14 = PopupMenu2->addSeparator();
    N14->setObjectName(QStringLiteral("N14"));
    N15 = PopupMenu2->addMenu(Utf8(Texts::CipherMenu));
    N15->setObjectName(QStringLiteral("N15"));
    N15->addAction(N16);
    N15->addAction(N17);
}

int TForm1::RecodeMode() const
{
    return RG1->itemIndex();
}

void TForm1::FormCreate()
{
    Unclaimed = false;
}

void TForm1::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
    if (Memo1->lineCount() > 0 && Unclaimed) {
        askingToClose_ = true;
        CanClose = AskConfirmation(Utf8(Texts::UnclaimedAtClose)) != BoxAnswer::Cancel;
        askingToClose_ = false;
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // A second request while the close question is open asks no second
    // question: the open one answers both.
    if (askingToClose_)
        return;
    // A read under way is given up on first; a box open keeps its answer
    // first. The request is answered after either.
    if (Clipboard::CancelTake() || QApplication::activeModalWidget() != nullptr) {
        closeLater();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        event->accept();
}

void TForm1::closeLater()
{
    if (pendingClose_ == nullptr) {
        pendingClose_ = new QTimer(this);
        pendingClose_->setInterval(50);
        connect(pendingClose_, &QTimer::timeout, this, &TForm1::answerPendingClose);
    }
    pendingClose_->start();
}

void TForm1::answerPendingClose()
{
    if (Clipboard::TakeFrame::current() != nullptr || QApplication::activeModalWidget() != nullptr)
        return;
    pendingClose_->stop();
    close();
}

void TForm1::commitDataRequest(QSessionManager& manager)
{
    // Log-off and shut-down ask the same question as closing the window;
    // without leave to interact, the text cannot be asked about.
    if (!manager.allowsInteraction())
        return;
    bool canClose = true;
    FormCloseQuery(canClose);
    // Interaction is handed back as soon as the question is answered, so that other programs in
    // the session can ask theirs; only then is the log-off cancelled if the user chose to stay.
    manager.release();
    if (!canClose)
        manager.cancel();
}

void TForm1::Memo1Change()
{
    Unclaimed = true;
    if (statusUntilEdit_)
        showStatus(QString());
}

// Choosing a mode changes only the two titles. The text is not touched until a recode command
// reads the mode.
void TForm1::RG1Click()
{
    const RecodeModeInfo& mode = ModeForIndex(RecodeMode());
    setWindowTitle(Utf8(mode.caption));
    AppTitle::Set(Utf8(mode.title));
}

void TForm1::RecodeLines()
{
    const BusyCursor busy(Memo1->length());
    const bool lookedGarbled = AutoRepair::LooksGarbled(fieldBeginning());
    {
        const MemoField::EditBlock oneUndoStep(*Memo1);
        Memo1->runPass([this](Str::TStrings& lines) { Glyphmill::RecodeLines(lines, [this] { return RecodeMode(); }); },
                       ModeForIndex(RecodeMode()).places);
    }
    showModeStatus(AutoRepair::ModeCommand::RecodeField, lookedGarbled);
}

// Only the start of the text is judged, so the cost stays bounded on a huge field. A text shorter
// than JudgedCharacters is taken whole.
QString TForm1::fieldBeginning() const
{
    return Memo1->textBetween(0, std::min<qsizetype>(AutoRepair::JudgedCharacters, Memo1->length()));
}

// The fixed modes do what they are told; beside them the engine judges
// what they made.
void TForm1::showModeStatus(AutoRepair::ModeCommand command, bool lookedGarbled)
{
    const AutoRepair::ModeStatus status =
        AutoRepair::AfterMode(command, lookedGarbled, AutoRepair::LooksGarbled(fieldBeginning()));
    if (!status.text.isEmpty())
        showStatus(status.text, status.untilEdit);
}

void TForm1::showStatus(const QString& status, bool untilEdit)
{
    StatusText->setStatus(status);
    statusUntilEdit_ = untilEdit;
}

void TForm1::KOI8RWINDOWS1Click()
{
    RecodeLines();
}

std::optional<std::string> TForm1::clipboardText()
{
    Clipboard::Taken taken = Clipboard::Take();
    takenReplaced_ = 0;
    // Given up on by the user: nothing to tell but that.
    if (taken.failure == Selection::ReadFailure::Cancelled) {
        showStatus(Utf8(Texts::StatusReadCancelled));
        return std::nullopt;
    }
    if (taken.status == Selection::ReadStatus::NoText) {
        ShowInformation(Utf8(Texts::NotText));
        return std::nullopt;
    }
    // Text offered and not delivered whole is no empty text: the field, its
    // history and the clipboard stay as they were.
    if (taken.status == Selection::ReadStatus::Failed) {
        const QString why = Clipboard::FailureText(taken);
        ShowInformation(Utf8(Texts::ReadFailed) + (why.isEmpty() ? QString() : u'\n' + why));
        return std::nullopt;
    }
    takenReplaced_ = taken.replaced;
    return std::move(taken.utf8);
}

// A text with bytes that were not UTF-8 is not the owner's own once it is
// read: put back unasked, it would take the original bytes from the owner.
QString TForm1::replacedStatus(bool wouldReturn) const
{
    if (takenReplaced_ == 0)
        return QString();
    return Utf8(wouldReturn ? Texts::StatusReplacedKept : Texts::StatusReplaced).arg(takenReplaced_);
}

// Puts a taken text into the field in place of what it held. A pass, when
// given, then runs over its lines: one command whose two undo steps give
// back first the text as it was taken, then the field before the take.
void TForm1::putTaken(std::string_view text, const std::function<void(Str::TStrings&)>& pass, Str::BytePlaces places)
{
    // This size is in bytes, where other commands pass characters, so the cursor can show sooner:
    // 600,000 Cyrillic letters are 1,200,000 bytes, above the threshold of 1,048,576, though the
    // letters alone would be below it.
    const BusyCursor busy(qsizetype(text.size()));
    Memo1->takeText(text, pass, places);
    // Set by hand because takeText makes no edit, and so reports no change, when an empty text
    // goes into an empty field.
    Unclaimed = true;
}

bool TForm1::takeFromClipboard()
{
    const std::optional<std::string> text = clipboardText();
    if (!text)
        return false;
    putTaken(*text, nullptr);
    if (const QString replaced = replacedStatus(false); !replaced.isEmpty())
        showStatus(replaced, true);
    return true;
}

void TForm1::returnToClipboard()
{
    const BusyCursor busy(Memo1->length());
    Memo1->selectAll();
    // An empty field gives empty bytes, for which SetUtf8 clears the clipboard. Clipboard5Click
    // relies on this.
    Clipboard::SetUtf8(Memo1->utf8());
    Unclaimed = false;
}

void TForm1::TakeAndRecode(bool returnToClipboard)
{
    // The take puts the clipboard's text into the field as it came, one undo
    // step, and the recode pass then replaces its lines in place, a second.
    const auto recode = [this](Str::TStrings& lines) {
        Glyphmill::RecodeLines(lines, [this] { return RecodeMode(); });
    };
    const std::optional<std::string> text = clipboardText();
    if (!text)
        return;
    const bool lookedGarbled = AutoRepair::LooksGarbled(std::string_view(*text));
    putTaken(*text, recode, ModeForIndex(RecodeMode()).places);
    if (const QString replaced = replacedStatus(returnToClipboard); !replaced.isEmpty()) {
        showStatus(replaced, true);
        return;
    }
    if (returnToClipboard)
        this->returnToClipboard();
    showModeStatus(returnToClipboard ? AutoRepair::ModeCommand::TakeRecodeReturn
                                     : AutoRepair::ModeCommand::TakeAndRecode,
                   lookedGarbled);
}

// A text left as it was stays on the clipboard as the other program put
// it there, and the take stays unclaimed, as every take does until the
// field's text is put back.
void TForm1::putRepaired(std::string taken, AutoRepair::Repaired repaired)
{
    const bool changed = !repaired.chain.empty();
    {
        const BusyCursor busy(qsizetype(taken.size()));
        // The field takes both texts and lets them go: the clipboard's copy
        // of the result is made from the field.
        if (changed)
            Memo1->takeText(std::move(taken), std::move(repaired.text));
        else
            Memo1->takeText(taken);
        Unclaimed = true;
    }
    if (const QString replaced = replacedStatus(changed); !replaced.isEmpty()) {
        showStatus(replaced, true);
        return;
    }
    if (changed)
        returnToClipboard();
    showStatus(AutoRepair::Status(repaired));
}

void TForm1::N18Click()
{
    std::optional<std::string> text = clipboardText();
    if (!text)
        return;
    AutoRepair::Repaired repaired;
    {
        const BusyCursor busy(qsizetype(text->size()));
        repaired = AutoRepair::RepairText(*text);
    }
    putRepaired(std::move(*text), std::move(repaired));
}

void TForm1::N19Click()
{
    std::optional<std::string> text = clipboardText();
    if (!text)
        return;
    std::vector<AutoRepair::Variant> variants;
    {
        const BusyCursor busy(qsizetype(text->size()));
        variants = AutoRepair::Variants(*text, VariantCount);
    }
    VariantsDialog dialog(variants, this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen() < 0)
        return;
    AutoRepair::Repaired chosen;
    {
        const BusyCursor busy(qsizetype(text->size()));
        chosen = AutoRepair::Chosen(*text, variants[std::size_t(dialog.chosen())]);
    }
    variants.clear();
    const bool leftAsIs = chosen.chain.empty();
    putRepaired(std::move(*text), std::move(chosen));
    if (leftAsIs)
        showStatus(Utf8(Texts::StatusKeptAsChosen));
}

void TForm1::N2Click()
{
    TakeAndRecode(true);
}

void TForm1::Clipboard6Click()
{
    TakeAndRecode(false);
}

void TForm1::Clipboard2Click()
{
    takeFromClipboard();
}

void TForm1::Clipboard3Click()
{
    returnToClipboard();
}

void TForm1::clearField()
{
    // The edit ends, and reports its change, before the caller settles
    // Unclaimed.
    {
        const MemoField::EditBlock oneUndoStep(*Memo1);
        Memo1->lines().clear();
    }
}

void TForm1::Clipboard5Click()
{
    const BusyCursor busy(Memo1->length());
    // The field must be emptied first: returnToClipboard then passes the empty text on, which
    // empties the clipboard, and clears the flag that the edit set.
    clearField();
    returnToClipboard();
}

void TForm1::N6Click()
{
    const BusyCursor busy(Memo1->length());
    clearField();
    // Clearing the field reports a change that sets the flag, so it is reset afterwards. The
    // clipboard keeps its content.
    Unclaimed = false;
}

void TForm1::N7Click()
{
    // The pointer is null until setAboutBox is called; until then the command does nothing.
    if (aboutBox_ != nullptr)
        aboutBox_->exec();
}

// Sets no flag itself: the change that the pass reports marks the text as unclaimed through
// Memo1Change. Unlike RecodeLines, it does not check whether the result looks garbled.
void TForm1::cryptLines(bool decrypt)
{
    const BusyCursor busy(Memo1->length());
    {
        const MemoField::EditBlock oneUndoStep(*Memo1);
        Memo1->runPass([decrypt](Str::TStrings& lines) { Str::CryptLines(decrypt, true, lines); },
                       Str::BytePlaces::Kept);
    }
}

void TForm1::N16Click()
{
    cryptLines(false);
}

void TForm1::N17Click()
{
    cryptLines(true);
}

void TForm1::SpeedButton1Click()
{
    // The button is not one of the actions, whose helper clears the status, so it has to do that
    // itself.
    showStatus(QString());
    const BusyCursor busy(Memo1->length());
    {
        // Clearing and all the appended lines form one step, so a single undo brings back the
        // user's text in place of the help. Unclaimed stays set afterwards, so closing the window
        // with the help showing asks the question.
        const MemoField::EditBlock oneUndoStep(*Memo1);
        Str::TStrings& lines = Memo1->lines();
        lines.clear();
        for (const char* line : Texts::HelpLines)
            lines.append(EncodeCp1251(Utf8(line), nullptr));
    }
}
