// A connection keeps its translations and its own prepared statements while the schema they were
// made for holds: a change by another connection, or by this one, is never answered from them.
#include "ClientDatabase.h"
#include "db/EDatabaseError.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Another connection to the file, beside the client layer, as another process would reach it.
class RawConnection {
public:
    explicit RawConnection(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~RawConnection() { sqlite3_close(handle_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void exec(const char* sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(handle_, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    }

private:
    sqlite3* handle_ = nullptr;
};

QString sum(db::Connection& connection, const QString& table)
{
    return ClientDatabase::query(connection, QStringLiteral("SELECT x + x AS v FROM ") + table)
        .value()
        .toString();
}

// The sum of `table` twice, with a change of the schema elsewhere in between, which the second
// translation outlives: a translation kept from then on is what the cases below must not misuse.
QString sumKeptAcrossAnotherChange(db::Connection& connection, const QString& table)
{
    const QString first = sum(connection, table);
    connection.execSQL("CREATE TABLE ##elsewhere (y INT)");
    connection.execSQL("DROP TABLE ##elsewhere");
    const QString second = sum(connection, table);
    return first == second ? second : first + QStringLiteral(" then ") + second;
}

// "x + x" adds numbers and joins text, so the same text translates differently by the column's type.
TEST(KeptTranslations, AnotherConnectionsSchemaChangeIsSeenAtOnce)
{
    ClientDatabase database(
        QStringLiteral("CREATE TABLE T (x VARCHAR(10)); INSERT INTO T (x) VALUES ('ab')"));
    auto connection = database.connect();
    EXPECT_EQ(sumKeptAcrossAnotherChange(*connection, "T"), "abab");

    RawConnection(database.path()).exec("DROP TABLE T; CREATE TABLE T (x INT); INSERT INTO T (x) VALUES (5)");
    EXPECT_EQ(sum(*connection, "T"), "10");
}

// Whatever the translator comes to know of a view, it must follow the table the view reads.
TEST(KeptTranslations, AViewFollowsTheTableItReads)
{
    ClientDatabase database(QStringLiteral(
        "CREATE TABLE T (x VARCHAR(10)); INSERT INTO T (x) VALUES ('ab'); CREATE VIEW V AS SELECT x FROM T"));
    auto connection = database.connect();
    EXPECT_EQ(sumKeptAcrossAnotherChange(*connection, "V"), "abab");

    RawConnection(database.path()).exec("DROP TABLE T; CREATE TABLE T (x INT); INSERT INTO T (x) VALUES (5)");
    EXPECT_EQ(sum(*connection, "V"), "10");
}

// An INSERT without a column list fills every column but the one that counts up by itself, so its
// translation follows that column even when nothing else of the table changed.
TEST(KeptTranslations, AnInsertWithoutAColumnListFollowsWhichColumnCountsUp)
{
    ClientDatabase database;
    RawConnection(database.path()).exec("CREATE TABLE T (id INTEGER PRIMARY KEY AUTOINCREMENT, x INT)");
    auto connection = database.connect();
    const QString insert = QStringLiteral("INSERT INTO T VALUES (7)");
    connection->execSQL(insert);
    connection->execSQL("CREATE TABLE ##elsewhere (y INT)");
    connection->execSQL("DROP TABLE ##elsewhere");
    connection->execSQL(insert);
    EXPECT_EQ(ClientDatabase::query(*connection, "SELECT SUM(x) FROM T").value().toInt(), 14);

    RawConnection(database.path()).exec("DROP TABLE T; CREATE TABLE T (id INTEGER PRIMARY KEY, x INT)");
    EXPECT_THROW(connection->execSQL(insert), EDatabaseError);
    EXPECT_EQ(ClientDatabase::query(*connection, "SELECT COUNT(*) FROM T").value().toInt(), 0);
}

TEST(KeptTranslations, AGlobalTemporaryTableMadeAgainWithOtherColumnsIsTranslatedAgain)
{
    ClientDatabase database;
    auto connection = database.connect();
    const auto remake = [&](const char* type, const char* value) {
        connection->execSQL(QStringLiteral("CREATE TABLE ##t (x %1)").arg(QLatin1String(type)));
        connection->execSQL(QStringLiteral("INSERT INTO ##t (x) VALUES (%1)").arg(QLatin1String(value)));
    };
    remake("VARCHAR(10)", "'ab'");
    EXPECT_EQ(sumKeptAcrossAnotherChange(*connection, "##t"), "abab");
    connection->execSQL("DROP TABLE ##t");
    remake("INT", "5");
    EXPECT_EQ(sum(*connection, "##t"), "10");
    connection->execSQL("DROP TABLE ##t");
    remake("VARCHAR(10)", "'cd'");
    EXPECT_EQ(sum(*connection, "##t"), "cdcd");

    // The same name made by another connection, with columns of its own.
    auto other = database.connect();
    connection->execSQL("DROP TABLE ##t");
    other->execSQL("CREATE TABLE ##t (x INT)");
    other->execSQL("INSERT INTO ##t (x) VALUES (7)");
    EXPECT_EQ(sum(*connection, "##t"), "14");

    // Made by this connection, then dropped under it and made with other columns by another.
    other->execSQL("DROP TABLE ##t");
    remake("VARCHAR(10)", "'ef'");
    EXPECT_EQ(sum(*connection, "##t"), "efef");
    other->execSQL("DROP TABLE ##t");
    other->execSQL("CREATE TABLE ##t (x INT)");
    other->execSQL("INSERT INTO ##t (x) VALUES (4)");
    EXPECT_EQ(sum(*connection, "##t"), "8");
}

TEST(KeptTranslations, TheOwnershipRecordDroppedUnderAConnectionIsMadeAgain)
{
    ClientDatabase database;
    auto connection = database.connect();
    auto other = database.connect();
    connection->execSQL("CREATE TABLE ##held (x INT)");
    connection->execSQL("DROP TABLE ##held");

    RawConnection(database.path()).exec("DROP TABLE tsql_global_temporary_tables");
    EXPECT_TRUE(ClientDatabase::query(*connection, "SELECT OBJECT_ID('tempdb..##held')").value().isNull());
    try {
        connection->execSQL("DROP TABLE ##held");
        ADD_FAILURE() << "a table nobody holds was dropped";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(),
            "Cannot drop the table '##held', because it does not exist or you do not have permission.");
    }
    connection->execSQL("CREATE TABLE ##held (x INT)");
    try {
        other->execSQL("CREATE TABLE ##held (x INT)");
        ADD_FAILURE() << "a second connection took a held name";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), "There is already an object named '##held' in the database.");
    }
    other->execSQL("INSERT INTO ##held (x) VALUES (1)");
    EXPECT_EQ(ClientDatabase::query(*connection, "SELECT COUNT(*) FROM ##held").value().toInt(), 1);
    connection->execSQL("DROP TABLE ##held");
    other->execSQL("CREATE TABLE ##held (x INT)");
}

} // namespace
