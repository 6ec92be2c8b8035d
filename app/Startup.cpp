#include "app/Startup.h"

#include <QApplication>

#include "ui/AppTitle.h"
#include "ui/Pictures.h"
#include "ui/Texts.h"

Program StartProgram()
{
    QApplication::setWindowIcon(Glyphmill::Pictures::ProgramIcon());
    Glyphmill::AppTitle::Set(QString::fromUtf8(Glyphmill::Texts::ApplicationTitle));

    Program program;
    program.Form1 = std::make_unique<TForm1>();
    program.AboutBox = std::make_unique<TAboutBox>();
    program.AboutBox->setObjectName(QStringLiteral("AboutBox"));
    program.Form1->setAboutBox(program.AboutBox.get());
    return program;
}
