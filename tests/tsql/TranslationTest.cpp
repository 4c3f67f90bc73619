#include "db/EDatabaseError.h"
#include "db/tsql/Translator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using db::tsql::Session;
using db::tsql::Statement;

namespace {

// Translation asks the connection for the temporary tables, the types of the columns it names
// and the functions the server side registered; an in-memory one with a few tables serves.
class TranslationFixture {
public:
    TranslationFixture()
    {
        sqlite3_open(":memory:", &handle_);
        sqlite3_exec(handle_,
            "CREATE TABLE T (a INT, b VARCHAR(10), c VARCHAR(10), d INT, x INT);"
            "CREATE TABLE EmpMast (FNAME VARCHAR(20), LNAME VARCHAR(20), Hired DATETIME, Born DATE)",
            nullptr, nullptr, nullptr);
        // The password functions the server side registers; translation only asks that they exist.
        for (const char* name : { "fnov_CheckPassword", "fnov_EncryptPassword" })
            sqlite3_create_function(handle_, name, -1, SQLITE_UTF8, nullptr, noFunction, nullptr, nullptr);
        session_ = std::make_unique<Session>(handle_, QString());
    }
    ~TranslationFixture()
    {
        session_.reset();
        sqlite3_close(handle_);
    }

    // The statements of a translation, one per line; special kinds described in brackets.
    QString translate(const QString& tsql) const
    {
        QStringList lines;
        const db::tsql::Translation translation = session_->translate(tsql);
        for (const Statement& statement : translation.statements) {
            switch (statement.kind) {
            case Statement::Kind::Plain:
                lines.append(statement.sql);
                break;
            case Statement::Kind::Call:
                lines.append(
                    QStringLiteral("[call %1(%2) return %3]")
                        .arg(statement.procedure, statement.arguments.join(u','), statement.returnParameter));
                break;
            case Statement::Kind::CreateGlobalTemporaryTable:
                lines.append(QStringLiteral("[create %1]").arg(statement.globalTemporaryName));
                break;
            case Statement::Kind::DropGlobalTemporaryTable:
                lines.append(QStringLiteral("[drop %1]").arg(statement.globalTemporaryName));
                break;
            }
        }
        if (!translation.rest.isEmpty())
            lines.append(translate(translation.rest));
        return lines.join(u'\n');
    }

private:
    static void noFunction(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

    sqlite3* handle_ = nullptr;
    std::unique_ptr<Session> session_;
};

struct TranslationCase {
    const char* tsql;
    const char* sqlite;
};

void PrintTo(const TranslationCase& c, std::ostream* os)
{
    *os << c.tsql;
}

class Translations : public ::testing::TestWithParam<TranslationCase> { };

TEST_P(Translations, BecomeThisSqlite)
{
    TranslationFixture fixture;
    EXPECT_EQ(fixture.translate(QString::fromUtf8(GetParam().tsql)).toStdString(), GetParam().sqlite);
}

// The statements the program sends, as it sends them.
INSTANTIATE_TEST_SUITE_P(ProgramStatements, Translations,
    ::testing::Values(
        TranslationCase {
            "SELECT ConnString, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'Cfg'",
            "SELECT ConnString, UseInitial FROM ConnectLib WHERE ProgramID = 'Cfg'" },
        TranslationCase { "SELECT ProgramID FROM ConnectLib (readuncommitted) ORDER BY ProgramID",
            "SELECT ProgramID FROM ConnectLib ORDER BY ProgramID" },
        TranslationCase {
            "SELECT HelpFile, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'O''Brien'",
            "SELECT HelpFile, UseInitial FROM ConnectLib WHERE ProgramID = 'O''Brien'" },
        TranslationCase { "SELECT\n  *\nFROM\n  ACCESSv4", "SELECT * FROM ACCESSv4" },
        TranslationCase { "SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)\nwhere "
                          "USERNAME = 'ADMIN'",
            "SELECT UserName, PerNo FROM USERS where USERNAME = 'ADMIN'" },
        TranslationCase { "SELECT\n  PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, "
                          "EMPID,BADGE_NUMBER\nFROM\n  EMPMAST\nWHERE\n  PERNO = :PerNo",
            "SELECT PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, EMPID,BADGE_NUMBER FROM EMPMAST WHERE "
            "PERNO = :PerNo" },
        TranslationCase { "SELECT\n  Users.UserName,\n  EmpMast.*\nFROM\n  Users\n  LEFT JOIN EmpMast ON "
                          "(Users.PerNo = EmpMast.PerNo)\nWHERE\n  UserName = :UserName",
            "SELECT Users.UserName, EmpMast.* FROM Users LEFT JOIN EmpMast ON (Users.PerNo = EmpMast.PerNo) "
            "WHERE UserName = :UserName" },
        TranslationCase { "SELECT\n  *\nFROM\n  Users\nWHERE\n  WindowsUserName = :WindowsUserName",
            "SELECT * FROM Users WHERE WindowsUserName = :WindowsUserName" },
        TranslationCase { "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH",
            "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH" },
        TranslationCase { "SELECT ORG_STATEA\nFROM CFGAGNCY\nWHERE ORG_ABBREV = :AGCY_ABBREVIATION",
            "SELECT ORG_STATEA FROM CFGAGNCY WHERE ORG_ABBREV = :AGCY_ABBREVIATION" },
        TranslationCase { "SELECT dbo.fnov_CheckPassword (:UserName, :Password) AS Valid",
            "SELECT fnov_CheckPassword (:UserName, :Password) AS Valid" },
        TranslationCase { "UPDATE \n  Users\nSET\n  EncryptedPassword = dbo.fnov_EncryptPassword "
                          "(:Password),  \n  PwdLastChanged = GETDATE(),\n  PwdChangeNow = 0\nWHERE\n  "
                          "UserName = :UserName\n\nSELECT @@ROWCOUNT AS Successful",
            "UPDATE Users SET EncryptedPassword = fnov_EncryptPassword (:Password), PwdLastChanged = "
            "GETDATE(), PwdChangeNow = 0 WHERE UserName = :UserName\n"
            "SELECT changes() AS Successful" },
        TranslationCase {
            "{:RETURN_VALUE = CALL ovsp_CheckPasswordStrength (:UserName, :Password, :ErrorMessage)}",
            "[call ovsp_CheckPasswordStrength(UserName,Password,ErrorMessage) return RETURN_VALUE]" },
        TranslationCase { "{:RETURN_VALUE = CALL ovsp_Login (:UserName, :Password, :PasswordExpired, "
                          ":ErrorMessage, :PrimaryLogin, :ModuleName, :ModuleVersion, :LoginSessionKey)}",
            "[call "
            "ovsp_Login(UserName,Password,PasswordExpired,ErrorMessage,PrimaryLogin,ModuleName,ModuleVersion,"
            "LoginSessionKey) return RETURN_VALUE]" },
        TranslationCase { "{:RETURN_VALUE = CALL ovsp_Logout (:LoginSessionKey)}",
            "[call ovsp_Logout(LoginSessionKey) return RETURN_VALUE]" },
        TranslationCase { "{:RETURN_VALUE = CALL ovsp_WriteLoginHistory (:UserName, :Success, :PrimaryLogin, "
                          ":ModuleName, :ModuleVersion, :LoginSessionKey)}",
            "[call "
            "ovsp_WriteLoginHistory(UserName,Success,PrimaryLogin,ModuleName,ModuleVersion,LoginSessionKey) "
            "return RETURN_VALUE]" },
        TranslationCase { "SELECT TOP 1 [Name] FROM EmpMast WITH (NOLOCK) WHERE PerNo = :PerNo",
            "SELECT \"Name\" FROM EmpMast WHERE PerNo = :PerNo LIMIT 1" },
        TranslationCase { "SELECT ISNULL((SELECT Office_No FROM EmpMast JOIN Users ON Users.PerNo = "
                          "EmpMast.PerNo WHERE UserName = :UserName), '')",
            "SELECT coalesce((SELECT Office_No FROM EmpMast JOIN Users ON Users.PerNo = EmpMast.PerNo WHERE "
            "UserName = :UserName), '')" },
        TranslationCase { "SELECT ORG_ABBREV FROM CFGAGNCY WHERE [PRIMARY] = 1",
            "SELECT ORG_ABBREV FROM CFGAGNCY WHERE \"PRIMARY\" = 1" },
        TranslationCase { "SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = 'WC'",
            "SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = 'WC'" },
        TranslationCase { "SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, "
                          "AVAILABLE, UNIQUEKEY FROM UAMODULES WHERE SUITE = 'WARD' AND MODULE = 'WDINTAKE' "
                          "AND SECTION = 'RUN' AND LEVEL = 'FA'",
            "SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, AVAILABLE, UNIQUEKEY "
            "FROM UAMODULES WHERE SUITE = 'WARD' AND MODULE = 'WDINTAKE' AND SECTION = 'RUN' AND LEVEL = "
            "'FA'" },
        TranslationCase { "DELETE FROM UAMODULES WHERE SUITE = 'WARD' AND MODULE = 'M' AND SECTION = 'RUN' "
                          "AND LEVEL = 'FA' DELETE FROM ACCESSv4 WHERE SUITE = 'WARD' AND MODULE = 'M' AND "
                          "SECTION = 'RUN' AND LEVEL = 'FA'",
            "DELETE FROM UAMODULES WHERE SUITE = 'WARD' AND MODULE = 'M' AND SECTION = 'RUN' AND LEVEL = "
            "'FA'\n"
            "DELETE FROM ACCESSv4 WHERE SUITE = 'WARD' AND MODULE = 'M' AND SECTION = 'RUN' AND LEVEL = "
            "'FA'" },
        TranslationCase { "SELECT SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY FROM ACCESSv4 WHERE SUITE "
                          "= 'WARD' AND MODULE = 'M' AND SECTION = 'RUN' AND PERNO = '1001'",
            "SELECT SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY FROM ACCESSv4 WHERE SUITE = 'WARD' AND "
            "MODULE = 'M' AND SECTION = 'RUN' AND PERNO = '1001'" },
        TranslationCase { "CREATE TABLE [tempdb].[dbo].[##LOCK-MAST.UAMODULES.K](  DatabaseName VARCHAR(30), "
                          " TableName    VARCHAR(100),  UniqueKey    VARCHAR(22),  ComputerName VARCHAR(30), "
                          " UserName     VARCHAR(30),  ProgramName  VARCHAR(30),  TimeLocked   DateTime)",
            "[create ##LOCK-MAST.UAMODULES.K]" },
        TranslationCase { "INSERT INTO [tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]  (DatabaseName, TableName, "
                          "UniqueKey, ComputerName, UserName, ProgramName, TimeLocked) VALUES   ('MAST', "
                          "'UAMODULES', 'K', 'WS1', 'o''neil', 'wardline', '1/2/2024 3:04 PM')",
            "INSERT INTO \"##LOCK-MAST.UAMODULES.K\" (DatabaseName, TableName, UniqueKey, ComputerName, "
            "UserName, ProgramName, TimeLocked) VALUES ('MAST', 'UAMODULES', 'K', 'WS1', 'o''neil', "
            "'wardline', '1/2/2024 3:04 PM')" },
        TranslationCase { "SELECT * FROM [tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]",
            "SELECT * FROM \"##LOCK-MAST.UAMODULES.K\"" },
        TranslationCase {
            "DROP TABLE [tempdb].[dbo].[##LOCK-MAST.UAMODULES.K]", "[drop ##LOCK-MAST.UAMODULES.K]" }));

// Text inside literals, comments and quoted names is never rewritten.
INSTANTIATE_TEST_SUITE_P(Literals, Translations,
    ::testing::Values(TranslationCase { "SELECT 'TOP 1 dbo.x (readuncommitted) WITH (NOLOCK) @@ROWCOUNT "
                                        "ISNULL( GETDATE() [a] -- /* ; SELECT' AS t",
                          "SELECT 'TOP 1 dbo.x (readuncommitted) WITH (NOLOCK) @@ROWCOUNT ISNULL( GETDATE() "
                          "[a] -- /* ; SELECT' AS t" },
        TranslationCase {
            "SELECT N'it''s \"q\"; DROP TABLE Users' AS t", "SELECT 'it''s \"q\"; DROP TABLE Users' AS t" },
        TranslationCase { "SELECT [a \"b\"; c] FROM [dbo].[T]", "SELECT \"a \"\"b\"\"; c\" FROM \"T\"" },
        TranslationCase { "SELECT a FROM T WHERE b = 'x' -- SELECT 2\n", "SELECT a FROM T WHERE b = 'x'" },
        TranslationCase { "SELECT a /* ; DELETE FROM T */ FROM T", "SELECT a FROM T" },
        TranslationCase { "UPDATE T SET a = ';' WHERE b = 'SELECT'; SELECT 1",
            "UPDATE T SET a = tsql_fit(';', 10, 10, 0, 'table ''T'', column ''a''') WHERE b = 'SELECT'\nSELECT 1" },
        TranslationCase { "SELECT * FROM Users WHERE UserName = '(readuncommitted)'",
            "SELECT * FROM Users WHERE UserName = '(readuncommitted)'" }));

// The dialect's other constructs.
INSTANTIATE_TEST_SUITE_P(Dialect, Translations,
    ::testing::Values(
        TranslationCase {
            "SELECT * FROM MAST.dbo.Users u WITH (NOLOCK, INDEX(ix_name)) WHERE u.UserName = :n",
            "SELECT * FROM Users u WHERE u.UserName = :n" },
        TranslationCase { "SELECT * FROM MAST..Users (nolock)", "SELECT * FROM Users" },
        TranslationCase { "SELECT * FROM Users WITH (UPDLOCK, ROWLOCK)", "SELECT * FROM Users" },
        TranslationCase { "SELECT a FROM T WHERE b IN (SELECT TOP (5) c FROM U ORDER BY c DESC)",
            "SELECT a FROM T WHERE b IN (SELECT c FROM U ORDER BY c DESC LIMIT (5))" },
        TranslationCase {
            "SELECT DISTINCT TOP 3 a FROM T ORDER BY a", "SELECT DISTINCT a FROM T ORDER BY a LIMIT 3" },
        TranslationCase { "SELECT a FROM T WHERE x IN (nolock)", "SELECT a FROM T WHERE x IN (nolock)" },
        TranslationCase {
            "SELECT ISNULL(a, 'x') = :p FROM T", "SELECT coalesce(a, 'x') = :p COLLATE TSQL FROM T" },
        TranslationCase { "SELECT 'abc' = 'ABC'", "SELECT 'abc' = 'ABC' COLLATE TSQL" },
        TranslationCase { "SELECT a FROM T WHERE :p = b", "SELECT a FROM T WHERE :p = b" },
        TranslationCase { "SELECT a FROM T WHERE (SELECT MAX(b) FROM U) <> (SELECT MIN(c) FROM V)",
            "SELECT a FROM T WHERE (SELECT MAX(b) FROM U) <> (SELECT MIN(c) FROM V) COLLATE TSQL" },
        TranslationCase { "SELECT a FROM T WHERE [b] = 'x' AND LOWER(c) >= 'y'",
            "SELECT a FROM T WHERE \"b\" = 'x' AND LOWER(c) >= 'y' COLLATE TSQL" },
        TranslationCase {
            "SELECT a FROM T WHERE :p = UPPER(b)", "SELECT a FROM T WHERE :p = UPPER(b) COLLATE TSQL" },
        TranslationCase {
            "SELECT FNAME + ' ' + LNAME FROM EmpMast", "SELECT ((FNAME || ' ') || LNAME) FROM EmpMast" },
        TranslationCase { "SELECT a + 1 FROM T", "SELECT a + 1 FROM T" },
        TranslationCase { "SELECT CURRENT_TIMESTAMP, @@IDENTITY", "SELECT GETDATE(), last_insert_rowid()" },
        TranslationCase { "SELECT a FROM T WHERE a !< 3", "SELECT a FROM T WHERE a >= 3" },
        TranslationCase {
            "SELECT CASE WHEN a = 1 THEN 'x' END, (SELECT b FROM U WHERE c = a) FROM T WHERE d = (SELECT 1)",
            "SELECT CASE WHEN a = 1 THEN 'x' END, (SELECT b FROM U WHERE tsql_convert(c, 2, 11, 19, 0, -1) = "
            "a) "
            "FROM T WHERE d = (SELECT 1)" },
        TranslationCase { "WITH Recent AS (SELECT TOP 5 * FROM dbo.History ORDER BY Stamp DESC) SELECT "
                          "COUNT(*) FROM Recent",
            "WITH Recent AS (SELECT * FROM History ORDER BY Stamp DESC LIMIT 5) SELECT COUNT(*) FROM "
            "Recent" },
        TranslationCase {
            "SELECT a COLLATE SQL_Latin1_General_CP1_CS_AS FROM T", "SELECT a COLLATE BINARY FROM T" },
        TranslationCase { "SELECT a FROM T WHERE b = 'x' COLLATE Latin1_General_CI_AS",
            "SELECT a FROM T WHERE b = 'x' COLLATE TSQL" },
        TranslationCase { "SELECT [Limit], Glob FROM T", "SELECT \"Limit\", \"Glob\" FROM T" },
        TranslationCase { "SELECT * FROM #work", "SELECT * FROM temp.\"#work\"" },
        TranslationCase { "SELECT * FROM tempdb..##shared", "SELECT * FROM \"##shared\"" },
        TranslationCase { "SELECT 0x1F", "SELECT X'1F'" },
        TranslationCase {
            "INSERT INTO T (a) SELECT TOP 1 b FROM U",
            "WITH tsql_rows(value1) AS ( SELECT b FROM U LIMIT 1) INSERT INTO T (a) SELECT tsql_fit(value1, 10, 10, 0, 'table ''T'', column ''a''') FROM tsql_rows" },
        TranslationCase {
            "INSERT INTO T VALUES (1) SELECT @@ROWCOUNT",
            "INSERT INTO T (\"a\", \"b\", \"c\", \"d\", \"x\") VALUES (1)\nSELECT changes()" },
        TranslationCase { "SET NOCOUNT ON; SELECT 1", "SELECT 1" },
        TranslationCase { "SET LOCK_TIMEOUT 2000", "PRAGMA busy_timeout = 2000" },
        TranslationCase { "PRAGMA journal_mode", "PRAGMA journal_mode" },
        TranslationCase { "SET LOCK_TIMEOUT -1", "PRAGMA busy_timeout = 2147483647" },
        TranslationCase {
            "BEGIN TRAN; UPDATE T SET a = 1; COMMIT TRANSACTION",
            "BEGIN\nUPDATE T SET a = 1\nCOMMIT" },
        TranslationCase {
            "EXEC dbo.ovsp_Logout :LoginSessionKey", "[call ovsp_Logout(LoginSessionKey) return ]" },
        TranslationCase { "EXECUTE :r = ovsp_Login :a, :b OUTPUT", "[call ovsp_Login(a,b) return r]" },
        TranslationCase { "{CALL dbo.ovsp_Logout}", "[call ovsp_Logout() return ]" },
        TranslationCase { "CREATE UNIQUE NONCLUSTERED INDEX [IX_Users_Name] ON [dbo].[Users] ([UserName] "
                          "ASC, PerNo) WITH (PAD_INDEX = OFF) ON [PRIMARY]",
            "CREATE UNIQUE INDEX \"IX_Users_Name\" ON \"Users\" (\"UserName\" ASC, \"PerNo\")" },
        TranslationCase { "CREATE INDEX IX_A ON AccessV4 (PerNo, Suite) WHERE Level <> 'XX'",
            "CREATE INDEX \"IX_A\" ON \"AccessV4\" (\"PerNo\", \"Suite\") WHERE Level <> 'XX'" },
        TranslationCase { "DROP INDEX IX_A ON AccessV4", "DROP INDEX \"IX_A\"" },
        TranslationCase { "DROP INDEX AccessV4.IX_A", "DROP INDEX \"IX_A\"" },
        TranslationCase { "DROP TABLE IF EXISTS dbo.Users, [EmpMast]",
            "DROP TABLE IF EXISTS \"Users\"\nDROP TABLE IF EXISTS \"EmpMast\"" },
        TranslationCase { "DROP TABLE #work", "DROP TABLE temp.\"#work\"" },
        TranslationCase { "DROP TABLE IF EXISTS ##nobody", "" },
        TranslationCase { "CREATE VIEW dbo.V AS SELECT TOP 1 a FROM dbo.T WITH (NOLOCK)",
            "CREATE VIEW \"V\" AS SELECT a FROM T LIMIT 1" }));

struct RefusedCase {
    const char* tsql;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.tsql;
}

class Refusals : public ::testing::TestWithParam<RefusedCase> { };

TEST_P(Refusals, RaiseTheServerStyleError)
{
    TranslationFixture fixture;
    try {
        const QString translated = fixture.translate(QString::fromUtf8(GetParam().tsql));
        FAIL() << "translated to " << translated.toStdString();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Translation, Refusals,
    ::testing::Values(RefusedCase { "SELECT @x", "Must declare the scalar variable \"@x\"." },
        RefusedCase {
            "SELECT TOP 10 PERCENT a FROM T", "The embedded engine does not accept TOP ... PERCENT." },
        RefusedCase { "SELECT TOP 1 a FROM T UNION SELECT b FROM U",
            "The embedded engine does not accept TOP in a compound SELECT." },
        RefusedCase { "UPDATE TOP (1) T SET a = 1", "The embedded engine accepts TOP only in a SELECT." },
        RefusedCase { "SELECT * FROM [tempdb].[dbo].[Users]", "Invalid object name 'tempdb.dbo.Users'." },
        RefusedCase { "CREATE TABLE [tempdb].[dbo].[##LOCK-a]b.T.K](x INT)", "Incorrect syntax near 'b'." },
        RefusedCase { "DROP TABLE [tempdb].[dbo].[##LOCK-a]b.T.K]", "Incorrect syntax near 'b'." },
        RefusedCase { "SELECT * FROM [tempdb].[dbo].[##LOCK-a]b.T.K]", "Incorrect syntax near ']'." },
        RefusedCase { "SELECT a FROM T)", "Incorrect syntax near ')'." },
        RefusedCase { "SELECT (a FROM T", "Incorrect syntax near the end of the statement." },
        RefusedCase { "IF 1 = 1 SELECT 1", "The embedded engine does not accept IF." },
        RefusedCase { "BEGIN SELECT 1 END", "The embedded engine does not accept BEGIN ... END blocks." },
        RefusedCase { "SET ROWCOUNT 5", "The embedded engine does not accept SET ROWCOUNT." },
        RefusedCase { "SELECT Valid = dbo.fnov_CheckPassword(:u, :p)",
            "The embedded engine does not accept 'name = expression' in a select list; write 'expression AS "
            "name'." },
        RefusedCase { "SELECT TOP (1) Named = a FROM T",
            "The embedded engine does not accept 'name = expression' in a select list; write 'expression AS "
            "name'." },
        RefusedCase { "SELECT TOP 1 a, [b] = 2 FROM T",
            "The embedded engine does not accept 'name = expression' in a select list; write 'expression AS "
            "name'." },
        RefusedCase { "{:RETURN_VALUE = CALL ovsp_Login ('x')}",
            "The embedded engine accepts only parameters (:Name) as arguments of a procedure call." },
        RefusedCase { "{CALL ovsp_Login (:a}", "Incorrect syntax near '}'." },
        RefusedCase { "CREATE TABLE T (a VARCHAR(9000))",
            "The size (9000) given to the type 'varchar' exceeds the maximum allowed for any data type "
            "(8000)." },
        RefusedCase {
            "CREATE TABLE T (a WIDGET)", "Column, parameter, or variable: Cannot find data type WIDGET." },
        RefusedCase { "CREATE TABLE T (a INT MAGIC)", "Incorrect syntax near 'MAGIC'." },
        RefusedCase { "CREATE TABLE T (a VARCHAR(10) IDENTITY)",
            "Identity column 'a' must be of an integer data type." }));

} // namespace

namespace {

// Deep nesting is refused in bounded time and stack, whether or not it holds an expression.
TEST(Nesting, TooDeepIsRefusedQuickly)
{
    TranslationFixture fixture;
    const int depth = 20000;
    for (const QString& inner : { QStringLiteral("1"), QStringLiteral("1, 2") }) {
        const QString text = QStringLiteral("SELECT ") + QString(depth, u'(') + inner + QString(depth, u')');
        try {
            fixture.translate(text);
            FAIL() << "accepted";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.message().toStdString(),
                "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into "
                "smaller queries.");
        }
    }
}

} // namespace
