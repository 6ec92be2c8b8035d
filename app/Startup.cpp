// SPDX-License-Identifier: MIT
#include "app/Startup.h"

#include <QApplication>

#include "ui/AppTitle.h"
#include "ui/Clipboard.h"
#include "ui/Pictures.h"
#include "ui/Texts.h"

Program StartProgram(ShowMainWindow show)
{
    QApplication::setWindowIcon(Glyphmill::Pictures::ProgramIcon());
    Glyphmill::AppTitle::Set(QString::fromUtf8(Glyphmill::Texts::ApplicationTitle));

    Glyphmill::Clipboard::Start();
    Program program;
    program.Form1 = std::make_unique<TForm1>();
    if (show == ShowMainWindow::Yes) {
        program.Form1->show();
        // Draws the window and hands it to the display; keys and clicks wait
        // for the event loop, when the About box is there to answer them.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    program.AboutBox = std::make_unique<TAboutBox>();
    program.AboutBox->setObjectName(QStringLiteral("AboutBox"));
    program.Form1->setAboutBox(program.AboutBox.get());
    return program;
}
