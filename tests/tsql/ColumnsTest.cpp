// Text compares as the server's default collation does; stored values fit their declared types
// as on the server; COLUMNPROPERTY reports the declared lengths.
#include "TempFolder.h"
#include "TsqlConnection.h"
#include "db/EDatabaseError.h"

#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

namespace {

class Database : public ::testing::Test {
protected:
    QVariant value(const QString& tsql, const QVariantMap& parameters = {})
    {
        return connection.run(tsql, parameters).value();
    }

    QString errorOf(const QString& tsql, const QVariantMap& parameters = {})
    {
        try {
            connection.run(tsql, parameters);
        } catch (const EDatabaseError& error) {
            return error.message();
        }
        return QStringLiteral("<no error>");
    }

    TempFolder folder;
    TsqlConnection connection { folder.filePath(QStringLiteral("columns.db")) };
};

// --- collation ---

struct CompareCase {
    const char* stored;
    const char* sought;
    bool equal;
};

void PrintTo(const CompareCase& c, std::ostream* os)
{
    *os << c.stored << " = " << c.sought;
}

class Collation : public Database, public ::testing::WithParamInterface<CompareCase> {
protected:
    void SetUp() override
    {
        connection.run("CREATE TABLE Names (Name NVARCHAR(30) NOT NULL PRIMARY KEY)");
        connection.run(
            "INSERT INTO Names (Name) VALUES (:Name)", { { "Name", QString::fromUtf8(GetParam().stored) } });
    }
};

TEST_P(Collation, ParameterMatchesColumnAsOnTheServer)
{
    const QVariantMap sought { { "Name", QString::fromUtf8(GetParam().sought) } };
    EXPECT_EQ(
        value("SELECT COUNT(*) FROM Names WHERE Name = :Name", sought).toInt(), GetParam().equal ? 1 : 0);
    EXPECT_EQ(
        value("SELECT COUNT(*) FROM Names WHERE :Name = Name", sought).toInt(), GetParam().equal ? 1 : 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Names WHERE UPPER(Name) = UPPER(:Name)", sought).toInt(),
        GetParam().equal ? 1 : 0);
    EXPECT_EQ(value("SELECT CASE WHEN ISNULL(:Name, '') = (SELECT Name FROM Names) THEN 1 ELSE 0 END", sought)
                  .toInt(),
        GetParam().equal ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Text, Collation,
    ::testing::Values(CompareCase { "Smith", "Smith", true }, CompareCase { "Smith", "smith", true },
        CompareCase { "Smith", "SMITH", true }, CompareCase { "Smith", "Smith   ", true },
        CompareCase { "Smith  ", "smith", true }, CompareCase { "Smith", " Smith", false },
        CompareCase { "Smith", "Smit", false }, CompareCase { "Smith", "Smiths", false },
        CompareCase { "Smith", "Smith\t", false }, CompareCase { "Ärger", "ärger", true },
        CompareCase { "Łódź", "ŁÓDŹ ", true }, CompareCase { "Müller", "Muller", false },
        CompareCase { "", "   ", true }));

TEST_F(Database, KeysOrderingAndGroupingIgnoreCaseAndTrailingBlanks)
{
    connection.run("CREATE TABLE Names (Name VARCHAR(30) NOT NULL PRIMARY KEY)");
    connection.run(
        "INSERT INTO Names VALUES ('b') INSERT INTO Names VALUES ('A') INSERT INTO Names VALUES ('c')");
    EXPECT_THROW(connection.run("INSERT INTO Names VALUES ('B  ')"), EDatabaseError);
    QStringList ordered;
    for (const QVariantList& row : connection.run("SELECT Name FROM Names ORDER BY Name").rows)
        ordered.append(row.value(0).toString());
    EXPECT_EQ(ordered, (QStringList { "A", "b", "c" }));
    EXPECT_EQ(value("SELECT MAX(Name) FROM Names").toString(), "c");
    EXPECT_EQ(value("SELECT CASE WHEN 'abc' = 'ABC  ' THEN 1 ELSE 0 END").toInt(), 1);
    EXPECT_EQ(value("SELECT CASE WHEN 'abc' < 'ABD' THEN 1 ELSE 0 END").toInt(), 1);
}

TEST_F(Database, LikeUsesTheServersWildcardsWithoutCase)
{
    connection.run("CREATE TABLE Names (Name VARCHAR(30))");
    connection.run("INSERT INTO Names VALUES ('Smith') INSERT INTO Names VALUES ('smyth') INSERT INTO Names "
                   "VALUES ('100%') "
                   "INSERT INTO Names VALUES ('Ärger')");
    const auto count = [&](const char* pattern) {
        return value(
            QStringLiteral("SELECT COUNT(*) FROM Names WHERE Name LIKE %1").arg(QString::fromUtf8(pattern)))
            .toInt();
    };
    EXPECT_EQ(count("'SM%'"), 2);
    EXPECT_EQ(count("'sm_th'"), 2);
    EXPECT_EQ(count("'sm[i]th'"), 1);
    EXPECT_EQ(count("'sm[^i]th'"), 1);
    EXPECT_EQ(count("'[r-t]%'"), 2);
    EXPECT_EQ(count("'%0!%' ESCAPE '!'"), 1);
    EXPECT_EQ(count("'ä%'"), 1);
    EXPECT_EQ(count("'%a%b%c%d%e%f%g%h%i%j%'"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Names WHERE Name NOT LIKE :p", { { "p", "%th" } }).toInt(), 2);
}

// Comparing a parameter with a column keeps the column's index in use.
TEST_F(Database, ParameterLookupsUseTheColumnsIndex)
{
    connection.run(
        "CREATE TABLE Users (UserName VARCHAR(15) NOT NULL PRIMARY KEY, PerNo VARCHAR(10), Age INT)");
    connection.run("CREATE INDEX IX_PerNo ON Users (PerNo) CREATE INDEX IX_Age ON Users (Age)");
    for (const char* lookup : { "SELECT * FROM Users WHERE UserName = :p",
             "SELECT TOP 1 PerNo FROM Users WITH (NOLOCK) WHERE PerNo = :p",
             "SELECT * FROM Users (readuncommitted) WHERE :p = PerNo",
             "SELECT * FROM Users WHERE Age = :p" }) {
        QString plan;
        const QString sql
            = QStringLiteral("EXPLAIN QUERY PLAN ") + connection.translate(QString::fromUtf8(lookup));
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection.handle(), sql.toUtf8().constData(), -1, &statement, nullptr),
            SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW)
            plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
        sqlite3_finalize(statement);
        EXPECT_TRUE(plan.contains(QLatin1String("USING"))) << lookup << ": " << plan.toStdString();
    }
}

// --- fitting values to declared types ---

struct FitCase {
    const char* type;
    QVariant value;
    QVariant stored; // invalid when the value is refused
    const char* error;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.type << " <- " << c.value.toString().toStdString();
}

class Fitting : public Database, public ::testing::WithParamInterface<FitCase> {
protected:
    void SetUp() override
    {
        connection.run(QStringLiteral("CREATE TABLE Fit (Id INT NOT NULL PRIMARY KEY, c %1)")
                           .arg(QString::fromUtf8(GetParam().type)));
    }
};

// Every way a value reaches the column: a VALUES row with and without the column list, a query's
// rows and an UPDATE; also as a literal, when the value can be written as one.
const char* const changes[] = { "INSERT INTO Fit (Id, c) VALUES (2, :v)", "INSERT INTO Fit VALUES (3, :v)",
    "INSERT INTO Fit (Id, c) SELECT 4, :v", "INSERT INTO Fit SELECT TOP 1 5, :v FROM Fit",
    "INSERT INTO Fit (c, Id) SELECT :v, 6 UNION ALL SELECT :v, 7 ORDER BY 2 DESC",
    "UPDATE Fit SET c = :v WHERE Id = 1" };

// The value written as a literal, which the translation fits at once; none for a value of
// another kind.
std::optional<QString> literalOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return u'\'' + value.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    return std::nullopt;
}

TEST_P(Fitting, InsertAndUpdateStoreWhatTheServerWould)
{
    const FitCase& fit = GetParam();
    const QVariantMap parameters { { "v", fit.value } };
    connection.run("INSERT INTO Fit (Id, c) VALUES (1, NULL)");
    QStringList statements;
    for (const char* change : changes)
        statements.append(QString::fromUtf8(change));
    if (const std::optional<QString> literal = literalOf(fit.value)) {
        statements.append(QStringLiteral("INSERT INTO Fit (Id, c) VALUES (8, %1)").arg(*literal));
        statements.append(QStringLiteral("UPDATE Fit SET c = %1 WHERE Id = 1").arg(*literal));
    }
    for (const QString& change : statements) {
        if (!fit.stored.isValid()) {
            EXPECT_EQ(errorOf(change, parameters), QString::fromUtf8(fit.error)) << qPrintable(change);
            continue;
        }
        connection.run(change, parameters);
        EXPECT_EQ(connection.run("SELECT c FROM Fit WHERE c IS NOT NULL ORDER BY Id DESC").value(), fit.stored)
            << qPrintable(change);
        connection.run("UPDATE Fit SET c = NULL DELETE FROM Fit WHERE Id > 1");
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM Fit").toInt(), 1);
    EXPECT_TRUE(value("SELECT c FROM Fit WHERE Id = 1").isNull());
}

// The statements after a CREATE in one batch are read once the table exists, so their values fit
// it too.
TEST_F(Database, ABatchFitsTheValuesItPutsIntoATableItMade)
{
    EXPECT_EQ(value("CREATE TABLE #Work (Id INT, Code CHAR(3)) INSERT INTO #Work VALUES (1, 'a') "
                    "UPDATE #Work SET Code = RTRIM(Code) + 'b' SELECT Code FROM #Work"),
        QVariant("ab "));
    EXPECT_EQ(errorOf("CREATE TABLE #Short (Code VARCHAR(2)); INSERT INTO #Short VALUES ('abc')"),
        QStringLiteral("String or binary data would be truncated in table '#Short', column 'Code'. "
                       "Truncated value: 'ab'."));
}

// Tables of files made when the values were fitted by triggers keep them: a value is fitted by the
// statement and again by the trigger, and stays as once fitted.
TEST_F(Database, TablesWithTheOldFittingTriggersStillTakeValues)
{
    connection.run("CREATE TABLE Old (Code CHAR(3))");
    sqlite3_exec(connection.handle(),
        "CREATE TRIGGER \"Old fit on insert\" AFTER INSERT ON Old FOR EACH ROW WHEN tsql_fit(NEW.\"Code\", 1, 3, "
        "0, 'table ''Old'', column ''Code''') IS NOT NEW.\"Code\" COLLATE BINARY BEGIN UPDATE Old SET "
        "\"Code\" = tsql_fit(\"Code\", 1, 3, 0, 'table ''Old'', column ''Code''') WHERE rowid = NEW.rowid; "
        "END",
        nullptr, nullptr, nullptr);
    connection.run("INSERT INTO Old VALUES ('a')");
    EXPECT_EQ(value("SELECT Code + '|' FROM Old"), QVariant("a  |"));
}

const QVariant refused;

INSTANTIATE_TEST_SUITE_P(Text, Fitting,
    ::testing::Values(FitCase { "VARCHAR(5)", "abc", "abc", "" },
        FitCase { "VARCHAR(5)", "abcde", "abcde", "" },
        FitCase { "VARCHAR(5)", "abcdef", refused,
            "String or binary data would be truncated in table 'Fit', column 'c'. Truncated value: "
            "'abcde'." },
        FitCase { "VARCHAR(5)", "abc      ", "abc  ", "" }, FitCase { "VARCHAR(5)", "abcde   ", "abcde", "" },
        FitCase { "VARCHAR(5)", "ab  x", "ab  x", "" }, FitCase { "VARCHAR", "a", "a", "" },
        FitCase { "VARCHAR", "ab", refused,
            "String or binary data would be truncated in table 'Fit', column 'c'. Truncated value: 'a'." },
        FitCase { "CHAR(5)", "ab", "ab   ", "" }, FitCase { "NCHAR(3)", "", "   ", "" },
        FitCase { "NVARCHAR(3)", "ÄÖÜ", "ÄÖÜ", "" },
        FitCase { "NVARCHAR(3)", "ÄÖÜß", refused,
            "String or binary data would be truncated in table 'Fit', column 'c'. Truncated value: 'ÄÖÜ'." },
        FitCase { "VARCHAR(3)", 12345, refused,
            "String or binary data would be truncated in table 'Fit', column 'c'. Truncated value: '123'." },
        FitCase { "NVARCHAR(MAX)", QString(9000, u'x'), QString(9000, u'x'), "" }));

INSTANTIATE_TEST_SUITE_P(Numbers, Fitting,
    ::testing::Values(FitCase { "BIT", 1, 1LL, "" }, FitCase { "BIT", 0, 0LL, "" },
        FitCase { "BIT", 5, 1LL, "" }, FitCase { "BIT", true, 1LL, "" }, FitCase { "BIT", "True", 1LL, "" },
        FitCase { "BIT", "false", 0LL, "" },
        FitCase { "BIT", "yes", refused,
            "Conversion failed when converting the varchar value 'yes' to data type bit." },
        FitCase { "INT", "12", 12LL, "" }, FitCase { "INT", 1.9, 1LL, "" },
        FitCase { "INT", -2147483648LL, -2147483648LL, "" },
        FitCase { "INT", 2147483648LL, refused,
            "Arithmetic overflow error converting expression to data type int." },
        FitCase { "INT", "abc", refused,
            "Conversion failed when converting the varchar value 'abc' to data type int." },
        FitCase { "TINYINT", 256, refused,
            "Arithmetic overflow error converting expression to data type tinyint." },
        FitCase { "SMALLINT", -32768, -32768LL, "" }, FitCase { "BIGINT", "9000000000", 9000000000LL, "" },
        FitCase { "DECIMAL(5,2)", 1.236, 1.24, "" }, FitCase { "DECIMAL(5,2)", "2.5", 2.5, "" },
        FitCase { "DECIMAL(5,2)", "abc", refused, "Error converting data type varchar to numeric." },
        FitCase { "FLOAT", "x", refused, "Error converting data type varchar to float." },
        FitCase { "MONEY", 3, 3.0, "" }));

INSTANTIATE_TEST_SUITE_P(Dates, Fitting,
    ::testing::Values(FitCase { "DATETIME", "2024-03-14 13:05:09", "2024-03-14 13:05:09.000", "" },
        FitCase { "DATETIME", "2024-03-14T13:05:09.5", "2024-03-14 13:05:09.500", "" },
        FitCase { "DATETIME", "2024-03-14T13:05:09.123+01:00", "2024-03-14 13:05:09.123", "" },
        FitCase { "DATETIME", "3/14/2024 1:05 PM", "2024-03-14 13:05:00.000", "" },
        FitCase { "DATETIME", "03-14-2024 13:05:09", "2024-03-14 13:05:09.000", "" },
        FitCase { "DATETIME", "1/2/24", "2024-01-02 00:00:00.000", "" },
        FitCase { "DATETIME", "1/2/75", "1975-01-02 00:00:00.000", "" },
        FitCase { "DATETIME", "20240314", "2024-03-14 00:00:00.000", "" },
        FitCase { "DATETIME", "20240314 08:30", "2024-03-14 08:30:00.000", "" },
        FitCase { "DATETIME", "Mar 14 2024  1:05PM", "2024-03-14 13:05:00.000", "" },
        FitCase { "DATETIME", "March 14, 2024", "2024-03-14 00:00:00.000", "" },
        FitCase { "DATETIME", "14 March 2024 12:00 AM", "2024-03-14 00:00:00.000", "" },
        FitCase { "DATETIME", "13:05", "1900-01-01 13:05:00.000", "" },
        FitCase { "DATETIME", "", "1900-01-01 00:00:00.000", "" },
        FitCase { "DATETIME", "2/30/2024", refused,
            "Conversion failed when converting date and/or time from character string." },
        FitCase { "DATETIME", "13/1/2024", refused,
            "Conversion failed when converting date and/or time from character string." },
        FitCase { "DATETIME", "not a date", refused,
            "Conversion failed when converting date and/or time from character string." },
        FitCase { "DATETIME", "1700-01-01", refused,
            "The conversion of a varchar data type to a datetime data type resulted in an out-of-range "
            "value." },
        FitCase { "SMALLDATETIME", "2024-03-14 13:05:40", "2024-03-14 13:06:00.000", "" },
        FitCase { "DATE", "2024-03-14 13:05", "2024-03-14", "" },
        FitCase { "TIME", "1:05 PM", "13:05:00.000", "" }));

INSTANTIATE_TEST_SUITE_P(Others, Fitting,
    ::testing::Values(FitCase { "UNIQUEIDENTIFIER", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}",
                          "6F9619FF-8B86-D011-B42D-00C04FC964FF", "" },
        FitCase { "UNIQUEIDENTIFIER", "nope", refused,
            "Conversion failed when converting from a character string to uniqueidentifier." },
        FitCase { "VARBINARY(2)", QByteArray("ab"), QByteArray("ab"), "" }));

TEST_F(Database, DefaultsAndIdentityColumnsFitToo)
{
    connection.run("CREATE TABLE History (Id INT IDENTITY(100, 1) PRIMARY KEY, Stamp DATETIME DEFAULT "
                   "(GETDATE()), Flag BIT DEFAULT 'True', "
                   "Code CHAR(3) DEFAULT 'a')");
    connection.run("INSERT INTO History (Code) VALUES ('x') INSERT INTO History DEFAULT VALUES");
    // Without a column list the values go to every column but the identity.
    connection.run("INSERT INTO History VALUES ('2024-03-14', 'false', 'y')");
    const TsqlResult rows
        = connection.run("SELECT Id, Flag, Code, LEN(Code), Stamp FROM History ORDER BY Id");
    ASSERT_EQ(rows.rows.size(), 3);
    EXPECT_EQ(rows.rows[0].mid(0, 4), (QVariantList { 100LL, 1LL, "x  ", 1LL }));
    EXPECT_EQ(rows.rows[1].mid(0, 4), (QVariantList { 101LL, 1LL, "a  ", 1LL }));
    EXPECT_EQ(rows.rows[1][4].toString().size(), 23);
    EXPECT_EQ(rows.rows[2], (QVariantList { 102LL, 0LL, "y  ", 1LL, "2024-03-14 00:00:00.000" }));
    EXPECT_EQ(value("SELECT @@IDENTITY").toLongLong(), 102);
}

// --- COLUMNPROPERTY ---

struct PropertyCase {
    const char* column;
    const char* property;
    QVariant expected;
};

void PrintTo(const PropertyCase& c, std::ostream* os)
{
    *os << c.column << " " << c.property;
}

class ColumnProperty : public Database, public ::testing::WithParamInterface<PropertyCase> {
protected:
    void SetUp() override
    {
        connection.run(
            "CREATE TABLE [dbo].[Users] (Id INT IDENTITY PRIMARY KEY, USERNAME VARCHAR(15) NOT NULL, State "
            "CHAR(2), "
            "Notes NVARCHAR(MAX), Memo TEXT, Active BIT, Born DATETIME, Salary DECIMAL(10,2), Code SYSNAME)");
    }
};

TEST_P(ColumnProperty, ReportsTheDeclaredColumn)
{
    EXPECT_EQ(value("SELECT COLUMNPROPERTY(OBJECT_ID('USERS'), :Field, :Property) AS LENGTH",
                  { { "Field", GetParam().column }, { "Property", GetParam().property } }),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnProperty,
    ::testing::Values(PropertyCase { "USERNAME", "PRECISION", 15LL },
        PropertyCase { "username", "precision", 15LL }, PropertyCase { "State", "PRECISION", 2LL },
        PropertyCase { "Notes", "PRECISION", -1LL }, PropertyCase { "Memo", "PRECISION", 2147483647LL },
        PropertyCase { "Id", "PRECISION", 10LL }, PropertyCase { "Active", "PRECISION", 1LL },
        PropertyCase { "Born", "PRECISION", 23LL }, PropertyCase { "Salary", "PRECISION", 10LL },
        PropertyCase { "Salary", "SCALE", 2LL }, PropertyCase { "Code", "PRECISION", 128LL },
        PropertyCase { "USERNAME", "AllowsNull", 0LL }, PropertyCase { "State", "AllowsNull", 1LL },
        PropertyCase { "Id", "AllowsNull", 0LL }, PropertyCase { "Missing", "PRECISION", QVariant() },
        PropertyCase { "USERNAME", "NoSuchProperty", QVariant() }));

TEST_F(Database, ObjectIdFindsTablesByAnyOfTheirNames)
{
    connection.run("CREATE TABLE Users (UserName VARCHAR(15)) CREATE TABLE #Work (Line VARCHAR(40))");
    for (const char* name :
        { "Users", "USERS", "dbo.Users", "[dbo].[Users]", "MAST.dbo.Users", "MAST..Users" })
        EXPECT_FALSE(value(QStringLiteral("SELECT OBJECT_ID('%1')").arg(QString::fromUtf8(name))).isNull())
            << name;
    EXPECT_TRUE(value("SELECT OBJECT_ID('Nobody')").isNull());
    EXPECT_TRUE(value("SELECT OBJECT_ID('not a [name')").isNull());
    EXPECT_EQ(value("SELECT COLUMNPROPERTY(OBJECT_ID('tempdb..#Work'), 'Line', 'PRECISION')").toInt(), 40);
}

} // namespace
