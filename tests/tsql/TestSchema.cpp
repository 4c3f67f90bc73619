#include "TestSchema.h"

#include "db/EmbeddedServer.h"

#include <sqlite3.h>

namespace {

const char* const schema = R"(
CREATE TABLE [dbo].[ConnectLib] (
    [ProgramID] VARCHAR(30) NOT NULL CONSTRAINT [PK_ConnectLib] PRIMARY KEY CLUSTERED,
    [ConnString] VARCHAR(1000) NULL,
    [HelpFile] VARCHAR(255) NULL,
    [LogFile] VARCHAR(255) NULL,
    [UseInitial] BIT NOT NULL DEFAULT ((0))
) ON [PRIMARY]
CREATE TABLE CFGAGNCY (
    ORG_ABBREV VARCHAR(4) NOT NULL PRIMARY KEY,
    ORG VARCHAR(60),
    ORG_STATEA CHAR(2),
    [PRIMARY] BIT NOT NULL DEFAULT 0
)
CREATE TABLE Users (
    UserName VARCHAR(15) NOT NULL PRIMARY KEY,
    PerNo VARCHAR(10) NOT NULL,
    WindowsUserName VARCHAR(60) NULL,
    UseWindowsAuthentication BIT NOT NULL DEFAULT 0,
    EncryptedPassword VARCHAR(200),
    PwdLastChanged DATETIME,
    PwdChangeNow BIT NOT NULL DEFAULT 0
)
CREATE INDEX IX_Users_PerNo ON Users (PerNo)
CREATE INDEX IX_Users_WindowsUserName ON Users (WindowsUserName)
CREATE TABLE EmpMast (
    PERNO VARCHAR(10) NOT NULL PRIMARY KEY,
    SSN CHAR(11), FNAME VARCHAR(30), MNAME VARCHAR(30), LNAME VARCHAR(30), UNIT VARCHAR(20),
    RANK VARCHAR(20), NAME VARCHAR(60), EMPID VARCHAR(10), BADGE_NUMBER VARCHAR(10),
    PrimaryAgency VARCHAR(4), Office_No VARCHAR(20)
)
CREATE TABLE AccessV4 (
    PerNo VARCHAR(10) NOT NULL, Suite VARCHAR(10) NOT NULL, Module VARCHAR(20) NOT NULL,
    Section VARCHAR(20) NOT NULL, Level VARCHAR(2) NULL, UNIQUEKEY CHAR(22) NOT NULL,
    CONSTRAINT PK_AccessV4 PRIMARY KEY NONCLUSTERED (PerNo, Suite, Module, Section)
)
CREATE TABLE UAMODULES (
    SUITE VARCHAR(10) NOT NULL, MODULE VARCHAR(20) NOT NULL, SECTION VARCHAR(20) NOT NULL,
    LEVEL VARCHAR(2) NOT NULL, MODULEDESC VARCHAR(60), SECTIONDESC VARCHAR(60), LEVELDESC VARCHAR(60),
    AVAILABLE BIT, UNIQUEKEY CHAR(22) NOT NULL UNIQUE,
    PRIMARY KEY (SUITE, MODULE, SECTION, LEVEL)
)
)";

const char* const rows = R"(
INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) VALUES ('Cfg', 'Provider=SQLite;Data Source=cfg.db', NULL, NULL, 1)
INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) VALUES ('EmpMast', 'Provider=SQLite;Data Source=emp.db', 'emp.chm', 'emp.log', 0)
INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) VALUES ('UserAccess', 'Provider=SQLite;Data Source=ua.db', '', '', 'False')
INSERT INTO ConnectLib (ProgramID, ConnString, UseInitial) VALUES (N'O''Brien', 'quoted', 0)
INSERT INTO ConnectLib (ProgramID, ConnString, UseInitial) VALUES ('apps', 'lower', 0)
INSERT INTO CFGAGNCY VALUES ('WC', 'Warden County', 'NY', 1)
INSERT INTO CFGAGNCY VALUES ('SP', 'State Police', 'NY', 0)
INSERT INTO Users (UserName, PerNo, WindowsUserName, UseWindowsAuthentication, EncryptedPassword, PwdLastChanged, PwdChangeNow)
    VALUES ('ADMIN', '1001', NULL, 0, 'enc:ADMIN123', '2024-01-02 03:04:05', 0)
INSERT INTO Users (UserName, PerNo, WindowsUserName, UseWindowsAuthentication, EncryptedPassword, PwdChangeNow)
    VALUES ('clerk', '1002', 'jdoe', 1, 'enc:CLERK123', 1)
INSERT INTO EmpMast VALUES ('1001', '123-45-6789', 'John', '', 'Smith', 'Intake', 'Sgt', 'Smith, John', 'E1', 'B77', 'WC', '555-0100')
INSERT INTO EmpMast (PERNO, FNAME, MNAME, LNAME, NAME, PrimaryAgency) VALUES ('1002', 'Ann', 'Q', 'Lee', 'Lee, Ann', 'sp')
INSERT INTO AccessV4 VALUES ('1001', 'WARD', 'WDINTAKE', 'RUN', 'FA', '0A6omzJbzWSOAJfBN6r{Zv')
INSERT INTO AccessV4 VALUES ('1001', 'WARD', 'WDFINDER', 'RUN', 'la', '1A6omzJbzWSOAJfBN6r{Zv')
INSERT INTO AccessV4 VALUES ('1002', 'WARD', 'WDXFER', 'RUN', 'XX', '2A6omzJbzWSOAJfBN6r{Zv')
INSERT INTO UAMODULES VALUES ('WARD', 'WDINTAKE', 'RUN', 'FA', 'Intake', 'Run', 'Full access', 1, '3A6omzJbzWSOAJfBN6r{Zv')
)";

// The server side registers the real password functions; these stand-ins keep the statements
// that call them testable here.
void encryptPassword(sqlite3_context* context, int, sqlite3_value** values)
{
    const QByteArray stored
        = "enc:" + QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(values[0])));
    sqlite3_result_text(context, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
}

void checkPassword(sqlite3_context* context, int, sqlite3_value** values)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(sqlite3_context_db_handle(context),
        "SELECT EncryptedPassword = 'enc:' || ?2 COLLATE BINARY FROM Users WHERE UserName = ?1", -1,
        &statement, nullptr);
    sqlite3_bind_value(statement, 1, values[0]);
    sqlite3_bind_value(statement, 2, values[1]);
    sqlite3_result_int(
        context, sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1);
    sqlite3_finalize(statement);
}

} // namespace

QString testSchema()
{
    return QStringLiteral("BEGIN TRANSACTION\n") + QString::fromUtf8(schema) + QString::fromUtf8(rows)
        + QStringLiteral("COMMIT TRANSACTION");
}

void registerPasswordFunctionStandIns()
{
    static const bool registered = [] {
        db::embedded::registerConnectionSetup([](sqlite3* handle) {
            sqlite3_create_function(
                handle, "fnov_EncryptPassword", 1, SQLITE_UTF8, nullptr, encryptPassword, nullptr, nullptr);
            sqlite3_create_function(
                handle, "fnov_CheckPassword", 2, SQLITE_UTF8, nullptr, checkPassword, nullptr, nullptr);
        });
        return true;
    }();
    Q_UNUSED(registered);
}
