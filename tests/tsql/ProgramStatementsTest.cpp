// Every statement text the program sends, run unchanged through the client layer against a real
// database file.
#include "ClientDatabase.h"
#include "TestSchema.h"
#include "db/EDatabaseError.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Rows as "a|b;c|d", NULL as <null>.
QString describe(const TsqlResult& result)
{
    QStringList rows;
    for (const QVariantList& row : result.rows) {
        QStringList values;
        for (const QVariant& value : row)
            values.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
        rows.append(values.join(u'|'));
    }
    return rows.join(u';');
}

class ProgramDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerPasswordFunctionStandIns(); }

    TsqlResult run(const QString& tsql, const QVariantMap& parameters = {})
    {
        return ClientDatabase::query(*connection, tsql, parameters);
    }
    QString query(const QString& tsql, const QVariantMap& parameters = {})
    {
        return describe(run(tsql, parameters));
    }
    qint64 exec(const QString& tsql, const QVariantMap& parameters = {})
    {
        return ClientDatabase::exec(*connection, tsql, parameters);
    }

    ClientDatabase database { testSchema() };
    std::unique_ptr<db::Connection> connection = database.connect();
};

struct StatementCase {
    const char* tsql;
    QVariantMap parameters;
    const char* rows;
};

void PrintTo(const StatementCase& c, std::ostream* os)
{
    *os << c.tsql;
}

class ProgramStatements : public ProgramDatabase, public ::testing::WithParamInterface<StatementCase> { };

TEST_P(ProgramStatements, AnswerAsTheServerWould)
{
    EXPECT_EQ(
        query(QString::fromUtf8(GetParam().tsql), GetParam().parameters), QString::fromUtf8(GetParam().rows));
}

const char* const usersSql = "SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)\n";
const char* const findEmployee = "SELECT\n  Users.UserName,\n  EmpMast.*\nFROM\n  Users\n  LEFT JOIN EmpMast "
                                 "ON (Users.PerNo = EmpMast.PerNo)\nWHERE\n  UserName = :UserName";
const char* const telephone = "SELECT ISNULL((SELECT Office_No FROM EmpMast JOIN Users ON Users.PerNo = "
                              "EmpMast.PerNo WHERE UserName = :UserName), '')";

INSTANTIATE_TEST_SUITE_P(Statements, ProgramStatements,
    ::testing::Values(
        // Connection library.
        StatementCase {
            "SELECT ConnString, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'Cfg'", {},
            "Provider=SQLite;Data Source=cfg.db|1" },
        StatementCase {
            "SELECT HelpFile, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'EMPMAST '", {},
            "emp.chm|0" },
        StatementCase {
            "SELECT LogFile, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'UserAccess'", {},
            "|0" },
        StatementCase {
            "SELECT ConnString, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'O''Brien'",
            {}, "quoted|0" },
        StatementCase {
            "SELECT ConnString, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'Nobody'", {},
            "" },
        StatementCase { "SELECT ProgramID FROM ConnectLib (readuncommitted) ORDER BY ProgramID", {},
            "apps;Cfg;EmpMast;O'Brien;UserAccess" },
        // Access levels and users.
        StatementCase { "SELECT\n  *\nFROM\n  ACCESSv4", {},
            "1001|WARD|WDINTAKE|RUN|FA|0A6omzJbzWSOAJfBN6r{Zv;1001|WARD|WDFINDER|RUN|la|1A6omzJbzWSOAJfBN6r{"
            "Zv;1002|WARD|WDXFER|RUN|XX|2A6omzJbzWSOAJfBN6r{Zv" },
        StatementCase { "SELECT * \nFROM \n  UAMODULES", {},
            "WARD|WDINTAKE|RUN|FA|Intake|Run|Full access|1|3A6omzJbzWSOAJfBN6r{Zv" },
        StatementCase { "SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)\nwhere "
                        "USERNAME = 'admin'",
            {}, "ADMIN|1001" },
        StatementCase {
            "SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)\nwhere PERNO = '1002'",
            {}, "clerk|1002" },
        StatementCase { "SELECT\n  PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, "
                        "EMPID,BADGE_NUMBER\nFROM\n  EMPMAST\nWHERE\n  PERNO = :PerNo",
            { { "PerNo", "1001" } }, "1001|123-45-6789|John||Smith|Intake|Sgt|Smith, John|E1|B77" },
        StatementCase { findEmployee, { { "UserName", "CLERK" } },
            "clerk|1002|<null>|Ann|Q|Lee|<null>|<null>|Lee, Ann|<null>|<null>|sp|<null>" },
        StatementCase { "SELECT\n  *\nFROM\n  Users\nWHERE\n  WindowsUserName = :WindowsUserName",
            { { "WindowsUserName", "JDOE" } }, "clerk|1002|jdoe|1|enc:CLERK123|<null>|1" },
        StatementCase { "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH",
            { { "Field", "USERNAME" } }, "15" },
        StatementCase { "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH",
            { { "Field", "PwdLastChanged" } }, "23" },
        StatementCase { "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH",
            { { "Field", "NoSuchColumn" } }, "<null>" },
        StatementCase { "SELECT COLUMNPROPERTY(OBJECT_ID('NoSuchTable'), :Field, 'PRECISION') AS LENGTH",
            { { "Field", "UserName" } }, "<null>" },
        StatementCase { "SELECT ORG_STATEA\nFROM CFGAGNCY\nWHERE ORG_ABBREV = :AGCY_ABBREVIATION",
            { { "AGCY_ABBREVIATION", "wc" } }, "NY" },
        StatementCase { "SELECT dbo.fnov_CheckPassword (:UserName, :Password) AS Valid",
            { { "UserName", "admin" }, { "Password", "ADMIN123" } }, "1" },
        StatementCase { "SELECT dbo.fnov_CheckPassword (:UserName, :Password) AS Valid",
            { { "UserName", "ADMIN" }, { "Password", "admin123" } }, "0" },
        StatementCase { "SELECT TOP 1 [Name] FROM EmpMast WITH (NOLOCK) WHERE PerNo = :PerNo",
            { { "PerNo", "1002" } }, "Lee, Ann" },
        StatementCase { "SELECT TOP 1 [Name] FROM EmpMast WITH (NOLOCK) WHERE PerNo = :PerNo",
            { { "PerNo", "9999" } }, "" },
        StatementCase { telephone, { { "UserName", "admin" } }, "555-0100" },
        StatementCase { telephone, { { "UserName", "clerk" } }, "" },
        StatementCase { telephone, { { "UserName", "nobody" } }, "" },
        // Agencies.
        StatementCase { "SELECT ORG_ABBREV FROM CFGAGNCY WHERE [PRIMARY] = 1", {}, "WC" },
        StatementCase { "SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = 'sp'", {}, "State Police" },
        // Access-table maintenance.
        StatementCase { "SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, "
                        "AVAILABLE, UNIQUEKEY FROM UAMODULES WHERE SUITE = 'ward' AND MODULE = 'WDINTAKE' "
                        "AND SECTION = 'RUN' AND LEVEL = 'fa'",
            {}, "WARD|WDINTAKE|RUN|FA|Intake|Run|Full access|1|3A6omzJbzWSOAJfBN6r{Zv" },
        StatementCase { "SELECT SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY FROM ACCESSv4 WHERE SUITE = "
                        "'WARD' AND MODULE = 'WDFINDER' AND SECTION = 'RUN' AND PERNO = '1001'",
            {}, "WARD|WDFINDER|RUN|la|1001|1A6omzJbzWSOAJfBN6r{Zv" }));

TEST_F(ProgramDatabase, PasswordUpdateBatchAnswersWithTheRowCountOfItsUpdate)
{
    const QString batch = QStringLiteral(
        "UPDATE \n  Users\nSET\n  EncryptedPassword = dbo.fnov_EncryptPassword (:Password),  \n  "
        "PwdLastChanged = GETDATE(),\n"
        "  PwdChangeNow = 0\nWHERE\n  UserName = :UserName\n\nSELECT @@ROWCOUNT AS Successful");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const TsqlResult result = run(batch, { { "Password", "NEW123" }, { "UserName", "Clerk" } });
    EXPECT_EQ(result.columns, QStringList { "Successful" });
    EXPECT_EQ(describe(result), "1");
    EXPECT_EQ(
        query("SELECT EncryptedPassword, PwdChangeNow FROM Users WHERE UserName = 'clerk'"), "enc:NEW123|0");
    const QDateTime changed = QDateTime::fromString(
        run("SELECT PwdLastChanged FROM Users WHERE UserName = 'clerk'").value().toString(),
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_TRUE(changed >= before && changed <= QDateTime::currentDateTime().addSecs(1))
        << changed.toString().toStdString();

    EXPECT_EQ(query(batch, { { "Password", "X" }, { "UserName", "nobody" } }), "0");
}

TEST_F(ProgramDatabase, AccessLevelMaintenanceChangesTheTables)
{
    exec("INSERT INTO [UAMODULES] ([SUITE], [MODULE], [SECTION], [LEVEL], [MODULEDESC], [SECTIONDESC], "
         "[LEVELDESC], [AVAILABLE], [UNIQUEKEY]) "
         "VALUES (:SUITE, :MODULE, :SECTION, :LEVEL, :MODULEDESC, :SECTIONDESC, :LEVELDESC, :AVAILABLE, "
         ":UNIQUEKEY)",
        { { "SUITE", "WARD" }, { "MODULE", "WDFINDER" }, { "SECTION", "RUN" }, { "LEVEL", "LA" },
            { "MODULEDESC", "Finder" }, { "SECTIONDESC", "Run" }, { "LEVELDESC", "Limited" },
            { "AVAILABLE", true }, { "UNIQUEKEY", "4A6omzJbzWSOAJfBN6r{Zv" } });
    EXPECT_EQ(query("SELECT COUNT(*) FROM UAMODULES"), "2");

    exec("UPDATE [ACCESSv4] SET [LEVEL] = :LEVEL WHERE [UNIQUEKEY] = :Old_UNIQUEKEY",
        { { "LEVEL", "FA" }, { "Old_UNIQUEKEY", "1A6omzJbzWSOAJfBN6r{Zv" } });
    EXPECT_EQ(query("SELECT Level FROM AccessV4 WHERE UNIQUEKEY = '1A6omzJbzWSOAJfBN6r{Zv'"), "FA");

    exec("DELETE FROM UAMODULES WHERE SUITE = 'WARD' AND MODULE = 'WDINTAKE' AND SECTION = 'RUN' AND LEVEL "
         "= 'FA'"
         " DELETE FROM ACCESSv4 WHERE SUITE = 'WARD' AND MODULE = 'WDINTAKE' AND SECTION = 'RUN' AND LEVEL "
         "= 'FA'");
    EXPECT_EQ(query("SELECT MODULE FROM UAMODULES"), "WDFINDER");
    EXPECT_EQ(query("SELECT Module FROM AccessV4 ORDER BY Module"), "WDFINDER;WDXFER");
}

// The record lock as the data components take it: claim, holder row, refusal elsewhere, release.
TEST_F(ProgramDatabase, RecordLockStatementsRunUnchanged)
{
    const QString table = QStringLiteral("[tempdb].[dbo].[##LOCK-MAST.UAMODULES.3A6omzJbzWSOAJfBN6r{Zv]");
    const QString create = QStringLiteral("CREATE TABLE ") + table + QStringLiteral("(")
        + QStringLiteral("  DatabaseName VARCHAR(30),") + QStringLiteral("  TableName    VARCHAR(100),")
        + QStringLiteral("  UniqueKey    VARCHAR(22),") + QStringLiteral("  ComputerName VARCHAR(30),")
        + QStringLiteral("  UserName     VARCHAR(30),") + QStringLiteral("  ProgramName  VARCHAR(30),")
        + QStringLiteral("  TimeLocked   DateTime") + QStringLiteral(")");
    connection->execSQL(create);
    connection->execSQL(QStringLiteral("INSERT INTO ") + table
        + QStringLiteral("  (DatabaseName, TableName, UniqueKey, ComputerName, ")
        + QStringLiteral("UserName, ProgramName, TimeLocked) ") + QStringLiteral("VALUES ")
        + QStringLiteral("  ('MAST', 'UAMODULES', '3A6omzJbzWSOAJfBN6r{Zv', 'WS-07', 'o''neil', 'wardline', "
                         "'3/14/2024 1:05:09 PM')"));

    const auto other = database.connect();
    try {
        other->execSQL(create);
        ADD_FAILURE() << "a second connection claimed a held record";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(),
            "There is already an object named '##LOCK-MAST.UAMODULES.3A6omzJbzWSOAJfBN6r{Zv' in the "
            "database.");
    }
    EXPECT_EQ(describe(ClientDatabase::query(*other, QStringLiteral("SELECT * FROM ") + table)),
        "MAST|UAMODULES|3A6omzJbzWSOAJfBN6r{Zv|WS-07|o'neil|wardline|2024-03-14 13:05:09.000");

    connection->execSQL(QStringLiteral("DROP TABLE ") + table);
    EXPECT_THROW(ClientDatabase::query(*other, QStringLiteral("SELECT * FROM ") + table), EDatabaseError);
    other->execSQL(create);
    other->close();
    connection->execSQL(create);
}

} // namespace
