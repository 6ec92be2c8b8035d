// SPDX-License-Identifier: MIT
// The About box: the program's picture, name, version, authorship notice,
// web address and a short description. The program creates one instance,
// hidden, and shows it modally on each "?" command; closing it (OK, Enter,
// or the close box) only hides it, so text typed into Memo1 and the place
// the user moved it to are kept for the next showing.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;
class QTextEdit;

namespace Glyphmill {

// Top-left corner that centres a window of the given outer size on a screen:
// half the spare width and height, never left of or above the screen.
QPoint ScreenCentredPos(const QRect& screen, const QSize& window);

} // namespace Glyphmill

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The controls, each with its own name as objectName. Panel1 holds all
    // of them but OKButton.
    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Authorship;
    QLabel* Label1;
    QLabel* Label2;
    QTextEdit* Memo1;
    QPushButton* OKButton;

protected:
    // Centres the dialog on its screen the first time it is shown.
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};
