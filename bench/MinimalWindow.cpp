// SPDX-License-Identifier: MIT
// The baseline of the start-up benchmark: the least a Qt Widgets program
// does to show a main window. Same toolkit, same platform plugin, same
// window size as Glyphmill's, and nothing in it. With --label the window
// shows one word, which is the least that makes Qt load its font database.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("Режим")));
    window.resize(660, 454);
    window.show();
    return QApplication::exec();
}
