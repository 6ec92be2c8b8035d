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

// Builds the program's windows; the caller shows Form1 and runs the event loop.
Program StartProgram();
