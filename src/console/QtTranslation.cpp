/*
 * Tries Qt's own translations folder, then the one beside the program, and stops at the first file
 * that both loads and installs.
 */
#include "console/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace console {

bool installQtTranslation(QCoreApplication& app)
{
    // Simplified Chinese for every locale, as the window's own texts are.
    const QString name = QStringLiteral("qtbase_zh_CN");
    const QStringList folders{
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    // Installing does not transfer ownership; the parent keeps the translator alive as long as the
    // application.
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator)) {
            return true;
        }
    }
    delete translator;
    return false;
}

} // namespace console
