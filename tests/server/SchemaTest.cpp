// The tables as the program reads them: every lookup the program makes finds its rows through a
// key or an index (so it takes the same time at any table size), and the declared lengths the
// program asks for are there.
#include "ServerTestDatabase.h"
#include "db/EDatabaseError.h"
#include "db/Query.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The statements the engine ran, as it ran them, while a program statement went through the
// client layer.
class StatementRecorder {
public:
    explicit StatementRecorder(sqlite3* handle)
        : handle_(handle)
    {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementRecorder::record, this);
    }
    ~StatementRecorder() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }

    // The query plan lines of every data statement recorded.
    QStringList plans() const
    {
        QStringList lines;
        for (const QString& statement : statements_) {
            sqlite3_stmt* explain = nullptr;
            const QByteArray sql = "EXPLAIN QUERY PLAN " + statement.toUtf8();
            if (sqlite3_prepare_v2(handle_, sql.constData(), -1, &explain, nullptr) != SQLITE_OK)
                continue;
            while (sqlite3_step(explain) == SQLITE_ROW)
                lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)));
            sqlite3_finalize(explain);
        }
        return lines;
    }

private:
    static int record(unsigned, void* context, void* statement, void*)
    {
        auto* self = static_cast<StatementRecorder*>(context);
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).trimmed();
        static const QRegularExpression data(
            QStringLiteral("^(SELECT|UPDATE|DELETE|WITH)\\b"), QRegularExpression::CaseInsensitiveOption);
        if (data.match(sql).hasMatch())
            self->statements_ << sql;
        return 0;
    }

    sqlite3* handle_;
    QStringList statements_;
};

TEST(SchemaTest, EveryLookupOfTheProgramUsesAnIndex)
{
    ServerTestDatabase database;
    database.addUser(QStringLiteral("ADMIN"), QStringLiteral("ADMIN123"), QStringLiteral("E1"));
    struct Case {
        const char* sql;
        QVariantList values;
    };
    const Case cases[] = {
        { "SELECT ConnString, UseInitial FROM ConnectLib (readuncommitted) WHERE ProgramID = 'Cfg'", {} },
        { "SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)\nwhere USERNAME = "
          "'ADMIN'",
            {} },
        { "SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)\nwhere PERNO = 'E1'",
            {} },
        { "SELECT\n  PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, EMPID,BADGE_NUMBER\nFROM\n  "
          "EMPMAST\nWHERE\n"
          "  PERNO = :PerNo",
            { QStringLiteral("E1") } },
        { "SELECT\n  Users.UserName,\n  EmpMast.*\nFROM\n  Users\n  LEFT JOIN EmpMast ON (Users.PerNo = "
          "EmpMast.PerNo)\n"
          "WHERE\n  UserName = :UserName",
            { QStringLiteral("ADMIN") } },
        { "SELECT\n  *\nFROM\n  Users\nWHERE\n  WindowsUserName = :WindowsUserName",
            { QStringLiteral("admin") } },
        { "SELECT ORG_STATEA\nFROM CFGAGNCY\nWHERE ORG_ABBREV = :AGCY_ABBREVIATION",
            { QStringLiteral("WCSO") } },
        { "SELECT ORG_ABBREV FROM CFGAGNCY WHERE [PRIMARY] = 1", {} },
        { "SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = 'WCSO'", {} },
        { "SELECT dbo.fnov_CheckPassword (:UserName, :Password) AS Valid",
            { QStringLiteral("ADMIN"), QStringLiteral("X") } },
        { "SELECT TOP 1 [Name] FROM EmpMast WITH (NOLOCK) WHERE PerNo = :PerNo", { QStringLiteral("E1") } },
        { "SELECT ISNULL((SELECT Office_No FROM EmpMast JOIN Users ON Users.PerNo = EmpMast.PerNo WHERE "
          "UserName = "
          ":UserName), '')",
            { QStringLiteral("ADMIN") } },
        { "SELECT TOP 1 PerNo FROM dbo.Users WHERE UserName = :UserName", { QStringLiteral("ADMIN") } },
        { "SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND Suite = :Suite AND Module = :Module "
          "AND "
          "Section = :Section",
            { QStringLiteral("E1"), QStringLiteral("WARD"), QStringLiteral("WDINTAKE"),
                QStringLiteral("RUN") } },
        { "SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, AVAILABLE, UNIQUEKEY "
          "FROM "
          "UAMODULES WHERE SUITE = 'WARD' AND MODULE = 'WDINTAKE' AND SECTION = 'RUN' AND LEVEL = 'FA'",
            {} },
        { "SELECT SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY FROM ACCESSv4 WHERE SUITE = 'WARD' AND "
          "MODULE = "
          "'WDINTAKE' AND SECTION = 'RUN' AND PERNO = 'E1'",
            {} },
        { "DELETE FROM UAMODULES WHERE SUITE = 'RMS' AND MODULE = 'X' AND SECTION = 'Y' AND LEVEL = 'ZZ'",
            {} },
        { " DELETE FROM ACCESSv4 WHERE SUITE = 'RMS' AND MODULE = 'X' AND SECTION = 'Y' AND LEVEL = 'ZZ'",
            {} },
        { "UPDATE \n  Users\nSET\n  EncryptedPassword = dbo.fnov_EncryptPassword (:Password),  \n  "
          "PwdLastChanged = "
          "GETDATE(),\n  PwdChangeNow = 0\nWHERE\n  UserName = :UserName\n\nSELECT @@ROWCOUNT AS Successful",
            { QStringLiteral("NEWPASS1"), QStringLiteral("NOBODY") } },
    };
    for (const Case& c : cases) {
        StatementRecorder recorder(database.handle());
        db::Query query;
        query.setConnection(&database.connection());
        query.setSQLText(QString::fromUtf8(c.sql));
        for (int i = 0; i < c.values.size(); ++i)
            query.params().at(i).setValue(c.values[i]);
        query.execSQL();
        const QStringList plans = recorder.plans();
        for (const QString& line : plans) {
            // A scan, even of an index, reads every row; only SEARCH finds rows by key.
            const bool scans = line.startsWith(QLatin1String("SCAN "))
                && !line.startsWith(QLatin1String("SCAN CONSTANT ROW"));
            EXPECT_FALSE(scans) << c.sql << "\n  plan: " << line.toStdString();
        }
    }
}

TEST(SchemaTest, DeclaredLengthsAreReportedAndEnforced)
{
    ServerTestDatabase database;
    EXPECT_EQ(database
                  .scalar(QStringLiteral(
                              "SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, 'PRECISION') AS LENGTH"),
                      { QStringLiteral("USERNAME") })
                  .toInt(),
        15);
    EXPECT_THROW(
        database.addUser(QStringLiteral("SIXTEENCHARSLONG"), QStringLiteral("PASSWORD1")), EDatabaseError);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toLongLong(), 0);
}

TEST(SchemaTest, DefaultSettingsAreStored)
{
    ServerTestDatabase database;
    struct Case {
        const char* name;
        qint64 value;
    };
    for (const Case c :
        { Case { "LockoutThreshold", 5 }, Case { "LockoutSeconds", 900 }, Case { "PasswordExpiryDays", 90 },
            Case { "MinimumPasswordLength", 8 }, Case { "PasswordHistoryDepth", 5 } }) {
        EXPECT_EQ(database
                      .scalar(QStringLiteral("SELECT Value FROM ServerSettings WHERE Name = :Name"),
                          { QString::fromLatin1(c.name) })
                      .toLongLong(),
            c.value)
            << c.name;
    }
}

} // namespace
