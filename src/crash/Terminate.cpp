#include "crash/Terminate.h"

#include "platform/ProgramPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace crash {

QDateTime applicationStartTime()
{
    // /proc/self/stat field 22 is the start in clock ticks after boot; /proc/stat's btime is the boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return {};
    const qint64 ticks = fields[19].toLongLong();
    qint64 boot = 0;
    for (const QByteArray& entry : system.readAll().split('\n')) {
        if (entry.startsWith("btime "))
            boot = entry.mid(6).trimmed().toLongLong();
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (boot == 0 || perSecond <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(boot * 1000 + ticks * 1000 / perSecond);
}

void endProgram(TerminateOperation operation)
{
    if (operation == TerminateOperation::tbNone)
        return;
    if (operation == TerminateOperation::tbRestart) {
        const QStringList arguments
            = QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
        QProcess::startDetached(QStringLiteral("/bin/sh"),
            QStringList { QStringLiteral("-c"),
                QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec \"$0\" \"$@\"")
                    .arg(::getpid()),
                platform::programFilePath() }
                + arguments);
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace crash
