#include "startup/RunningCopy.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray restoreRequest = QByteArrayLiteral("restore\n");

std::optional<sockaddr_un> socketAddress(const QByteArray& native)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return std::nullopt;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    return address;
}

// A listening socket at `path` that only this user can connect to. It is made in a private folder
// beside the path and moved into place, so at no moment can anyone else reach it.
platform::FileDescriptor listenPrivately(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    QByteArray folder = (slash >= 0 ? path.left(slash + 1) : QByteArray()) + ".wardline-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return {};
    const QByteArray privatePath = folder + "/s";
    platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const std::optional<sockaddr_un> address = socketAddress(privatePath);
    const bool made = socket.isValid() && address
        && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0
        && ::chmod(privatePath.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(socket.get(), 16) == 0
        && ::rename(privatePath.constData(), path.constData()) == 0;
    ::unlink(privatePath.constData());
    ::rmdir(folder.constData());
    return made ? std::move(socket) : platform::FileDescriptor();
}

} // namespace

RunningCopyListener::RunningCopyListener(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
{
    const QByteArray native = QFile::encodeName(path);
    if (!socketAddress(native))
        return;
    ::unlink(native.constData());
    socket_ = listenPrivately(native);
    if (!socket_.isValid())
        return;
    notifier_ = new QSocketNotifier(socket_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &RunningCopyListener::acceptCallers);
}

RunningCopyListener::~RunningCopyListener()
{
    if (socket_.isValid())
        ::unlink(QFile::encodeName(path_).constData());
}

bool RunningCopyListener::listening() const
{
    return socket_.isValid();
}

void RunningCopyListener::acceptCallers()
{
    for (;;) {
        platform::FileDescriptor caller(::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!caller.isValid())
            return; // nobody else waiting, or the system refused one: the next one is taken then
        const int fd = caller.get();
        Caller& entry = callers_[fd];
        entry.socket = std::move(caller);
        entry.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(entry.notifier, &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        readFrom(fd);
    }
}

void RunningCopyListener::readFrom(int socket)
{
    const auto found = callers_.find(socket);
    if (found == callers_.end())
        return;
    Caller& caller = found->second;
    char buffer[64];
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        if (got > 0) {
            caller.received.append(buffer, got);
            if (caller.received.size() < restoreRequest.size())
                continue;
            // Only the one request is understood; anything else is dropped.
            const bool restore = caller.received.startsWith(restoreRequest);
            hangUp(socket);
            if (restore)
                emit restoreRequested();
            return;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest comes later
        if (got < 0 && errno == EINTR)
            continue;
        hangUp(socket); // the caller left before saying all of it
        return;
    }
}

void RunningCopyListener::hangUp(int socket)
{
    const auto found = callers_.find(socket);
    if (found == callers_.end())
        return;
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
    callers_.erase(found);
}

QString runningCopySocket(const QString& lockFolder)
{
    return lockFolder + QStringLiteral("/wardline-Wardline.socket");
}

bool askRunningCopyToRestore(const QString& path)
{
    const std::optional<sockaddr_un> address = socketAddress(QFile::encodeName(path));
    if (!address)
        return false;
    // Non-blocking: a full backlog or a stopped copy makes connect fail at once instead of wait.
    const platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    return socket.isValid()
        && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0
        && ::send(socket.get(), restoreRequest.constData(), static_cast<size_t>(restoreRequest.size()),
               MSG_NOSIGNAL)
        == restoreRequest.size();
}
