// The running copy's socket, with a real listener and real callers: the one request is
// understood however it arrives, anything else is dropped, and only this user can reach it.
#include "TempFolder.h"
#include "startup/RunningCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A caller that sends `parts` one after another, with the listener's events processed between.
void call(const QString& path, const QList<QByteArray>& parts)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    for (const QByteArray& part : parts) {
        ASSERT_EQ(::send(fd, part.constData(), static_cast<size_t>(part.size()), MSG_NOSIGNAL), part.size());
        QCoreApplication::processEvents();
    }
    ::close(fd);
}

// Gives the listener time to read what the callers sent.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class RunningCopyTest : public ::testing::Test {
protected:
    TempFolder folder;
    QString path = runningCopySocket(folder.path());
};

TEST_F(RunningCopyTest, ASecondStartsRequestBringsTheRunningCopyForward)
{
    RunningCopyListener listener(path);
    ASSERT_TRUE(listener.listening());
    QSignalSpy restored(&listener, &RunningCopyListener::restoreRequested);

    EXPECT_TRUE(askRunningCopyToRestore(path));
    EXPECT_TRUE(restored.wait(5000));

    // The request in pieces, and callers that say something else or leave half-way.
    call(path, { "rest", "ore\n" });
    call(path, { "hello, listener\n" });
    call(path, { "resto" });
    call(path, {});
    settle();
    EXPECT_EQ(restored.size(), 2);

    EXPECT_TRUE(askRunningCopyToRestore(path));
    EXPECT_TRUE(restored.wait(5000));
    EXPECT_EQ(restored.size(), 3);
}

TEST_F(RunningCopyTest, OnlyThisUserReachesTheSocketAndItGoesWithTheListener)
{
    // A file left at the path by a copy that was killed is replaced.
    folder.write(QFileInfo(path).fileName(), "left over");
    {
        RunningCopyListener listener(path);
        ASSERT_TRUE(listener.listening());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QFileInfo(path).fileName() });
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(askRunningCopyToRestore(path));
}

TEST_F(RunningCopyTest, APathTheSystemCannotTakeListensNowhere)
{
    const QString tooLong = folder.filePath(QString(200, u'x'));
    RunningCopyListener listener(tooLong);
    EXPECT_FALSE(listener.listening());
    EXPECT_FALSE(askRunningCopyToRestore(tooLong));
    RunningCopyListener noFolder(folder.filePath(QStringLiteral("missing/wardline.socket")));
    EXPECT_FALSE(noFolder.listening());
}

} // namespace
