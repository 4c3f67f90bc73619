// Many workstations logging in at one moment against one database file: every login succeeds,
// and every one leaves its history row and its own session.
#include "ServerTestDatabase.h"

#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(ConcurrentLoginTest, ThirtyTwoProcessesLogInAtOnce)
{
    constexpr int kProcesses = 32;
    ServerTestDatabase database;
    const QStringList users = { QStringLiteral("USER1"), QStringLiteral("USER2"), QStringLiteral("USER3"),
        QStringLiteral("USER4") };
    for (const QString& user : users)
        database.addUser(user, user + QStringLiteral("PASS"));
    database.connection().close();

    const QString worker
        = qEnvironmentVariable("WARDLINE_BUILD_DIR") + QStringLiteral("/bin/wardline_login_worker");
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kProcesses; ++i) {
        auto process = std::make_unique<QProcess>();
        const QString user = users[i % users.size()];
        process->start(worker,
            { database.connectionString(), user, user + QStringLiteral("PASS"),
                QStringLiteral("worker-%1").arg(i) });
        processes.push_back(std::move(process));
    }
    QSet<QString> keys;
    for (int i = 0; i < kProcesses; ++i) {
        QProcess& process = *processes[i];
        ASSERT_TRUE(process.waitForFinished(120000)) << "worker " << i << " did not finish";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0)
            << "worker " << i << ": " << process.readAllStandardError().toStdString();
        keys.insert(QString::fromUtf8(process.readAllStandardOutput()).trimmed());
    }
    EXPECT_EQ(keys.size(), kProcesses);

    database.connection().open();
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE Success = 1")).toLongLong(),
        kProcesses);
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT COUNT(DISTINCT ModuleName) FROM LoginHistory")).toLongLong(),
        kProcesses);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LoginSessions")).toLongLong(), kProcesses);
    for (const QString& key : keys) {
        EXPECT_EQ(
            database
                .scalar(
                    QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE LoginSessionKey = :Key"), { key })
                .toLongLong(),
            1)
            << key.toStdString();
    }
}

} // namespace
