#include "db/tsql/OwnerToken.h"

#include "db/EDatabaseError.h"
#include "platform/FileModes.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace db::tsql {

namespace {

// Tokens held by connections of this process. A file lock taken through another descriptor of
// this process would tell the same on a local file system, but not on every network one.
struct LiveTokens {
    QMutex mutex;
    QSet<QString> ids;
};

// Never destroyed: a connection kept in a static object closes after every static of this file
// would be gone.
LiveTokens& liveTokens()
{
    static LiveTokens* const tokens = new LiveTokens;
    return *tokens;
}

QByteArray tokenPath(const QString& folder, const QString& id)
{
    return QFile::encodeName(QDir(folder).filePath(id + QStringLiteral(".owner")));
}

// Ids are ours (UUID text); anything else in the ownership table cannot name a live owner.
bool isWellFormed(const QString& id)
{
    return !QUuid::fromString(id).isNull();
}

} // namespace

OwnerToken::OwnerToken(const QString& folder)
    : folder_(folder)
    , id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!folder_.isEmpty()) {
        if (!QFileInfo(folder_).isDir())
            throw EDatabaseError(
                QStringLiteral("Cannot create the folder of temporary table owners '%1'.").arg(folder_));
        const QByteArray path = tokenPath(folder_, id_);
        // Close-on-exec: a module started by this program must not keep our tables alive. Every
        // member of the folder's group may open the file to see whether its owner still lives.
        descriptor_ = platform::fileModes::createFile(
            QFile::decodeName(path), platform::fileModes::sharedFile, O_RDWR);
        if (descriptor_ < 0 || ::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            if (descriptor_ >= 0) {
                ::close(descriptor_);
                ::unlink(path.constData());
            }
            throw EDatabaseError(QStringLiteral("Cannot create the temporary table owner file '%1': %2")
                                     .arg(QFile::decodeName(path), reason));
        }
    }
    QMutexLocker lock(&liveTokens().mutex);
    liveTokens().ids.insert(id_);
}

OwnerToken::~OwnerToken()
{
    {
        QMutexLocker lock(&liveTokens().mutex);
        liveTokens().ids.remove(id_);
    }
    if (descriptor_ >= 0) {
        ::unlink(tokenPath(folder_, id_).constData());
        ::close(descriptor_);
    }
}

bool OwnerToken::isAlive(const QString& folder, const QString& id)
{
    {
        QMutexLocker lock(&liveTokens().mutex);
        if (liveTokens().ids.contains(id))
            return true;
    }
    if (folder.isEmpty() || !isWellFormed(id))
        return false;
    const QByteArray path = tokenPath(folder, id);
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno != ENOENT; // a file we may not open still speaks for a live owner
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(path.constData());
        ::close(descriptor);
        return false;
    }
    ::close(descriptor);
    return true;
}

} // namespace db::tsql
