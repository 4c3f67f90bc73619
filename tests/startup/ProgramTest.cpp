
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString bin(const char* name)
{
    return qEnvironmentVariable("WARDLINE_BUILD_DIR") + "/bin/" + name;
}

// Runs the real program and its helpers in a session of their own (a private runtime folder).
// The program runs from an installation of its own whose configuration names a database that is
// not there: it starts, reports the failed connection (answered without a user) and, as nobody
// can log in, ends normally.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment_.insert("XDG_CACHE_HOME", runtime_.filePath("cache"));
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.insert("WARDLINE_CRASH_DIALOG", "discard");
        program_ = installation_.filePath("Suite/wardline");
        installation_.write("Suite/Fielder.ini",
            "[DataProvider]\nConnStr=Provider=SQLite;Data Source="
                + installation_.filePath("Missing.db").toUtf8() + "\n");
        ASSERT_TRUE(QFile::copy(bin("wardline"), program_));
    }

    void start(QProcess& process, const QString& program, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(environment_);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QString lockFile() const { return runtime_.path() + "/wardline-mutex-Wardline.lock"; }

    // Whether the system's lock table shows `pid` holding the lock file.
    bool holdsLock(qint64 pid) const
    {
        struct stat info { };
        if (::stat(lockFile().toLocal8Bit().constData(), &info) != 0)
            return false;
        QFile locks("/proc/locks");
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QString inode = QString(":%1 ").arg(info.st_ino);
        for (const QString& line : QString::fromLatin1(locks.readAll()).split('\n')) {
            const QStringList fields = line.simplified().split(' ');
            if (fields.size() > 5 && fields[1] == "FLOCK" && fields[4] == QString::number(pid)
                && (fields[5] + ' ').endsWith(inode))
                return true;
        }
        return false;
    }

    TempFolder runtime_;
    TempFolder installation_;
    QString program_;
    QProcessEnvironment environment_;
};

TEST_F(ProgramTest, ShowsItsSplashAndEndsCleanlyGivingTheNameBack)
{
    QProcess wardline;
    start(wardline, program_);
    ASSERT_TRUE(wardline.waitForFinished(30000));
    EXPECT_EQ(wardline.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wardline.exitCode(), 0);
    QProcess holder;
    start(holder, bin("wardline-test-mutex-holder"), { "Wardline" });
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(holder.readLine().trimmed(), "held");
    holder.kill();
    holder.waitForFinished();
}

TEST_F(ProgramTest, ASecondStartWhileTheNameIsHeldEndsAtOnceAndSilently)
{
    QProcess holder;
    start(holder, bin("wardline-test-mutex-holder"), { "Wardline" });
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    QProcess second;
    start(second, bin("wardline"));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(holder.state(), QProcess::Running);
    holder.kill();
    holder.waitForFinished();
}

TEST_F(ProgramTest, TwoCopiesOfTheProgramOnlyTheFirstRuns)
{
    // Catch the first copy while it holds the name (it is stopped, not changed), start the
    // second, then let the first go on to its normal end.
    QProcess first;
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        start(first, program_);
        // waitForFinished(0) lets the process object notice the end without an event loop.
        while (!caught && !first.waitForFinished(0)) {
            if (holdsLock(first.processId())) {
                ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
                caught = true;
            }
        }
    }
    ASSERT_TRUE(caught);
    ASSERT_TRUE(holdsLock(first.processId()));

    QProcess second;
    start(second, bin("wardline"));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_TRUE(holdsLock(first.processId()));

    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(ProgramTest, WithoutADisplayOneClearLineAndNoCrash)
{
    environment_.remove("DISPLAY");
    environment_.remove("WAYLAND_DISPLAY");
    environment_.remove("QT_QPA_PLATFORM");
    QProcess wardline;
    start(wardline, bin("wardline"));
    ASSERT_TRUE(wardline.waitForFinished(10000));
    EXPECT_EQ(wardline.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wardline.exitCode(), 1);
    const QStringList lines
        = QString::fromLocal8Bit(wardline.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("wardline: no display")) << lines[0].toStdString();
}

TEST_F(ProgramTest, AnUnreachableDisplayAlsoEndsWithOneLine)
{
    environment_.remove("QT_QPA_PLATFORM");
    environment_.remove("WAYLAND_DISPLAY");
    environment_.insert("DISPLAY", ":93");
    QProcess wardline;
    start(wardline, bin("wardline"));
    ASSERT_TRUE(wardline.waitForFinished(10000));
    EXPECT_EQ(wardline.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wardline.exitCode(), 1);
    EXPECT_EQ(
        QString::fromLocal8Bit(wardline.readAllStandardError()).split('\n', Qt::SkipEmptyParts).size(), 1);
}

TEST_F(ProgramTest, StartsFromAFolderNobodyCanWriteTo)
{
    QProcess wardline;
    // Not even the superuser can create files in the process table.
    wardline.setWorkingDirectory("/proc");
    start(wardline, program_);
    ASSERT_TRUE(wardline.waitForFinished(30000));
    EXPECT_EQ(wardline.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wardline.exitCode(), 0);
}

} // namespace
