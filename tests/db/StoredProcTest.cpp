// Stored-procedure calls reach the procedures registered with the embedded server, with the
// return value and input/output parameters going both ways.
#include "db/StoredProc.h"

#include "TestDatabase.h"
#include "db/EDatabaseError.h"
#include "db/EmbeddedServer.h"
#include "db/Query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace db;

namespace {

// wltest_Greet (:Name, :Times, :Greeting output, :Count input/output): returns the length of the
// greeting, writes a row so the call's effect on the file shows, and refuses an empty name.
QVariant greet(sqlite3* handle, QList<embedded::ProcedureArgument>& arguments)
{
    const QString name = arguments[0].value.toString();
    if (name.isEmpty())
        throw EDatabaseError(QStringLiteral("A name is required."), 50000);
    const QString greeting = QStringLiteral("Hello ").repeated(arguments[1].value.toInt()) + name;
    arguments[2].value = greeting;
    arguments[3].value = arguments[3].value.isNull() ? 1 : arguments[3].value.toInt() + 1;
    const QByteArray insert = "INSERT INTO Calls VALUES ('" + name.toUtf8() + "')";
    if (sqlite3_exec(handle, insert.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(handle)));
    return static_cast<int>(greeting.size());
}

class StoredProcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { embedded::registerProcedure(QStringLiteral("dbo.wltest_Greet"), greet); }

    TestDatabase database { QStringLiteral("CREATE TABLE Calls (Name VARCHAR(20))") };
    std::unique_ptr<Connection> connection = database.connect();

    static void declare(DataSet& dataSet)
    {
        dataSet.paramByName(QStringLiteral("Return_Value")).setDataType(FieldType::Integer);
        dataSet.paramByName(QStringLiteral("Name")).setDataType(FieldType::String);
        dataSet.paramByName(QStringLiteral("Times")).setDataType(FieldType::Integer);
        for (const char* name : { "Greeting", "Count" }) {
            dataSet.paramByName(QString::fromUtf8(name)).setDirection(ParamDirection::InputOutput);
            dataSet.paramByName(QString::fromUtf8(name)).setSize(300);
        }
        dataSet.paramByName(QStringLiteral("Count")).setDataType(FieldType::Integer);
    }
};

TEST_F(StoredProcTest, CallTextPassesInputsAndReturnsOutputsAndTheReturnValue)
{
    StoredProc proc;
    proc.setConnection(connection.get());
    proc.setStoredProcName(QStringLiteral("wltest_Greet"));
    proc.setSQL({ QStringLiteral("{:RETURN_VALUE = CALL wltest_Greet (:Name, :Times, :Greeting, :Count)}") });
    ASSERT_EQ(proc.params().count(), 5);
    EXPECT_EQ(proc.params().at(0).direction(), ParamDirection::Result);
    declare(proc);
    proc.paramByName(QStringLiteral("Name")).setAsString(QStringLiteral("Ann"));
    proc.paramByName(QStringLiteral("Times")).setAsInteger(2);
    proc.execProc();
    EXPECT_EQ(proc.paramByName(QStringLiteral("Return_Value")).asInteger(), 15);
    EXPECT_EQ(proc.paramByName(QStringLiteral("GREETING")).asString(), QStringLiteral("Hello Hello Ann"));
    EXPECT_EQ(proc.paramByName(QStringLiteral("Count")).value(), QVariant(qint64(1)));
    proc.execProc();
    EXPECT_EQ(proc.paramByName(QStringLiteral("Count")).asInteger(), 2);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT count(*) FROM Calls WHERE Name = 'Ann'")).toInt(), 2);
}

TEST_F(StoredProcTest, ProcedureNameAndDeclaredParametersMakeTheCall)
{
    StoredProc proc;
    proc.setConnection(connection.get());
    proc.setStoredProcName(QStringLiteral("[dbo].[WLTEST_GREET]"));
    proc.params().add(QStringLiteral("RETURN_VALUE"), ParamDirection::Result);
    for (const char* name : { "Name", "Times", "Greeting", "Count" })
        proc.params().add(QString::fromUtf8(name));
    declare(proc);
    proc.paramByName(QStringLiteral("Name")).setAsString(QStringLiteral("Bo"));
    proc.paramByName(QStringLiteral("Times")).setAsInteger(0);
    proc.execProc();
    EXPECT_EQ(proc.paramByName(QStringLiteral("return_value")).asInteger(), 2);
    EXPECT_EQ(proc.paramByName(QStringLiteral("Greeting")).asString(), QStringLiteral("Bo"));
}

TEST_F(StoredProcTest, AQueryMayCarryTheCallText)
{
    std::unique_ptr<Query> query(connection->createDataSet());
    query->setSQLText(
        QStringLiteral("{:RETURN_VALUE = CALL wltest_Greet (:Name, :Times, :Greeting, :Count)}"));
    declare(*query);
    query->paramByName(QStringLiteral("Name")).setAsString(QStringLiteral("Cy"));
    query->paramByName(QStringLiteral("Times")).setAsInteger(1);
    query->open();
    EXPECT_EQ(query->fieldCount(), 0);
    EXPECT_EQ(query->paramByName(QStringLiteral("Greeting")).asString(), QStringLiteral("Hello Cy"));
    EXPECT_EQ(query->paramByName(QStringLiteral("RETURN_VALUE")).asInteger(), 8);
}

TEST_F(StoredProcTest, RefusalsAndUnknownProceduresRaiseTheServersMessage)
{
    StoredProc proc;
    proc.setConnection(connection.get());
    proc.setSQL({ QStringLiteral("{:RETURN_VALUE = CALL wltest_Greet (:Name, :Times, :Greeting, :Count)}") });
    declare(proc);
    try {
        proc.execProc();
        FAIL();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("A name is required."));
        EXPECT_EQ(error.nativeError(), 50000);
    }
    EXPECT_TRUE(proc.paramByName(QStringLiteral("Greeting")).isNull());

    proc.setSQL({ QStringLiteral("{:RETURN_VALUE = CALL ovsp_NoSuchThing (:Name)}") });
    try {
        proc.execProc();
        FAIL();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Could not find stored procedure 'ovsp_NoSuchThing'."));
    }
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT count(*) FROM Calls")).toInt(), 0);

    StoredProc unnamed;
    unnamed.setConnection(connection.get());
    EXPECT_THROW(unnamed.execProc(), EDatabaseError);
}

} // namespace
