// How a second start reaches the copy already running in the session: a local socket beside the
// single-instance lock. The copy that holds the lock listens; a second copy asks it to come to the
// front and ends without waiting for an answer.
#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>

class QSocketNotifier;

class RunningCopyListener : public QObject {
    Q_OBJECT
public:
    // Listens on `path`, a socket only this user may reach. Only the holder of the lock makes one,
    // so a socket file found there was left by a copy that was killed, and is replaced.
    explicit RunningCopyListener(const QString& path, QObject* parent = nullptr);
    // Removes the socket file.
    ~RunningCopyListener() override;
    RunningCopyListener(const RunningCopyListener&) = delete;
    RunningCopyListener& operator=(const RunningCopyListener&) = delete;

    bool listening() const;

signals:
    void restoreRequested();

private:
    struct Caller {
        platform::FileDescriptor socket;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };

    void acceptCallers();
    void readFrom(int socket);
    void hangUp(int socket);

    QString path_;
    platform::FileDescriptor socket_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, Caller> callers_;
};

// The socket of the running copy in `lockFolder`.
QString runningCopySocket(const QString& lockFolder);

// Asks the copy listening on `path` to come to the front. Never blocks and never complains: a copy
// that does not listen (still starting, stopped, or gone) simply is not asked.
bool askRunningCopyToRestore(const QString& path);
