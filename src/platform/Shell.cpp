#include "platform/Shell.h"

#include "platform/CommandLine.h"

#include <QFileInfo>
#include <cerrno>

namespace platform {

namespace {

QString backslashesToSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

int resultOf(const ProcessStarter::Failure& failure)
{
    using Step = ProcessStarter::Failure::Step;
    switch (failure.step) {
    case Step::None:
        return Shell::Started;
    case Step::WorkingFolder:
        return failure.error == EACCES ? Shell::AccessDenied : Shell::PathNotFound;
    case Step::Program:
        break;
    }
    switch (failure.error) {
    case ENOENT:
        return Shell::FileNotFound;
    case ENOTDIR:
        return Shell::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return Shell::AccessDenied;
    case ENOEXEC:
    case ELIBBAD:
        return Shell::BadFormat;
    default:
        return Shell::OutOfResources;
    }
}

} // namespace

Shell::Shell(const FileSystem& files, ProcessStarter& starter)
    : files_(files)
    , starter_(starter)
{
}

QString Shell::findProgram(const QString& file) const
{
    const QString found = files_.resolve(file);
    if (!found.isEmpty() || file.contains(QLatin1Char('/')))
        return found;
    // A bare program name is also looked for along the search path, as the shell does.
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QString candidate = files_.resolve(folder + QLatin1Char('/') + file);
        if (!candidate.isEmpty())
            return candidate;
    }
    return {};
}

int Shell::open(const QString& file, const QString& parameters, const QString& folder) const
{
    const QString wanted = backslashesToSlashes(file);
    const QString program = findProgram(wanted);
    if (program.isEmpty()) {
        const QString parent = QFileInfo(files_.absolutePath(wanted)).path();
        return files_.resolve(parent).isEmpty() ? PathNotFound : FileNotFound;
    }
    QString workingFolder;
    if (!folder.trimmed().isEmpty()) {
        workingFolder = files_.resolve(backslashesToSlashes(folder));
        if (workingFolder.isEmpty() || !QFileInfo(workingFolder).isDir())
            return PathNotFound;
    }
    return resultOf(
        starter_.start(files_.absolutePath(program), splitCommandLine(parameters), workingFolder));
}

int shellOpen(const QString& file, const QString& parameters, const QString& folder)
{
    static const RealFileSystem files;
    static DetachedProcessStarter starter;
    return Shell(files, starter).open(file, parameters, folder);
}

} // namespace platform
