// The stored state of the data components: the provider entry in either form, the options'
// defaults, references to other components by name, and the search settings a query refuses.
#include "SuiteTree.h"
#include "data/TOvConfigInfo.h"
#include "data/TOvMSQuery.h"
#include "data/TOvMSStoredProc.h"
#include "data/TOvSQLDatabase.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using platform::PropertyStream;
using platform::StoredProperty;
using platform::StoredValue;

// Loads a component of class T from stored properties, as an owner loading a stored form does.
template <class T> T* load(platform::Component& owner, const PropertyStream& stored)
{
    owner.beginLoading();
    auto* component = new T(&owner);
    component->setObjectName(QStringLiteral("loaded"));
    try {
        component->readProperties(stored);
        owner.endLoading();
    } catch (...) {
        delete component;
        throw;
    }
    return component;
}

std::optional<StoredValue> storedValue(const PropertyStream& stored, const QString& name)
{
    for (const StoredProperty& property : stored) {
        if (property.name == name)
            return property.value;
    }
    return std::nullopt;
}

struct ProviderCase {
    const char* label;
    StoredValue stored;
    db::Provider provider;
    std::optional<StoredValue> written;
};

TEST(StoredStateTest, TheProviderIsReadAsIdentifierOrTextAndWrittenBackInItsForm)
{
    const ProviderCase cases[] = {
        { "the launcher's connections", StoredValue::text("SQLOLEDB.1"), db::Provider::Sql,
            StoredValue::text("SQLOLEDB.1") },
        { "an identifier", StoredValue::identifier("prSQL"), db::Provider::Sql,
            StoredValue::identifier("prSQL") },
        { "identifier case", StoredValue::identifier("PRnativeclient"), db::Provider::NativeClient,
            StoredValue::identifier("prNativeClient") },
        { "automatic", StoredValue::identifier("prAuto"), db::Provider::Auto, std::nullopt },
        { "a name in other letters", StoredValue::text("sqloledb.1"), db::Provider::Sql,
            StoredValue::text("SQLOLEDB.1") },
        { "native client", StoredValue::text("SQLNCLI11"), db::Provider::NativeClient,
            StoredValue::text("SQLNCLI11") },
        // A name the client does not know reads as automatic; its text differs from the automatic
        // choice's (none), so the entry is written, as that empty name.
        { "unknown name", StoredValue::text("Other.Provider"), db::Provider::Auto, StoredValue::text("") },
        { "empty name", StoredValue::text(""), db::Provider::Auto, std::nullopt },
    };
    for (const ProviderCase& c : cases) {
        SCOPED_TRACE(c.label);
        platform::Component owner;
        auto* database = load<TOvSQLDatabase>(owner, { { QStringLiteral("Options.Provider"), c.stored } });
        EXPECT_EQ(database->Options().provider(), c.provider);
        EXPECT_EQ(database->Options().LoadedProviderValueType(), c.stored.kind());
        EXPECT_EQ(database->Options().LoadedProviderText(), c.stored.value());
        EXPECT_EQ(storedValue(database->writeProperties(), QStringLiteral("Options.Provider")), c.written);
    }
}

TEST(StoredStateTest, AProviderChosenInCodeIsWrittenAsAnIdentifier)
{
    TOvSQLDatabase database;
    EXPECT_EQ(storedValue(database.writeProperties(), QStringLiteral("Options.Provider")), std::nullopt);
    database.Options().setProvider(db::Provider::NativeClient);
    EXPECT_EQ(storedValue(database.writeProperties(), QStringLiteral("Options.Provider")),
        StoredValue::identifier("prNativeClient"));

    // Read as text and changed in code: written as the new choice's name.
    platform::Component owner;
    auto* loaded = load<TOvSQLDatabase>(
        owner, { { QStringLiteral("Options.Provider"), StoredValue::text("SQLOLEDB.1") } });
    loaded->Options().setProvider(db::Provider::NativeClient);
    EXPECT_EQ(storedValue(loaded->writeProperties(), QStringLiteral("Options.Provider")),
        StoredValue::text("SQLNCLI11"));
}

TEST(StoredStateTest, OptionsStoreOnlyWhatDiffersFromTheirDefaultsAndReadBack)
{
    TOvSQLDatabase database;
    database.SetProgramName(QStringLiteral("EmpMast"));
    database.Options().setDefaultLockTimeout(2000);
    database.Options().setKeepDesignConnected(true);
    database.Options().setProvider(db::Provider::Sql);
    const PropertyStream stored = database.writeProperties();
    EXPECT_EQ(stored,
        (PropertyStream { { QStringLiteral("ProgramName"), StoredValue::text("EmpMast") },
            { QStringLiteral("Options.Provider"), StoredValue::identifier("prSQL") },
            { QStringLiteral("Options.DefaultLockTimeout"), StoredValue::identifier("2000") },
            { QStringLiteral("Options.KeepDesignConnected"), StoredValue::boolean(true) } }));

    platform::Component owner;
    auto* loaded = load<TOvSQLDatabase>(owner, stored);
    EXPECT_EQ(loaded->ProgramName(), QStringLiteral("EmpMast"));
    EXPECT_EQ(loaded->Options().defaultLockTimeout(), 2000);
    EXPECT_TRUE(loaded->Options().keepDesignConnected());
    EXPECT_EQ(loaded->writeProperties(), stored);

    EXPECT_EQ(TOvSQLDatabase().writeProperties(), PropertyStream {});
}

TEST(StoredStateTest, StoredValuesThatDoNotFitAreRefused)
{
    const struct {
        const char* name;
        StoredValue value;
        const char* message;
    } cases[] = {
        { "Options.Provider", StoredValue::identifier("prOther"), "Invalid property value: Provider" },
        { "Options.DefaultLockTimeout", StoredValue::identifier("soon"),
            "Invalid property value: DefaultLockTimeout" },
        { "Options.DefaultLockTimeout", StoredValue::text("5"),
            "Invalid property value: DefaultLockTimeout" },
        { "Options.KeepDesignConnected", StoredValue::text("True"),
            "Invalid property value: KeepDesignConnected" },
        { "Options.Unknown", StoredValue::boolean(true), "Property Unknown does not exist" },
        { "OvConfigInfo", StoredValue::text("OvConfigInfo"), "Invalid property value: OvConfigInfo" },
        { "OvConfigInfo", StoredValue::identifier("Nowhere"), "Component 'Nowhere' not found" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Component owner;
        try {
            load<TOvSQLDatabase>(owner, { { QString::fromUtf8(c.name), c.value } });
            ADD_FAILURE() << "accepted";
        } catch (const Exception& failure) {
            EXPECT_EQ(failure.message().toStdString(), c.message);
        }
    }
}

TEST(StoredStateTest, ReferencesNameComponentsOfTheSameOwnerInAnyOrder)
{
    SuiteTree tree { QStringLiteral("Orvane.App") };
    tree.write(QStringLiteral("Orvane.Cfg/Orvane.ini"),
        "[DataProvider]\nConnStr=Provider=SQLite;Data Source=x.db\n");
    platform::Component owner;
    owner.beginLoading();
    // The query comes first and names a connection made after it.
    auto* query = new TOvMSQuery(&owner);
    query->readProperties({ { QStringLiteral("Connection"), StoredValue::identifier("dbEmpMast") } });
    auto* database = new TOvSQLDatabase(&owner);
    database->setObjectName(QStringLiteral("dbEmpMast"));
    database->readProperties({ { QStringLiteral("OvConfigInfo"), StoredValue::identifier("OvConfigInfo") },
        { QStringLiteral("Options.Provider"), StoredValue::text("SQLOLEDB.1") } });
    auto* info = new TOvConfigInfo(&owner, tree.environment());
    info->setObjectName(QStringLiteral("OvConfigInfo"));
    owner.endLoading();

    EXPECT_EQ(query->connection(), database);
    EXPECT_EQ(database->OvConfigInfo(), info);
    EXPECT_EQ(database->connectionString(), QString()); // no program name yet: nothing looked up
    EXPECT_EQ(storedValue(query->writeProperties(), QStringLiteral("Connection")),
        StoredValue::identifier("dbEmpMast"));
    EXPECT_EQ(storedValue(database->writeProperties(), QStringLiteral("OvConfigInfo")),
        StoredValue::identifier("OvConfigInfo"));

    // A reference to a component of the wrong class is refused.
    auto* wrong = new TOvMSStoredProc(&owner);
    EXPECT_THROW(
        wrong->readProperties({ { QStringLiteral("Connection"), StoredValue::identifier("OvConfigInfo") } }),
        Exception);
}

TEST(StoredStateTest, TheLockSwitchHasTwoNamesAndOnlyItsOffStateIsStored)
{
    platform::Component owner;
    auto* locked = load<TOvMSStoredProc>(owner, {});
    EXPECT_TRUE(locked->RecordLocksMake());
    EXPECT_TRUE(locked->RecordLocksCheck());
    EXPECT_EQ(storedValue(locked->writeProperties(), QStringLiteral("RecordLocksMake")), std::nullopt);

    auto* unlocked = load<TOvMSStoredProc>(
        owner, { { QStringLiteral("RecordLocksCheck"), StoredValue::boolean(false) } });
    EXPECT_FALSE(unlocked->RecordLocksMake());
    EXPECT_EQ(storedValue(unlocked->writeProperties(), QStringLiteral("RecordLocksMake")),
        StoredValue::boolean(false));
    unlocked->SetRecordLocksMake(true);
    EXPECT_TRUE(unlocked->RecordLocksCheck());
    EXPECT_EQ(unlocked->OvVersion(), QStringLiteral("2.1"));
}

TEST(StoredStateTest, AQueryStoredWithSearchSettingsCannotBeLoadedOutsideDesignMode)
{
    const struct {
        const char* label;
        PropertyStream stored;
    } refused[] = {
        { "table name", { { QStringLiteral("TableName"), StoredValue::text("Users") } } },
        { "index name", { { QStringLiteral("IndexName"), StoredValue::text("ByName") } } },
        { "index definitions off", { { QStringLiteral("AutoLoadIndexDefs"), StoredValue::boolean(false) } } },
        { "an index definition",
            { { QStringLiteral("IndexDefs.Name"), StoredValue::text("ByName") },
                { QStringLiteral("IndexDefs.Fields"), StoredValue::text("LNAME;FNAME") } } },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        platform::Component owner;
        try {
            load<TOvMSQuery>(owner, c.stored);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& failure) {
            EXPECT_EQ(failure.message(),
                QStringLiteral("TOvMSQuery 'loaded' must be converted to TOvMSSearchQuery"));
        }

        platform::Component designer;
        designer.setDesigning(true);
        auto* designed = load<TOvMSQuery>(designer, c.stored);
        EXPECT_EQ(designed->writeProperties(), c.stored);
    }

    platform::Component owner;
    auto* plain
        = load<TOvMSQuery>(owner, { { QStringLiteral("RecordLocksMake"), StoredValue::boolean(true) } });
    EXPECT_TRUE(plain->AutoLoadIndexDefs());
    EXPECT_TRUE(plain->IndexDefs().isEmpty());
}

TEST(StoredStateTest, DataSetsTrimAndQuoteAndRefreshBeforeEdit)
{
    TOvMSQuery query;
    TOvMSStoredProc proc;
    for (db::DataSet* dataSet : { static_cast<db::DataSet*>(&query), static_cast<db::DataSet*>(&proc) }) {
        EXPECT_TRUE(dataSet->options().trimVarChar());
        EXPECT_TRUE(dataSet->options().quoteNames());
        EXPECT_EQ(dataSet->refreshOptions(), db::RefreshOptions(db::RefreshOption::BeforeEdit));
    }
}

} // namespace
