// Global temporary tables: one creator per name across connections and processes, seen by all,
// gone when the creator closes or dies.
#include "ClientDatabase.h"
#include "db/EDatabaseError.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sqlite3.h>

namespace {

const QString lockTable = QStringLiteral("[tempdb].[dbo].[##LOCK-MAST.UAMODULES.0A6omzJbzWSOAJfBN6r{Zv]");

QString createLock(const QString& table)
{
    return QStringLiteral("CREATE TABLE ") + table
        + QStringLiteral("(  DatabaseName VARCHAR(30),  TableName    VARCHAR(100),  UniqueKey    "
                         "VARCHAR(22),  ComputerName VARCHAR(30),"
                         "  UserName     VARCHAR(30),  ProgramName  VARCHAR(30),  TimeLocked   DateTime)");
}

QString insertHolder(const QString& table, const QString& user)
{
    return QStringLiteral("INSERT INTO ") + table
        + QStringLiteral(
            "  (DatabaseName, TableName, UniqueKey, ComputerName, UserName, ProgramName, TimeLocked) VALUES "
            "  ('MAST', 'UAMODULES', '0A6omzJbzWSOAJfBN6r{Zv', 'WS-01', ")
        + QStringLiteral("'%1', 'wardline', '2024-03-14 13:05:09')")
              .arg(QString(user).replace(u'\'', QStringLiteral("''")));
}

QString errorOf(db::Connection& connection, const QString& tsql)
{
    try {
        connection.execSQL(tsql);
    } catch (const EDatabaseError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// Physical tables whose name starts with ##, as any raw reader of the file would see them.
int storedGlobalTables(const QString& file)
{
    sqlite3* handle = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name LIKE '##%'",
        -1, &statement, nullptr);
    sqlite3_step(statement);
    const int count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return count;
}

class GlobalTemporaryTables : public ::testing::Test {
protected:
    QString file() const { return database.path(); }
    std::unique_ptr<db::Connection> open() const { return database.connect(); }
    static TsqlResult query(db::Connection& connection, const QString& tsql)
    {
        return ClientDatabase::query(connection, tsql);
    }

    ClientDatabase database;
};

TEST_F(GlobalTemporaryTables, OneConnectionCreatesEveryConnectionSees)
{
    auto first = open();
    auto second = open();
    first->execSQL(createLock(lockTable));
    first->execSQL(insertHolder(lockTable, "o'neil"));

    EXPECT_EQ(errorOf(*second, createLock(lockTable)),
        "There is already an object named '##LOCK-MAST.UAMODULES.0A6omzJbzWSOAJfBN6r{Zv' in the database.");
    EXPECT_EQ(errorOf(*first, createLock(lockTable)),
        "There is already an object named '##LOCK-MAST.UAMODULES.0A6omzJbzWSOAJfBN6r{Zv' in the database.");
    const TsqlResult seen = query(*second, QStringLiteral("SELECT * FROM ") + lockTable);
    EXPECT_EQ(seen.columns,
        (QStringList { "DatabaseName", "TableName", "UniqueKey", "ComputerName", "UserName", "ProgramName",
            "TimeLocked" }));
    ASSERT_EQ(seen.rows.size(), 1);
    EXPECT_EQ(seen.rows[0][4].toString(), "o'neil");
    EXPECT_EQ(seen.rows[0][6].toString(), "2024-03-14 13:05:09.000");
    EXPECT_FALSE(query(*second, "SELECT OBJECT_ID('tempdb..[##LOCK-MAST.UAMODULES.0A6omzJbzWSOAJfBN6r{Zv]')")
                     .value()
                     .isNull());
}

TEST_F(GlobalTemporaryTables, NamesCompareWithoutCase)
{
    auto first = open();
    auto second = open();
    first->execSQL("CREATE TABLE ##Lock_a (x INT)");
    EXPECT_EQ(errorOf(*second, "CREATE TABLE [tempdb].[dbo].[##LOCK_A] (x INT)"),
        "There is already an object named '##LOCK_A' in the database.");
    second->execSQL("INSERT INTO tempdb..##LOCK_a (x) VALUES (7)");
    EXPECT_EQ(query(*first, "SELECT x FROM ##lock_A").value().toInt(), 7);
}

TEST_F(GlobalTemporaryTables, ClosingTheCreatorDropsItsTablesOnly)
{
    auto first = open();
    auto second = open();
    first->execSQL(createLock(lockTable));
    first->execSQL("CREATE TABLE ##other (x INT)");
    second->execSQL("CREATE TABLE ##kept (x INT)");
    first.reset();

    EXPECT_THROW(query(*second, QStringLiteral("SELECT * FROM ") + lockTable), EDatabaseError);
    EXPECT_TRUE(query(*second, "SELECT OBJECT_ID('tempdb..##other')").value().isNull());
    EXPECT_EQ(query(*second, "SELECT COUNT(*) FROM ##kept").value().toInt(), 0);
    second->execSQL(createLock(lockTable));
    EXPECT_EQ(storedGlobalTables(file()), 2);
}

TEST_F(GlobalTemporaryTables, DropFreesTheNameAndAnotherConnectionMayDrop)
{
    auto first = open();
    auto second = open();
    first->execSQL(createLock(lockTable));
    first->execSQL(QStringLiteral("DROP TABLE ") + lockTable);
    second->execSQL(createLock(lockTable));
    first->execSQL(QStringLiteral("DROP TABLE ") + lockTable);
    EXPECT_EQ(errorOf(*first, QStringLiteral("DROP TABLE ") + lockTable),
        "Cannot drop the table '##LOCK-MAST.UAMODULES.0A6omzJbzWSOAJfBN6r{Zv', because it does not exist or "
        "you do not have permission.");

    // The first connection's later close must not drop a table another connection created since.
    first->execSQL("CREATE TABLE ##shared (x INT)");
    second->execSQL("DROP TABLE ##shared");
    second->execSQL("CREATE TABLE ##shared (x INT)");
    first.reset();
    EXPECT_EQ(query(*second, "SELECT COUNT(*) FROM ##shared").value().toInt(), 0);
}

TEST_F(GlobalTemporaryTables, NamesWithDotsDashesQuotesAndBrackets)
{
    auto connection = open();
    for (const QString& name : { QStringLiteral("[tempdb].[dbo].[##LOCK-O'Brien \"x\".T-1.K]"),
             QStringLiteral("[tempdb].[dbo].[##a]]b]"),
             QStringLiteral("[tempdb].[dbo].[##LOCK-ДБ.Таблица.ключ]") }) {
        connection->execSQL(createLock(name));
        connection->execSQL(insertHolder(name, "u"));
        EXPECT_EQ(query(*connection, QStringLiteral("SELECT UserName FROM ") + name).value().toString(), "u")
            << name.toStdString();
        connection->execSQL(QStringLiteral("DROP TABLE ") + name);
    }
    EXPECT_EQ(storedGlobalTables(file()), 0);
    // An unescaped ] ends the name: the rest is a syntax error, never another statement.
    connection->execSQL("CREATE TABLE x (y INT)");
    EXPECT_EQ(errorOf(*connection, createLock("[tempdb].[dbo].[##a]; DROP TABLE x; --]")),
        "Incorrect syntax near the end of the statement.");
    EXPECT_EQ(query(*connection, "SELECT COUNT(*) FROM x").value().toInt(), 0);
    EXPECT_EQ(storedGlobalTables(file()), 0);
}

TEST_F(GlobalTemporaryTables, ValuesAreFittedToTheDeclaredColumns)
{
    auto connection = open();
    connection->execSQL(createLock(lockTable));
    EXPECT_EQ(errorOf(*connection, insertHolder(lockTable, QString(31, u'u'))),
        "String or binary data would be truncated in table '##LOCK-MAST.UAMODULES.0A6omzJbzWSOAJfBN6r{Zv', "
        "column 'UserName'. "
        "Truncated value: 'uuuuuuuuuuuuuuuuuuuuuuuuuuuuuu'.");
    EXPECT_EQ(query(*connection, QStringLiteral("SELECT COUNT(*) FROM ") + lockTable).value().toInt(), 0);
}

// --- across processes ---

class Holder {
public:
    Holder(const QString& database, const QString& table)
    {
        QString bin = qEnvironmentVariable("WARDLINE_BUILD_DIR");
        bin = bin.isEmpty() ? QCoreApplication::applicationDirPath() : bin + QStringLiteral("/bin");
        process.start(bin + QStringLiteral("/tsql_temp_table_holder"), { database, table });
    }
    ~Holder()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Ends the holder as a crash would, without a chance to clean up; false when it does not end.
    bool killed()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        return process.waitForFinished(10000);
    }

    // The holder's first line: "created" or "error: ...".
    QString answer()
    {
        while (!process.canReadLine() && process.waitForReadyRead(10000)) { }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    QProcess process;
};

TEST_F(GlobalTemporaryTables, AnotherProcessHoldsTheNameUntilItCloses)
{
    auto connection = open();
    Holder holder(file(), "##held");
    ASSERT_EQ(holder.answer(), "created");

    EXPECT_EQ(errorOf(*connection, "CREATE TABLE ##held (x INT)"),
        "There is already an object named '##held' in the database.");
    const TsqlResult row = query(*connection, "SELECT Holder, Pid FROM [tempdb].[dbo].[##held]");
    EXPECT_EQ(row.rows, (QList<QVariantList> { { "holder", qlonglong(holder.process.processId()) } }));

    holder.process.closeWriteChannel();
    ASSERT_TRUE(holder.process.waitForFinished(10000));
    EXPECT_EQ(holder.process.exitCode(), 0);
    EXPECT_THROW(query(*connection, "SELECT * FROM ##held"), EDatabaseError);
    connection->execSQL("CREATE TABLE ##held (x INT)");
}

TEST_F(GlobalTemporaryTables, KilledHolderReleasesTheName)
{
    auto connection = open();
    Holder holder(file(), "##LOCK-MAST.UAMODULES.K");
    ASSERT_EQ(holder.answer(), "created");
    EXPECT_FALSE(
        query(*connection, "SELECT OBJECT_ID('tempdb..[##LOCK-MAST.UAMODULES.K]')").value().isNull());
    EXPECT_EQ(errorOf(*connection, createLock("[tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]")),
        "There is already an object named '##LOCK-MAST.UAMODULES.K' in the database.");
    EXPECT_EQ(query(*connection, "SELECT * FROM [tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]").rows.size(), 1);

    ASSERT_TRUE(holder.killed());
    EXPECT_EQ(holder.process.exitStatus(), QProcess::CrashExit);

    EXPECT_THROW(
        query(*connection, "SELECT * FROM [tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]"), EDatabaseError);
    EXPECT_TRUE(query(*connection, "SELECT OBJECT_ID('tempdb..[##LOCK-MAST.UAMODULES.K]')").value().isNull());
    connection->execSQL(createLock("[tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]"));
    EXPECT_EQ(storedGlobalTables(file()), 1);
}

// A connection that claimed a name and has not heard of anyone else since skips asking who holds
// it; a name dropped and taken by others meanwhile is asked about again.
TEST_F(GlobalTemporaryTables, ANameTakenOverByAKilledHolderIsClearedForItsFirstClaimant)
{
    auto connection = open();
    auto other = open();
    connection->execSQL("CREATE TABLE ##taken (x INT)");
    connection->execSQL("INSERT INTO ##taken (x) VALUES (1)");
    other->execSQL("DROP TABLE ##taken");
    Holder holder(file(), "##taken");
    ASSERT_EQ(holder.answer(), "created");
    ASSERT_TRUE(holder.killed());

    EXPECT_THROW(connection->execSQL("INSERT INTO ##taken (x) VALUES (2)"), EDatabaseError);
    EXPECT_EQ(storedGlobalTables(file()), 0);
    connection->execSQL("CREATE TABLE ##taken (x INT)");
}

TEST_F(GlobalTemporaryTables, AClaimRolledBackWithItsTransactionHoldsNothing)
{
    auto connection = open();
    auto other = open();
    connection->execSQL("BEGIN TRANSACTION");
    connection->execSQL("CREATE TABLE ##undone (x INT)");
    connection->execSQL("ROLLBACK");
    EXPECT_EQ(errorOf(*connection, "DROP TABLE ##undone"),
        "Cannot drop the table '##undone', because it does not exist or you do not have permission.");
    other->execSQL("CREATE TABLE ##undone (x INT)");
    EXPECT_EQ(errorOf(*connection, "CREATE TABLE ##undone (x INT)"),
        "There is already an object named '##undone' in the database.");
}

TEST_F(GlobalTemporaryTables, NewConnectionsClearTablesOfKilledHolders)
{
    {
        Holder holder(file(), "##orphan");
        ASSERT_EQ(holder.answer(), "created");
        ASSERT_TRUE(holder.killed());
    }
    EXPECT_EQ(storedGlobalTables(file()), 1);
    auto connection = open();
    EXPECT_EQ(storedGlobalTables(file()), 0);
}

TEST_F(GlobalTemporaryTables, ProcessesRacingForOneNameLeaveExactlyOneHolder)
{
    std::vector<std::unique_ptr<Holder>> holders;
    for (int i = 0; i < 6; ++i)
        holders.push_back(std::make_unique<Holder>(file(), "##contested"));
    int created = 0;
    for (const auto& holder : holders) {
        const QString answer = holder->answer();
        if (answer == QLatin1String("created"))
            ++created;
        else
            EXPECT_EQ(answer, "error: There is already an object named '##contested' in the database.");
    }
    EXPECT_EQ(created, 1);
}

} // namespace
