// Reopening datasets with new parameter values, and single-value lookups, against a real
// embedded database.
#include "data/DataSetHelpers.h"

#include "TestDatabase.h"
#include "db/EDatabaseError.h"
#include "db/Query.h"
#include "toolkit/ScreenCursor.h"

#include <gtest/gtest.h>

namespace {

const QString schema = QStringLiteral("CREATE TABLE Agencies (Abbrev VARCHAR(4), Name VARCHAR(30));"
                                      "INSERT INTO Agencies VALUES ('SO', 'Sheriff''s Office');"
                                      "INSERT INTO Agencies VALUES ('PD', 'Police Department');");

// A query that notes the screen cursor whenever it closes, so a test sees the cursor the
// reopening works under.
class CursorWitness : public db::Query {
public:
    using db::Query::Query;
    ~CursorWitness() override { close(); }
    QList<Qt::CursorShape> seen;

protected:
    void closeStep() override
    {
        seen.append(toolkit::screenCursor());
        db::Query::closeStep();
    }
};

class DataSetHelpersTest : public ::testing::Test {
protected:
    TestDatabase database { schema };
    std::unique_ptr<db::Connection> connection = database.connect();

    std::unique_ptr<CursorWitness> query(const QString& name, const QString& sql)
    {
        auto result = std::make_unique<CursorWitness>();
        result->setObjectName(name);
        result->setConnection(connection.get());
        result->setSQLText(sql);
        return result;
    }

    void TearDown() override { toolkit::setScreenCursor(Qt::ArrowCursor); }
};

struct ReopenCase {
    const char* names;
    QVariant values;
    QVariantList expected; // A, B, C after the reopen; empty when it fails
    const char* message; // the failure's message; empty when it succeeds
};

TEST_F(DataSetHelpersTest, ReopenSplitsTheNamesAndAssignsTheValues)
{
    const QVariantList two { 1, 2 };
    const ReopenCase cases[] = {
        { "A;B", two, { 1, 2, QVariant() }, "" },
        { "A,B,C", QVariantList { 1, 2, 3 }, { 1, 2, 3 }, "" },
        { "A B", two, { 1, 2, QVariant() }, "" },
        { " A ; B ", two, { 1, 2, QVariant() }, "" },
        { "\"B\",A", two, { 2, 1, QVariant() }, "" },
        { "C", QStringLiteral("whole"), { QVariant(), QVariant(), QStringLiteral("whole") }, "" },
        { "", two, { QVariant(), QVariant(), QVariant() }, "" },
        { "A;B", QVariantList { 1 }, {}, "Variant or safe array index out of bounds\nDataSet: qryReopen" },
        { "A;B", 5, {}, "Variant is not an array\nDataSet: qryReopen" },
        { "A;B;D", QVariantList { 1, 2, 3 }, {}, "Parameter 'D' not found\nDataSet: qryReopen" },
        // One name: the parameter is named by the names text as it stands.
        { " A", 7, {}, "Parameter ' A' not found\nDataSet: qryReopen" },
    };
    for (const ReopenCase& c : cases) {
        SCOPED_TRACE(c.names);
        auto q = query(QStringLiteral("qryReopen"), QStringLiteral("SELECT :A AS A, :B AS B, :C AS C"));
        q->open();
        try {
            ReopenDataSet(q.get(), QString::fromUtf8(c.names), c.values);
            ASSERT_STREQ(c.message, "");
            ASSERT_TRUE(q->isActive());
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(q->field(i).value().toString(), c.expected[i].toString()) << i;
        } catch (const Exception& failure) {
            EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
            EXPECT_FALSE(q->isActive());
        }
    }
}

TEST_F(DataSetHelpersTest, ReopenWorksUnderTheHourglassAndRestoresTheCursorOnEveryPath)
{
    auto agencies = query(QStringLiteral("qryCfgAgncy"),
        QStringLiteral("SELECT Name FROM Agencies WHERE Abbrev = :AGCY_ABBREVIATION"));
    auto broken = query(QStringLiteral("qryBroken"), QStringLiteral("SELECT Name FROM Missing WHERE X = :X"));
    agencies->open();

    toolkit::setScreenCursor(Qt::PointingHandCursor);
    ReopenDataSets({ agencies.get() }, QStringLiteral("AGCY_ABBREVIATION"), QStringLiteral("SO"));
    EXPECT_EQ(agencies->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Sheriff's Office"));
    EXPECT_EQ(agencies->seen, QList<Qt::CursorShape> { Qt::WaitCursor });
    EXPECT_EQ(toolkit::screenCursor(), Qt::PointingHandCursor);

    // The second dataset fails to open; the third is not touched and keeps its old values.
    agencies->setSQLText(QStringLiteral("SELECT Name FROM Agencies WHERE Abbrev = :X"));
    agencies->seen.clear();
    auto untouched = query(QStringLiteral("qryUntouched"), QStringLiteral("SELECT :X AS X"));
    untouched->paramByName(QStringLiteral("X")).setValue(QStringLiteral("old"));
    untouched->open();
    try {
        ReopenDataSets(
            { agencies.get(), broken.get(), untouched.get() }, QStringLiteral("X"), QStringLiteral("PD"));
        FAIL() << "the broken query opened";
    } catch (const EDatabaseError& failure) {
        EXPECT_TRUE(failure.message().endsWith(QStringLiteral("\nDataSet: qryBroken")))
            << failure.message().toStdString();
        EXPECT_TRUE(failure.message().contains(QStringLiteral("Missing"))) << failure.message().toStdString();
    }
    EXPECT_EQ(toolkit::screenCursor(), Qt::PointingHandCursor);
    EXPECT_EQ(agencies->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Police Department"));
    EXPECT_FALSE(broken->isActive());
    EXPECT_TRUE(untouched->isActive());
    EXPECT_EQ(untouched->field(0).asString(), QStringLiteral("old"));
}

struct LookupCase {
    const char* sql;
    QVariantList values;
    QVariant expected;
};

TEST_F(DataSetHelpersTest, LookupAnswersTheFirstFieldOfTheFirstRowOrNull)
{
    const LookupCase cases[] = {
        { "SELECT Name FROM Agencies WHERE Abbrev = :A", { QStringLiteral("PD") },
            QStringLiteral("Police Department") },
        { "SELECT Name, Abbrev FROM Agencies ORDER BY Abbrev", {}, QStringLiteral("Police Department") },
        // Surplus values are ignored; missing ones leave the parameter NULL.
        { "SELECT Name FROM Agencies WHERE Abbrev = :A", { QStringLiteral("SO"), QStringLiteral("surplus") },
            QStringLiteral("Sheriff's Office") },
        { "SELECT CASE WHEN :A = 1 AND :B IS NULL THEN 'B stays NULL' END", { 1 },
            QStringLiteral("B stays NULL") },
        { "SELECT Name FROM Agencies WHERE Abbrev = :A", { QStringLiteral("XX") }, QVariant() },
        { "UPDATE Agencies SET Name = Name WHERE Abbrev = 'none'", {}, QVariant() },
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.sql);
        const QVariant value = LookupValue(*connection, QString::fromUtf8(c.sql), c.values);
        EXPECT_EQ(value.isNull(), c.expected.isNull());
        EXPECT_EQ(value.toString(), c.expected.toString());
    }
}

TEST_F(DataSetHelpersTest, LookupPassesFailuresUnchanged)
{
    try {
        LookupValue(*connection, QStringLiteral("SELECT Name FROM Nowhere"), {});
        FAIL() << "a missing table was read";
    } catch (const EDatabaseError& failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("Nowhere"))) << failure.message().toStdString();
        EXPECT_FALSE(failure.message().contains(QStringLiteral("DataSet:")));
    }
    EXPECT_EQ(LookupValue(*connection, QStringLiteral("SELECT COUNT(*) FROM Agencies"), {}).toInt(), 2);
}

} // namespace
