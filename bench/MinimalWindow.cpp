// The baseline of the start-up benchmark: the least a Qt Widgets program
// does to show a main window. Same toolkit, same platform plugin, same
// window size as Glyphmill's, and nothing in it.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(660, 454);
    window.show();
    return QApplication::exec();
}
