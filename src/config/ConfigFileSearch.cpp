#include "config/ConfigFileSearch.h"

#include "config/EIniFileException.h"
#include "platform/ProgramPath.h"

#include <QFileInfo>

namespace config {

namespace {

QString withoutOuterBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// The real path of the file `path` names; empty when there is none (or only a folder).
QString existingFile(const platform::FileSystem& fs, const QString& path)
{
    const QString found = fs.resolve(path);
    return found.isEmpty() || QFileInfo(found).isDir() ? QString() : found;
}

QString underRoot(const QString& root, const ConfigFileNames& names)
{
    const QString folder = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return folder + names.configFolder + QLatin1Char('/') + names.configFile;
}

QStringList candidates(const SearchEnvironment& environment, const ConfigFileNames& names)
{
    const QString folder = withoutOuterBlanks(environment.programFolder);
    const QString relative = names.configFolder + QLatin1Char('/') + names.configFile;
    const qsizetype marker = folder.indexOf(names.appFolderMarker, 0, Qt::CaseInsensitive);
    QStringList list;
    list.append(
        marker >= 0 ? folder.left(marker) + relative : environment.fileSystem->absolutePath(relative));
    list.append(underRoot(platform::fileSystemRoot(folder, *environment.mountTable), names));
    for (const QString& root : platform::scannedRoots(*environment.mountTable))
        list.append(underRoot(root, names));
    return list;
}

} // namespace

SearchEnvironment SearchEnvironment::system()
{
    return { std::make_shared<platform::RealFileSystem>(), std::make_shared<platform::SystemMountTable>(),
        platform::programFolder() };
}

ConfigFileNames ConfigFileNames::settings()
{
    return { QStringLiteral("Fielder.ini"), QStringLiteral("ORVANE.APP"), QStringLiteral("Orvane.Cfg"),
        QStringLiteral("Orvane.ini"), QStringLiteral("Fielder.ini not found"),
        QStringLiteral("Orvane.ini not found.") };
}

ConfigFileNames ConfigFileNames::crashReport()
{
    return { QStringLiteral("FIELDER.INI"), QStringLiteral("ORVANE.APP"), QStringLiteral("ORVANE.CFG"),
        QStringLiteral("ORVANE.INI"), QStringLiteral("FIELDER.INI not found"),
        QStringLiteral("ORVANE.INI not found.") };
}

bool isMobileInstallation(const SearchEnvironment& environment, const ConfigFileNames& names)
{
    return environment.fileSystem->fileExists(environment.programFolder + names.mobileFile);
}

QString locateConfigFile(const SearchEnvironment& environment, const ConfigFileNames& names)
{
    const platform::FileSystem& fs = *environment.fileSystem;
    if (isMobileInstallation(environment, names)) {
        // The file may vanish between the test and the use.
        const QString mobile = existingFile(fs, environment.programFolder + names.mobileFile);
        if (mobile.isEmpty())
            throw EIniFileException(names.mobileFileMissing);
        return mobile;
    }
    for (const QString& candidate : candidates(environment, names)) {
        const QString found = existingFile(fs, candidate);
        if (!found.isEmpty())
            return found;
    }
    throw EIniFileException(names.configFileMissing);
}

} // namespace config
