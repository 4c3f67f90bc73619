// No wait on SQL Server without an end: through the real FreeTDS driver, a server that accepts the
// connection and never answers costs at most the Connect Timeout, and one that stops answering
// after the login costs a statement at most its query time-out (and a moment for the cancel).
#include "Failures.h"
#include "OdbcDriverList.h"
#include "TdsServer.h"
#include "db/Connection.h"
#include "db/EDatabaseError.h"
#include "db/odbc/OdbcBackend.h"
#include "db/odbc/SqlServerClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QThread>
#include <array>
#include <gtest/gtest.h>

using db::BoundParameter;
using db::ConnectionString;
using db::FieldType;
using db::ParamDirection;
using db::odbc::OdbcBackend;

namespace {

class TdsTimeoutTest : public testing::Test {
protected:
    TdsTimeoutTest() { useOwnOdbcDriverList(); }
};

ConnectionString withItems(const TdsServer& server, const QList<std::pair<QString, QString>>& items)
{
    ConnectionString connectionString = ConnectionString::parse(server.connectionString());
    for (const auto& [name, value] : items)
        connectionString.setValue(name, value);
    return connectionString;
}

// The program's next line of standard output.
QString lineOf(QProcess& program)
{
    while (!program.canReadLine() && program.waitForReadyRead(10000)) { }
    return QString::fromUtf8(program.readLine()).trimmed();
}

TEST_F(TdsTimeoutTest, ASilentServerEndsTheConnectAtItsConnectTimeoutWhateverTheDriverTries)
{
    // The driver's own retry under its automatic TDS version, and the version the program pins.
    for (const QString& version : { QString(), QStringLiteral("auto") }) {
        TdsServer silent;
        silent.neverAnswerPreLogin();
        QList<std::pair<QString, QString>> items { { "Connect Timeout", "1" } };
        if (!version.isEmpty())
            items.append({ "TDS_Version", version });
        OdbcBackend backend;
        QElapsedTimer clock;
        clock.start();
        const EDatabaseError failed = failureOf([&] { backend.open(withItems(silent, items), {}); });
        EXPECT_LT(clock.elapsed(), 2500) << version.toStdString();
        EXPECT_FALSE(failed.message().isEmpty());
        EXPECT_FALSE(backend.isOpen());
        EXPECT_GE(silent.connectionsAccepted(), 1);
    }
}

TEST_F(TdsTimeoutTest, ASessionWhoseServerStopsAnsweringFailsItsStatementsAtTheQueryTimeOut)
{
    TdsServer server;
    OdbcBackend backend;
    db::OpenOptions options;
    options.queryTimeout = 1;
    backend.open(ConnectionString::parse(server.connectionString()), options);
    ASSERT_TRUE(backend.isOpen());
    server.goSilent();

    QElapsedTimer clock;
    clock.start();
    const EDatabaseError query = failureOf([&] { backend.execute("SELECT UserName FROM Users", {}); });
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_EQ(query.message().toStdString(), "The database server did not answer within 1 s: SELECT UserName FROM Users");
    EXPECT_FALSE(backend.isOpen());
}

TEST_F(TdsTimeoutTest, CommandTimeoutInTheConnectionStringBoundsProcedureCallsToo)
{
    TdsServer server;
    server.answer("ovsp_Logout", TdsAnswer().silent());
    OdbcBackend backend;
    backend.open(withItems(server, { { "Command Timeout", "1" } }), {});
    QList<BoundParameter> arguments { { "LoginSessionKey", "K", FieldType::String, ParamDirection::Input, 22 } };
    QElapsedTimer clock;
    clock.start();
    const EDatabaseError call = failureOf([&] { backend.callProcedure("ovsp_Logout", arguments); });
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_EQ(call.message().toStdString(), "The database server did not answer within 1 s: ovsp_Logout");
}

// When the application object ends, Qt drops (and so closes) every connection of its list of named
// connections, on the thread that ends it, while a session given up may still be inside the driver
// on its own thread. A session's connection is out of that reach.
TEST_F(TdsTimeoutTest, DroppingQtsConnectionListLeavesTheSessionAlone)
{
    TdsServer server;
    server.answer("SELECT 1 AS One", TdsAnswer().rows({ { "One", TdsType::Int } }, { { 1 } }));
    OdbcBackend backend;
    backend.open(ConnectionString::parse(server.connectionString()), {});
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    EXPECT_TRUE(backend.isOpen());
    EXPECT_EQ(backend.execute("SELECT 1 AS One", {}).rows, QList<QVariantList> { { 1 } });
}

// Programs that end while a statement they gave up is still inside the driver end cleanly, also
// when the server's connections close under the driver meanwhile. At a 2 s time-out the driver
// holds a statement to a silent server for 4 s, a second longer than the program waits for it.
TEST_F(TdsTimeoutTest, AProgramEndsCleanlyWhileAStatementItGaveUpIsStillInsideTheDriver)
{
    TdsServer server;
    const QString connectionString = withItems(server, { { "Command Timeout", "2" } }).toString();
    std::array<QProcess, 3> programs;
    for (QProcess& program : programs) {
        program.start(qEnvironmentVariable("WARDLINE_BUILD_DIR") + QStringLiteral("/bin/odbc_session_at_exit"),
            { connectionString });
        ASSERT_EQ(lineOf(program), "open");
    }
    server.goSilent();
    for (QProcess& program : programs) {
        program.write("go\n");
        program.waitForBytesWritten(1000);
    }
    for (QProcess& program : programs)
        EXPECT_EQ(lineOf(program), "The database server did not answer within 2 s: DELETE FROM Users");
    // The programs are ending now, with their statements inside the driver, when the server lets go.
    QThread::msleep(200);
    server.dropConnections();
    for (QProcess& program : programs) {
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}

// The menu keeps running: a time-out costs the statement, not the program.
TEST_F(TdsTimeoutTest, AfterATimeOutTheConnectionGoesOnOnTheSameOrANewSession)
{
    db::odbc::installSqlServerClient();
    TdsServer server;
    server.answer("FROM Stuck", TdsAnswer().silent());
    server.answer("SELECT 1 AS One", TdsAnswer().rows({ { "One", TdsType::Int } }, { { 1 } }));
    db::Connection connection;
    connection.setConnectionString(server.connectionString());
    connection.setLoginPrompt(false);
    connection.options().setQueryTimeout(1);
    const auto one = [&] { return connection.backend().execute("SELECT 1 AS One", {}).rows; };

    // A server that is busy but still hears the driver's cancel keeps the session.
    const EDatabaseError stuck = failureOf([&] { connection.execSQL("DELETE FROM Stuck"); });
    EXPECT_EQ(stuck.message().toStdString(), "The database server did not answer within 1 s: DELETE FROM Stuck");
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(one(), QList<QVariantList> { { 1 } });
    EXPECT_EQ(server.logins().size(), 1);

    // A server that hears nothing more costs the session; the next use connects anew.
    server.goSilent();
    QElapsedTimer clock;
    clock.start();
    const EDatabaseError silent = failureOf([&] { connection.execSQL("DELETE FROM Users"); });
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_EQ(silent.message().toStdString(), "The database server did not answer within 1 s: DELETE FROM Users");
    EXPECT_FALSE(connection.isConnected());
    server.speakAgain();
    EXPECT_EQ(one(), QList<QVariantList> { { 1 } });
    EXPECT_EQ(server.logins().size(), 2);
}

} // namespace
