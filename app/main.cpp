#include <QApplication>

#include "app/Startup.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glyphmill"));
    QGuiApplication::setDesktopFileName(QStringLiteral("glyphmill"));

    Program program = StartProgram();
    program.Form1->show();
    // Closing the main window, the first and only top-level one, ends the loop.
    return QApplication::exec();
}
