// The connection library read through the configuration-info component, and the connection
// component that draws its connection string from it, against real embedded databases.
#include "SuiteTree.h"
#include "TestDatabase.h"
#include "data/DataSetHelpers.h"
#include "data/TOvConfigInfo.h"
#include "data/TOvSQLDatabase.h"
#include "db/EDatabaseError.h"
#include "embedded/EmbeddedSchema.h"

#include <gtest/gtest.h>

namespace {

QString sqlText(const QString& value)
{
    return u'\'' + QString(value).replace(u'\'', QLatin1String("''")) + u'\'';
}

class ConnectionLibraryTest : public ::testing::Test {
protected:
    // The program's own databases, each with a table that says which one it is.
    TestDatabase emp { QStringLiteral(
        "CREATE TABLE WhoAmI (Name VARCHAR(10)); INSERT INTO WhoAmI VALUES ('emp')") };
    TestDatabase other { QStringLiteral(
        "CREATE TABLE WhoAmI (Name VARCHAR(10)); INSERT INTO WhoAmI VALUES ('other')") };
    // The configuration database with the engine's own tables, ConnectLib among them.
    TestDatabase library;
    SuiteTree tree { QStringLiteral("Orvane.App") };
    QObject owner;

    void SetUp() override
    {
        server::createServerSchema(*library.connect());
        tree.write(QStringLiteral("Orvane.Cfg/Orvane.ini"),
            ("[Paths]\nHelpPath=suite.chm\nLogPath=suite.log\n[DataProvider]\nConnStr="
                + library.connectionString() + "\n")
                .toUtf8());
        addRow(QStringLiteral("EmpMast"), emp.connectionString(), QStringLiteral("emp.chm"),
            QStringLiteral("emp.log"), false);
        addRow(QStringLiteral("Cfg"), other.connectionString(), QStringLiteral("own.chm"),
            QStringLiteral("own.log"), true);
        addRow(QStringLiteral("O'Brien"), QStringLiteral("Provider=SQLite;Data Source=quoted.db"), QString(),
            QString(), false);
    }

    void addRow(const QString& program, const QString& connection, const QString& help, const QString& log,
        bool useInitial)
    {
        library.connect()->execSQL(
            QStringLiteral("INSERT INTO ConnectLib VALUES (%1, %2, %3, %4, %5)")
                .arg(sqlText(program), sqlText(connection), sqlText(help), sqlText(log))
                .arg(useInitial ? 1 : 0));
    }

    std::unique_ptr<TOvConfigInfo> configInfo()
    {
        return std::make_unique<TOvConfigInfo>(&owner, tree.environment());
    }
};

TEST_F(ConnectionLibraryTest, ValuesComeFromTheProgramsRowOrTheFile)
{
    const auto info = configInfo();
    const struct {
        QString program;
        QString connection;
        QString help;
        QString log;
    } cases[] = {
        { QStringLiteral("EmpMast"), emp.connectionString(), QStringLiteral("emp.chm"),
            QStringLiteral("emp.log") },
        // UseInitial: the file's values, whatever the row holds.
        { QStringLiteral("Cfg"), library.connectionString(), QStringLiteral("suite.chm"),
            QStringLiteral("suite.log") },
        { QStringLiteral("Missing"), QString(), QString(), QString() },
        // The quote is doubled inside the literal: the row is found, and no identifier can widen the query.
        { QStringLiteral("O'Brien"), QStringLiteral("Provider=SQLite;Data Source=quoted.db"), QString(),
            QString() },
        { QStringLiteral("x' OR '1'='1"), QString(), QString(), QString() },
        { QString(), QString(), QString(), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(info->GetConnectString(c.program), c.connection);
        EXPECT_EQ(info->GetHelpPath(c.program), c.help);
        EXPECT_EQ(info->GetLogPath(c.program), c.log);
    }
    EXPECT_EQ(info->OvVersion(), QStringLiteral("2.1"));
}

TEST_F(ConnectionLibraryTest, TheOverlayReachesPerProgramConnectionStrings)
{
    const auto info = configInfo();
    info->SetConnectionStringOverlay(QStringLiteral("Workstation ID=WS1;Provider=SQLite"));
    EXPECT_EQ(
        info->GetConnectString(QStringLiteral("EmpMast")), emp.connectionString() + ";Workstation ID=WS1");
    EXPECT_EQ(
        info->GetConnectString(QStringLiteral("Cfg")), library.connectionString() + ";Workstation ID=WS1");
}

TEST_F(ConnectionLibraryTest, TheProgramListIsSortedAndReplacesTheListsContents)
{
    const auto info = configInfo();
    QStringList programs { QStringLiteral("stale") };
    info->GetProgramList(programs);
    EXPECT_EQ(programs, (QStringList { "Cfg", "EmpMast", "O'Brien" }));

    library.connect()->execSQL(QStringLiteral("DELETE FROM ConnectLib"));
    info->GetProgramList(programs);
    EXPECT_TRUE(programs.isEmpty());
}

TEST_F(ConnectionLibraryTest, FailuresPropagateOutsideDesignModeAndLeaveTheListAlone)
{
    const auto info = configInfo();
    library.connect()->execSQL(QStringLiteral("DROP TABLE ConnectLib"));
    EXPECT_THROW(info->GetConnectString(QStringLiteral("EmpMast")), EDatabaseError);
    QStringList programs { QStringLiteral("kept") };
    EXPECT_THROW(info->GetProgramList(programs), EDatabaseError);
    EXPECT_EQ(programs, QStringList { QStringLiteral("kept") });
}

TEST_F(ConnectionLibraryTest, InDesignModeAFailureAsksOnceAndYesSkipsEveryLaterLookup)
{
    const auto info = configInfo();
    info->setDesigning(true);
    QStringList questions;
    info->setLookupErrorQuestion([&](const QString& text) {
        questions.append(text);
        return true;
    });
    library.connect()->execSQL(QStringLiteral("DROP TABLE ConnectLib"));
    EXPECT_EQ(info->GetConnectString(QStringLiteral("EmpMast")), QString());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Exception: ")));
    EXPECT_TRUE(questions[0].endsWith(QStringLiteral("\n\nDo you want to skip similar lookup operations?")));

    EXPECT_TRUE(info->SkipLookups());
    QStringList programs { QStringLiteral("kept") };
    info->GetProgramList(programs);
    EXPECT_EQ(info->GetHelpPath(QStringLiteral("EmpMast")), QString());
    EXPECT_EQ(programs, QStringList { QStringLiteral("kept") });
    EXPECT_EQ(questions.size(), 1);
    info->SetSkipLookups(false);
}

class SQLDatabaseTest : public ConnectionLibraryTest {
protected:
    QString whoAmI(db::Connection& connection)
    {
        std::unique_ptr<db::Query> query(connection.createDataSet());
        query->setSQLText(QStringLiteral("SELECT Name FROM WhoAmI"));
        query->open();
        return query->field(0).asString();
    }
};

TEST_F(SQLDatabaseTest, ANewConnectionHasNothingAndNeverPrompts)
{
    TOvSQLDatabase database;
    EXPECT_EQ(database.connectionString(), QString());
    EXPECT_FALSE(database.loginPrompt());
    EXPECT_EQ(database.ProgramName(), QString());
    EXPECT_EQ(database.OvConfigInfo(), nullptr);
    EXPECT_EQ(database.OvVersion(), QStringLiteral("2.1"));
    EXPECT_EQ(database.Options().defaultLockTimeout(), -1);
    EXPECT_FALSE(database.Options().keepDesignConnected());
    EXPECT_EQ(database.Options().provider(), db::Provider::Auto);
    EXPECT_EQ(database.HelpFilePath(), QString());
    EXPECT_EQ(database.LogFilePath(), QString());
}

TEST_F(SQLDatabaseTest, ProgramNameAndBindingFollowTheirRefreshAndClearRules)
{
    const auto info = configInfo();
    TOvSQLDatabase database(&owner);

    // Binding without a program name looks nothing up and leaves a given string alone.
    database.setConnectionString(QStringLiteral("given"));
    database.SetOvConfigInfo(info.get());
    EXPECT_EQ(database.connectionString(), QStringLiteral("given"));
    // An empty name over an empty name leaves it alone too.
    database.SetProgramName(QString());
    EXPECT_EQ(database.connectionString(), QStringLiteral("given"));

    database.setLoginPrompt(true);
    database.SetProgramName(QStringLiteral("EmpMast"));
    EXPECT_EQ(database.connectionString(), emp.connectionString());
    EXPECT_FALSE(database.loginPrompt());
    EXPECT_EQ(database.HelpFilePath(), QStringLiteral("emp.chm"));
    EXPECT_EQ(database.LogFilePath(), QStringLiteral("emp.log"));

    database.SetProgramName(QString());
    EXPECT_EQ(database.connectionString(), QString());
    EXPECT_EQ(database.HelpFilePath(), QString());

    database.SetProgramName(QStringLiteral("Cfg"));
    EXPECT_EQ(database.connectionString(), library.connectionString());
    EXPECT_EQ(database.HelpFilePath(), QStringLiteral("suite.chm"));
    database.SetOvConfigInfo(nullptr);
    EXPECT_EQ(database.connectionString(), QString());
    EXPECT_EQ(database.HelpFilePath(), QString());
    EXPECT_EQ(database.ProgramName(), QStringLiteral("Cfg"));

    database.setLoginPrompt(true);
    database.SetOvConfigInfo(info.get());
    EXPECT_EQ(database.connectionString(), library.connectionString());
    EXPECT_FALSE(database.loginPrompt());
}

TEST_F(SQLDatabaseTest, AChangedRowIsUsedAtTheNextConnect)
{
    const auto info = configInfo();
    TOvSQLDatabase database(&owner);
    database.SetOvConfigInfo(info.get());
    database.SetProgramName(QStringLiteral("EmpMast"));
    EXPECT_EQ(whoAmI(database), QStringLiteral("emp"));

    library.connect()->execSQL(
        QStringLiteral("UPDATE ConnectLib SET ConnString = %1 WHERE ProgramID = 'EmpMast'")
            .arg(sqlText(other.connectionString())));
    EXPECT_EQ(whoAmI(database), QStringLiteral("emp")); // still connected
    database.close();
    database.setConnectionString(QStringLiteral("overwritten by the connect step"));
    EXPECT_EQ(whoAmI(database), QStringLiteral("other"));
    EXPECT_EQ(database.connectionString(), other.connectionString());
}

TEST_F(SQLDatabaseTest, AFailedLookupLeavesTheConnectionStringAsItWas)
{
    const auto info = configInfo();
    TOvSQLDatabase database(&owner);
    database.SetOvConfigInfo(info.get());
    database.SetProgramName(QStringLiteral("EmpMast"));
    library.connect()->execSQL(QStringLiteral("DROP TABLE ConnectLib"));
    EXPECT_THROW(database.SetProgramName(QStringLiteral("Cfg")), EDatabaseError);
    EXPECT_EQ(database.connectionString(), emp.connectionString());
    EXPECT_THROW(database.open(), EDatabaseError);
    EXPECT_FALSE(database.isConnected());
}

TEST_F(SQLDatabaseTest, AProgramWithoutARowFailsAtConnect)
{
    const auto info = configInfo();
    TOvSQLDatabase database(&owner);
    database.SetOvConfigInfo(info.get());
    database.SetProgramName(QStringLiteral("Missing"));
    EXPECT_EQ(database.connectionString(), QString());
    EXPECT_THROW(database.open(), EDatabaseError);
}

TEST_F(SQLDatabaseTest, CreatedDataSetsAreLockingQueriesOnThisConnection)
{
    TOvSQLDatabase database(&owner);
    std::unique_ptr<TOvMSQuery> query(database.createDataSet());
    EXPECT_EQ(query->connection(), &database);
    EXPECT_FALSE(query->isDesigning());
    EXPECT_EQ(query->owner(), nullptr);

    database.setDesigning(true);
    auto* owned = database.createDataSet(&owner);
    EXPECT_TRUE(owned->isDesigning());
    EXPECT_EQ(owned->owner(), &owner);
}

TEST_F(SQLDatabaseTest, LookupsThroughItReadWithTheSuitesQuery)
{
    const auto info = configInfo();
    TOvSQLDatabase database(&owner);
    database.SetOvConfigInfo(info.get());
    database.SetProgramName(QStringLiteral("EmpMast"));
    database.execSQL(QStringLiteral("INSERT INTO WhoAmI VALUES ('padded   ')"));
    const QString sql = QStringLiteral("SELECT Name FROM WhoAmI WHERE Name <> :Skip ORDER BY Name DESC");
    // The suite's query trims trailing blanks of variable-length text; the client layer's does not.
    EXPECT_EQ(LookupValue(database, sql, { QStringLiteral("emp") }), QVariant(QStringLiteral("padded")));
    EXPECT_EQ(
        LookupValue(*emp.connect(), sql, { QStringLiteral("emp") }), QVariant(QStringLiteral("padded   ")));
}

TEST_F(SQLDatabaseTest, InDesignModeItBindsToTheOwnersConfigInfoAndLetsGoWhenItIsRemoved)
{
    platform::Component designer;
    designer.setDesigning(true);
    auto* info = new TOvConfigInfo(&designer, tree.environment());
    info->setLookupErrorQuestion([](const QString& text) -> bool {
        ADD_FAILURE() << text.toStdString();
        return false;
    });
    auto* database = new TOvSQLDatabase(&designer);
    ASSERT_EQ(database->OvConfigInfo(), info);
    database->SetProgramName(QStringLiteral("EmpMast"));
    EXPECT_EQ(database->connectionString(), emp.connectionString());
    delete info;
    EXPECT_EQ(database->OvConfigInfo(), nullptr);
    EXPECT_EQ(database->connectionString(), QString());
}

TEST_F(SQLDatabaseTest, OutsideDesignModeARemovedConfigInfoLeavesTheConnectionStringAndNoDanglingBinding)
{
    auto info = configInfo();
    TOvSQLDatabase database(&owner);
    EXPECT_EQ(database.OvConfigInfo(), nullptr); // no automatic binding at run time
    database.SetOvConfigInfo(info.get());
    database.SetProgramName(QStringLiteral("EmpMast"));
    info.reset();
    EXPECT_EQ(database.OvConfigInfo(), nullptr);
    EXPECT_EQ(database.connectionString(), emp.connectionString());
    EXPECT_EQ(database.HelpFilePath(), QString());
    EXPECT_EQ(whoAmI(database), QStringLiteral("emp"));
}

} // namespace
