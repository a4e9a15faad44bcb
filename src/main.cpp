#include "console/FontMap.h"
#include "console/QtTranslation.h"
#include "console/frmMain.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    console::installQtTranslation(app);
    console::installDesignFonts();
    console::frmMain window;
    // Centred on the screen at start.
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return QApplication::exec();
}
