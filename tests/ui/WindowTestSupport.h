// SPDX-License-Identifier: MIT
// Helpers for the window tests: the clipboard's states, and an answerer for
// the modal message boxes that the commands show.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>

#include "conversions/CodePages.h"
#include "boundary/TextBoundary.h"

namespace TestSupport {

enum class ClipKind { Text, Picture, Nothing };

inline void SetClipboard(ClipKind kind, const QString& text = {})
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (kind) {
    case ClipKind::Text: {
        auto* data = new QMimeData;
        data->setText(text); // an empty text is still a text on offer
        clipboard->setMimeData(data);
        break;
    }
    case ClipKind::Picture: {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        clipboard->setImage(picture);
        break;
    }
    case ClipKind::Nothing:
        clipboard->clear();
        break;
    }
}

// The clipboard's text, or "<no text>" when it offers none.
inline QString ClipboardText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText())
        return QStringLiteral("<no text>");
    return data->text();
}

// Applies a byte pass to a text as the conversions see it.
inline QString Through(void (*pass)(std::string&), const QString& text)
{
    Glyphmill::ForeignChars foreign;
    std::string bytes = Glyphmill::EncodeCp1251(text, &foreign);
    pass(bytes);
    return Glyphmill::DecodeCp1251(bytes, &foreign);
}

// Waits for the next application-modal message box, notes what it shows and
// closes it with the button captioned `answer`, or with the key named
// "Esc" or "Enter".
class BoxAnswerer {
public:
    explicit BoxAnswerer(QString answer)
        : answer_(std::move(answer))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    bool shown = false;
    QString caption;
    QString text;
    QStringList buttons;
    QString defaultButton;

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        timer_.stop();
        shown = true;
        caption = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        if (box->defaultButton() != nullptr)
            defaultButton = box->defaultButton()->text();
        if (answer_ == QLatin1String("Esc")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        if (answer_ == QLatin1String("Enter")) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == answer_)
                b->click();
    }

    QString answer_;
    QTimer timer_;
};

} // namespace TestSupport
