#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A folder holding one file that nobody may change afterwards. An ordinary
// user gets a folder without write permission; root, whom permissions do not
// stop, gets a small file system mounted read-only. `ok()` is false where
// neither can be had.
class ReadOnlyFolder
{
public:
    ReadOnlyFolder(const QString& fileName, const QByteArray& content);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_ok = false;
};
