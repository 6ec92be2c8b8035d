// SPDX-License-Identifier: MIT
#include "ui/AppTitle.h"

#include <QPointer>
#include <QWidget>

namespace Glyphmill::AppTitle {
namespace {

QString& Title()
{
    static QString title;
    return title;
}

// The QPointer turns null once the widget is destroyed, so a later Set() only stores the title and
// touches no dangling pointer.
QPointer<QWidget>& Window()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

void Set(const QString& title)
{
    Title() = title;
    if (Window())
        Window()->setWindowIconText(title);
}

QString Get()
{
    return Title();
}

void Attach(QWidget* mainWindow)
{
    Window() = mainWindow;
    // Hands over a title that Set() stored before any window was attached.
    if (mainWindow)
        mainWindow->setWindowIconText(Title());
}

} // namespace Glyphmill::AppTitle
