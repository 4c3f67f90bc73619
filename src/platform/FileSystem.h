// File lookup as the suite's programs expect it from their original file system: names match
// without regard to letter case, and trailing blanks of a name are ignored.
#pragma once

#include <QString>

namespace platform {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The path of the existing file or folder that `path` names, each name matched without regard
    // to letter case and trailing blanks ("/opt/Orvane.Cfg/Orvane.ini" for "/OPT/ORVANE.CFG/ORVANE.INI ");
    // relative paths are taken against currentFolder(). Empty when nothing matches.
    virtual QString resolve(const QString& path) const = 0;
    // The process's current folder, without a trailing separator.
    virtual QString currentFolder() const = 0;

    // `path` made absolute against currentFolder(), with "." and ".." removed; nothing is looked up.
    QString absolutePath(const QString& path) const;
    // True when `path` resolves to something that is not a folder.
    bool fileExists(const QString& path) const;
};

// The operating system's file system. Relative paths are taken against the process's current
// folder, or against the folder given here (a program's working folder, a test's own folder).
class RealFileSystem : public FileSystem {
public:
    RealFileSystem() = default;
    explicit RealFileSystem(QString currentFolder);

    QString resolve(const QString& path) const override;
    QString currentFolder() const override;

private:
    QString currentFolder_;
};

} // namespace platform
