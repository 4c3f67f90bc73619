#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace platform {

namespace {

QString withoutTrailingBlanks(const QString& name)
{
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
        --end;
    return name.left(end);
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// The entry of `folder` that `name` means: the exact spelling when it exists, otherwise the first
// entry (in name order, so the choice is stable) equal to it without regard to case and trailing blanks.
QString matchEntry(const QString& folder, const QString& name)
{
    const QString wanted = withoutTrailingBlanks(name);
    const QString exact = folder + wanted;
    if (exists(exact))
        return wanted;
    QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(entries.begin(), entries.end());
    for (const QString& entry : entries) {
        if (withoutTrailingBlanks(entry).compare(wanted, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

} // namespace

QString FileSystem::absolutePath(const QString& path) const
{
    if (path.isEmpty())
        return {};
    const QString absolute = QDir::isAbsolutePath(path) ? path : currentFolder() + QLatin1Char('/') + path;
    QString clean = QDir::cleanPath(absolute);
    // ".." above the root stays at the root.
    while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean.at(3) == QLatin1Char('/')))
        clean = clean.size() == 3 ? QStringLiteral("/") : clean.mid(3);
    return clean;
}

bool FileSystem::fileExists(const QString& path) const
{
    const QString found = resolve(path);
    return !found.isEmpty() && !QFileInfo(found).isDir();
}

QString RealFileSystem::resolve(const QString& path) const
{
    const QString absolute = absolutePath(path);
    if (absolute.isEmpty())
        return {};
    // A name of blanks only names nothing, as an empty one does.
    QStringList names;
    for (const QString& name : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!withoutTrailingBlanks(name).isEmpty())
            names.append(name);
    }
    QString found = QStringLiteral("/");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString entry = matchEntry(found, names.at(i));
        if (entry.isEmpty())
            return {};
        found += entry;
        if (i + 1 < names.size())
            found += QLatin1Char('/');
    }
    return found;
}

RealFileSystem::RealFileSystem(QString currentFolder)
    : currentFolder_(std::move(currentFolder))
{
}

QString RealFileSystem::currentFolder() const
{
    return currentFolder_.isEmpty() ? QDir::currentPath() : currentFolder_;
}

} // namespace platform
