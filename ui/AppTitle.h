// SPDX-License-Identifier: MIT
// The application title: the text of the program's task-bar entry, kept
// apart from the main window's caption. On X11 it is the window's icon name
// (_NET_WM_ICON_NAME), which task bars and minimised windows show; Wayland
// has no such text, and there the title is kept but not shown.
#pragma once

#include <QString>

class QWidget;

namespace Glyphmill::AppTitle {

void Set(const QString& title);
QString Get();
// The main window whose task-bar entry shows the title; set once at start-up.
void Attach(QWidget* mainWindow);

} // namespace Glyphmill::AppTitle
