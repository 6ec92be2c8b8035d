// SPDX-License-Identifier: MIT
// Start-up: the application title, then the main window, then the hidden
// About box, in that order.
#pragma once

#include <memory>

#include "ui/About.h"
#include "ui/MainWindow.h"

struct Program {
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TAboutBox> AboutBox;
};

enum class ShowMainWindow { No, Yes };

// Builds the program's windows; the caller runs the event loop. With
// ShowMainWindow::Yes the main window is shown, and drawn, as soon as it is
// built, and the About box is built after it, while the user already sees
// the window; otherwise the caller shows Form1.
Program StartProgram(ShowMainWindow show = ShowMainWindow::No);
