#include "platform/ProgramPath.h"

#include <QFileInfo>
#include <climits>
#include <unistd.h>

namespace platform {

QString programFilePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return {};
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}

QString programFolder()
{
    const QString file = programFilePath();
    if (file.isEmpty())
        return {};
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace platform
