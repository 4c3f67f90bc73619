#include "LaunchRecord.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace demo {

QString moduleTitle(const QString& fileName)
{
    QString base = fileName.trimmed();
    if (base.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    QString title;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const QChar c = base.at(i);
        if (i > 0 && c.isUpper() && base.at(i - 1).isLower())
            title += QLatin1Char(' ');
        title += c;
    }
    return title;
}

bool appendLaunch(const QString& folder, const QString& fileName, const QStringList& arguments)
{
    const QByteArray line = (QStringList { fileName } + arguments).join(QLatin1Char('\t')).toUtf8() + '\n';
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("launches.log")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    const bool closed = ::close(fd) == 0;
    return written == line.size() && closed;
}

} // namespace demo
