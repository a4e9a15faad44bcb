#include "console/FontMap.h"
#include "console/QtTranslation.h"
#include "console/frmMain.h"
#include "util/AppFolders.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    console::installQtTranslation(app);
    console::installDesignFonts();
    // comm.set and the COMn links: beside the program in a build folder, in
    // the user's settings folder for an installed program.
    console::frmMain window(util::settingsFolder());
    // Centred on the screen at start.
    if (const QScreen* screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return QApplication::exec();
}
