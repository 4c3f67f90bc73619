// A suite installation laid out in a temporary folder: the program folder, a current folder and
// a mount table whose file systems are folders of the tree, so a search never leaves it.
#pragma once

#include "TempFolder.h"
#include "config/ConfigFileSearch.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"

#include <QSet>

class ListedMountTable : public platform::MountTable {
public:
    QList<platform::Mount> list;
    QSet<QString> removable;

    QList<platform::Mount> mounts() const override { return list; }
    bool isRemovable(const QString& device) const override { return removable.contains(device); }
};

class SuiteTree {
public:
    // The program folder and the current folder are given relative to the tree.
    SuiteTree(const QString& programFolder, const QString& currentFolder = QStringLiteral("cwd"))
        : mounts_(std::make_shared<ListedMountTable>())
    {
        QDir().mkpath(temp.filePath(programFolder));
        QDir().mkpath(temp.filePath(currentFolder));
        program_ = temp.filePath(programFolder) + QLatin1Char('/');
        fileSystem_ = std::make_shared<platform::RealFileSystem>(temp.filePath(currentFolder));
        // The tree itself is one memory file system: the root that holds the program, never scanned.
        mount("tmpfs", QString(), "tmpfs");
    }

    // Adds a file system mounted at a folder of the tree (created here).
    void mount(const char* device, const QString& folder, const char* type, bool removable = false)
    {
        const QString point = folder.isEmpty() ? temp.path() : temp.filePath(folder);
        QDir().mkpath(point);
        mounts_->list.append({ QString::fromUtf8(device), point, QString::fromUtf8(type) });
        if (removable)
            mounts_->removable.insert(QString::fromUtf8(device));
    }

    QString write(const QString& relative,
        const QByteArray& content = QByteArrayLiteral("[DataProvider]\nConnStr=A=1\n"))
    {
        return temp.write(relative, content);
    }

    config::SearchEnvironment environment() const { return { fileSystem_, mounts_, program_ }; }

    TempFolder temp;

private:
    std::shared_ptr<ListedMountTable> mounts_;
    std::shared_ptr<platform::FileSystem> fileSystem_;
    QString program_;
};
