#include "platform/NamedMutex.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The per-user folder for lock files. $XDG_RUNTIME_DIR is private to the user's session; without
// it, a folder of our own under /tmp that only this user may enter.
QString lockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    const QString folder = QStringLiteral("/tmp/wardline-%1").arg(::getuid());
    const QByteArray native = folder.toLocal8Bit();
    ::mkdir(native.constData(), 0700);
    struct stat info { };
    // Somebody else's folder (or a symbolic link planted in our way) is never used.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    return folder;
}

QString sanitisedName(const QString& name)
{
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c
                                                                                         : QLatin1Char('_');
    return safe;
}

} // namespace

QString NamedMutex::lockFilePath(const QString& name)
{
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/wardline-mutex-") + sanitisedName(name) + QStringLiteral(".lock");
}

NamedMutex::NamedMutex(const QString& name)
{
    const QString path = lockFilePath(name);
    if (path.isEmpty())
        return;
    // Close-on-exec: a module started by this program must not inherit the lock and keep the
    // name taken after this program ends.
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        return;
    int rc;
    do
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        outcome_ = Outcome::Created;
        return;
    }
    outcome_ = errno == EWOULDBLOCK ? Outcome::AlreadyExists : Outcome::Failed;
    ::close(fd_);
    fd_ = -1;
}

NamedMutex::~NamedMutex()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
