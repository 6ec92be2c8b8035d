// SPDX-License-Identifier: MIT
#include "ui/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/Texts.h"

namespace Glyphmill {

// The boxes have no parent so that they centre on the screen rather than
// on the main window; exec() makes them application-modal.

void ShowInformation(const QString& text)
{
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(Texts::InformationCaption), text,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("InformationBox"));
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(Texts::OkButton));
    box.exec();
}

BoxAnswer AskConfirmation(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(Texts::ConfirmCaption), text,
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(Texts::OkButton));
    box.button(QMessageBox::Cancel)->setText(QString::fromUtf8(Texts::CancelButton));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

} // namespace Glyphmill
