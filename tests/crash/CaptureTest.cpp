// Real programs that fail: each failure source delivers its report to a loopback receiver.
#include "LoopbackServers.h"
#include "TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_servers;

namespace {

const QString password = QStringLiteral("child-password");

struct ChildRun {
    QProcess::ExitStatus exitStatus;
    int exitCode;
    QByteArray errors;
};

class CaptureTest : public ::testing::Test {
protected:
    ChildRun runChild(const QString& mode, quint16 port)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CRASH_CHILD_HTTP_PORT"), QString::number(port));
        environment.insert(QStringLiteral("WARDLINE_CRASH_DIALOG"), QStringLiteral("send"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(
            qEnvironmentVariable("WARDLINE_BUILD_DIR") + QStringLiteral("/bin/crash_child"), { mode });
        EXPECT_TRUE(child.waitForFinished(60000))
            << mode.toStdString() << " " << child.errorString().toStdString();
        return { child.exitStatus(), child.exitCode(), child.readAllStandardError() };
    }

    // The report text inside the one archive the receiver got.
    static QString reportOf(const HttpRequest& request)
    {
        const FormPart* file = request.file();
        if (!file)
            return {};
        const QMap<QString, QByteArray> entries = readZip(file->data, password);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (it.key().endsWith(QLatin1String(".txt")))
                return QString::fromUtf8(it.value());
        }
        return {};
    }

    QStringList pendingRecords() const
    {
        return QDir(cache_.filePath(QStringLiteral("wardline/crash-reports/crash_child")))
            .entryList({ QStringLiteral("pending-*.crash") }, QDir::Files);
    }

    TempFolder cache_;
};

TEST_F(CaptureTest, FatalSignalsAreReportedByTheRunningProgramAndEndIt)
{
    const struct {
        const char* mode;
        int signal;
        const char* name;
    } cases[] = { { "segv", SIGSEGV, "SIGSEGV" }, { "abort", SIGABRT, "SIGABRT" },
        { "fpe", SIGFPE, "SIGFPE" }, { "thread-segv", SIGSEGV, "SIGSEGV" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        HttpReceiver receiver;
        const ChildRun run = runChild(QString::fromLatin1(c.mode), receiver.port());
        // The program still dies of its signal after the report.
        EXPECT_EQ(run.exitStatus, QProcess::CrashExit);
        EXPECT_EQ(run.exitCode, c.signal);
        ASSERT_EQ(receiver.requests().size(), 1u) << run.errors.toStdString();
        const HttpRequest request = receiver.requests().front();
        EXPECT_EQ(request.field(QStringLiteral("Child")), QStringLiteral("yes"));
        const QString report = reportOf(request);
        EXPECT_TRUE(report.contains(QLatin1String(c.name))) << report.toStdString();
        EXPECT_TRUE(report.contains(QLatin1String("Register RIP"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QLatin1String("Call Stack")));
        // Delivered, so nothing is left for the next start.
        EXPECT_TRUE(pendingRecords().isEmpty());
    }
}

TEST_F(CaptureTest, SignalReportThatCouldNotBeSentIsDeliveredByTheNextStart)
{
    quint16 closedPort;
    {
        HttpReceiver gone;
        closedPort = gone.port();
    }
    const ChildRun crashed = runChild(QStringLiteral("segv"), closedPort);
    EXPECT_EQ(crashed.exitStatus, QProcess::CrashExit);
    EXPECT_TRUE(crashed.errors.contains("could not be sent")) << crashed.errors.toStdString();
    ASSERT_EQ(pendingRecords().size(), 1);

    HttpReceiver receiver;
    const ChildRun next = runChild(QString(), receiver.port());
    EXPECT_EQ(next.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(next.exitCode, 0);
    ASSERT_EQ(receiver.requests().size(), 1u) << next.errors.toStdString();
    const QString report = reportOf(receiver.requests().front());
    EXPECT_TRUE(report.contains(QLatin1String("Fatal signal in an earlier run"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("SIGSEGV")));
    EXPECT_TRUE(pendingRecords().isEmpty());
}

TEST_F(CaptureTest, TerminateIsReportedOnceWithTheActiveException)
{
    HttpReceiver receiver;
    const ChildRun run = runChild(QStringLiteral("terminate"), receiver.port());
    EXPECT_EQ(run.exitStatus, QProcess::CrashExit);
    EXPECT_EQ(run.exitCode, SIGABRT);
    // std::terminate's abort is not reported a second time as a signal.
    ASSERT_EQ(receiver.requests().size(), 1u) << run.errors.toStdString();
    const QString report = reportOf(receiver.requests().front());
    EXPECT_TRUE(report.contains(QLatin1String("std::terminate"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("Thrown through a noexcept function")));
    EXPECT_TRUE(report.contains(QLatin1String("Exception"))) << report.toStdString();
}

TEST_F(CaptureTest, ExceptionFromAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    HttpReceiver receiver;
    const ChildRun run = runChild(QStringLiteral("event-handler"), receiver.port());
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(receiver.requests().size(), 1u) << run.errors.toStdString();
    const QString report = reportOf(receiver.requests().front());
    EXPECT_TRUE(report.contains(QLatin1String("Unhandled exception in an event handler")));
    EXPECT_TRUE(report.contains(QLatin1String("Escaped from an event handler")));
    // The stack is the one at the throw, with the function that threw.
    EXPECT_TRUE(report.contains(QLatin1String("CrashChild.cpp"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("Crash child window"))) << report.toStdString();
}

TEST_F(CaptureTest, HungUserInterfaceIsReportedOnce)
{
    HttpReceiver receiver;
    const ChildRun run = runChild(QStringLiteral("hang"), receiver.port());
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(receiver.requests().size(), 1u) << run.errors.toStdString();
    const QString report = reportOf(receiver.requests().front());
    EXPECT_TRUE(report.contains(QLatin1String("Program not responding"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("has not responded for 1 seconds")));
    // The user-interface thread's own stack, caught inside its sleep.
    EXPECT_TRUE(report.contains(QLatin1String("sleep"))) << report.toStdString();
}

} // namespace
