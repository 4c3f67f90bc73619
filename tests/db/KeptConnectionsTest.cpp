// A closed embedded connection is kept for the next open of the same file on the same thread, as
// long as nothing tells it from a new one: the next user of the file finds exactly what a newly
// opened connection would find, and the file alone holds what was committed.
#include "TempFolder.h"
#include "TestDatabase.h"
#include "db/Connection.h"
#include "db/EDatabaseError.h"
#include "db/EmbeddedBackend.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace db;

namespace {

// The rows of t as a connection of another kind sees them: only what was committed.
int committedRows(const QString& path)
{
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM t", -1, &count, nullptr);
    const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(handle);
    return rows;
}

struct LeftBehind {
    const char* what;
    const char* before; // run on a connection that is then closed
    const char* next; // run on the next connection of the same thread
};

void PrintTo(const LeftBehind& leftBehind, std::ostream* out)
{
    *out << leftBehind.what;
}

class KeptConnections : public ::testing::TestWithParam<LeftBehind> { };

TEST_P(KeptConnections, TheNextConnectionFindsNothingTheLastOneLeftBehind)
{
    const LeftBehind& param = GetParam();
    TestDatabase database(QStringLiteral("CREATE TABLE t (a INT)"));
    database.connect()->execSQL(QString::fromUtf8(param.before));
    const auto next = database.connect();
    EXPECT_NO_THROW(next->execSQL(QString::fromUtf8(param.next)));
    // The next connection is in no transaction of its predecessor's: what it writes is committed.
    next->execSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(committedRows(database.path()), 1);
}

INSTANTIATE_TEST_SUITE_P(States, KeptConnections,
    ::testing::Values(LeftBehind { "an open transaction", "BEGIN TRANSACTION; INSERT INTO t VALUES (9)",
                          "SELECT COUNT(*) FROM t" },
        LeftBehind { "a temporary table", "CREATE TABLE #mine (a INT)", "CREATE TABLE #mine (b INT)" },
        LeftBehind {
            "a global temporary table", "CREATE TABLE ##held (a INT)", "CREATE TABLE ##held (b INT)" },
        LeftBehind { "an engine setting", "PRAGMA query_only = ON", "DELETE FROM t" }));

TEST(KeptConnections, AFileMovedOrReplacedWhileNoOneUsesItIsOpenedAsItIsNow)
{
    TestDatabase database(QStringLiteral("CREATE TABLE t (a INT)"));
    database.connect()->execSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    // Moved without its log: the file alone holds the committed row.
    const QString moved = database.path() + QStringLiteral(".moved");
    ASSERT_TRUE(QFile::rename(database.path(), moved));
    EXPECT_EQ(committedRows(moved), 1);
    ASSERT_TRUE(QFile::rename(moved, database.path()));

    // A reader elsewhere keeps the row written next in the log when its connection closes; the
    // row must reach the file all the same before the file is moved.
    {
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(database.path()).constData(), &reader), SQLITE_OK);
        sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(reader, "SELECT COUNT(*) FROM t", -1, &read, nullptr);
        ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
        database.connect()->execSQL(QStringLiteral("INSERT INTO t VALUES (2)"));
        sqlite3_finalize(read);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
    }
    ASSERT_TRUE(QFile::rename(database.path(), moved));
    Connection atNewPlace;
    atNewPlace.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + moved);
    atNewPlace.open();
    EXPECT_EQ(atNewPlace.execSQL(QStringLiteral("INSERT INTO t VALUES (3)")), 1);
    atNewPlace.close();
    EXPECT_EQ(committedRows(moved), 3);

    // A new file at the old path, which may well get the old file's inode.
    embedded::createDatabaseFile(database.path());
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name = 't'")).toInt(), 0);
}

} // namespace
