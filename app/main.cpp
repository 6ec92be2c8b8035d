// SPDX-License-Identifier: MIT
#include <QApplication>

#include <memory>

#include "app/CloseOnSignals.h"
#include "app/Startup.h"
#include "app/StartupGuard.h"

int main(int argc, char* argv[])
{
    // The toolkit talks to the desktop's session bus (accessibility, menus).
    // Where no bus address is set, libdbus would start dbus-launch to make a
    // bus; the program starts no other program, so it looks only for the
    // user's bus in the runtime folder.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:runtime=yes");

    // Before QApplication starts its threads, which inherit the held signals.
    CloseOnSignals::HoldSignals();
    auto guard = std::make_unique<StartupGuard>();
    QApplication app(argc, argv);
    guard.reset();
    QApplication::setApplicationName(QStringLiteral("glyphmill"));
    QGuiApplication::setDesktopFileName(QStringLiteral("glyphmill"));

    Program program = StartProgram(ShowMainWindow::Yes);
    const CloseOnSignals closeOnSignals(*program.Form1);
    // Closing the main window, the first and only top-level one, ends the loop.
    return QApplication::exec();
}
