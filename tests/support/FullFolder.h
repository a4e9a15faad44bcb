#pragma once

#include <QString>
#include <QTemporaryDir>

// A folder on a small file system of its own (a 64 KiB tmpfs) that fill()
// fills to the last block, as a full disk is: put the files a test needs in
// it first. Mounting takes root; `ok()` is false elsewhere and `whyNot()`
// says why, for the test to skip with.
class FullFolder
{
public:
    FullFolder();
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool ok() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }

    // Writes a filler file until the file system refuses another byte;
    // false when it never did.
    bool fill();
    // Every entry of the folder but the filler, sorted: what a save leaves.
    QStringList entries() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
