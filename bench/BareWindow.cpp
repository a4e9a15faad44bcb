#include <QApplication>
#include <QMainWindow>

// As little as a Qt Widgets program can be that shows a window of the tool's
// size: what start-up time and memory are measured against.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(821, 444);
    window.show();
    return QApplication::exec();
}
