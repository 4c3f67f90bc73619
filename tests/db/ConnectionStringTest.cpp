// Connection strings: their items, and which backend a provider chooses.
#include "db/ConnectionString.h"

#include "db/BackendFactory.h"
#include "db/Connection.h"
#include "db/EDatabaseError.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

TEST(ConnectionString, ParsesItemsAsTheProvidersWriteThem)
{
    struct Case {
        const char* text;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        { "Provider=SQLOLEDB.1;Data Source=SRV01", "data source", "SRV01" },
        { "Provider=SQLOLEDB.1; Initial Catalog = MAST ;", "Initial Catalog", "MAST" },
        { "Password=\"a;b\"\"c\";User ID=u", "password", "a;b\"c" },
        { "Password='it''s';User ID=u", "User ID", "u" },
        { "Password='it''s';User ID=u", "PASSWORD", "it's" },
        { "Integrated Security=;Data Source=x", "Integrated Security", "" },
        { "Persist Security Info;Data Source=x", "Data Source", "x" },
        { "Data Source=a=b", "Data Source", "a=b" },
        { "", "Provider", "" },
    };
    for (const Case& c : cases) {
        const ConnectionString parsed = ConnectionString::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.value(QString::fromUtf8(c.name)), QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(ConnectionString, WritesBackWhatItRead)
{
    ConnectionString parsed
        = ConnectionString::parse(QStringLiteral("Provider=SQLite;Password=\"a;b\"\"c\""));
    parsed.setValue(QStringLiteral("data source"), QStringLiteral("x.db"));
    parsed.remove(QStringLiteral("PROVIDER"));
    EXPECT_EQ(parsed.toString(), QStringLiteral("Password=\"a;b\"\"c\";data source=x.db"));
    EXPECT_EQ(ConnectionString::parse(parsed.toString()).value(QStringLiteral("Password")),
        QStringLiteral("a;b\"c"));
}

TEST(ConnectionString, TheProviderChoosesTheBackend)
{
    struct Case {
        const char* text;
        Provider fallback;
        BackendKind kind;
    };
    const Case cases[] = {
        { "Provider=SQLite;Data Source=x.db", Provider::Auto, BackendKind::Embedded },
        { "Provider=sqlite;Data Source=x.db", Provider::Sql, BackendKind::Embedded },
        { "Provider=SQLOLEDB.1;Data Source=SRV", Provider::Auto, BackendKind::SqlServer },
        { "Provider=SQLOLEDB;Data Source=SRV", Provider::Auto, BackendKind::SqlServer },
        { "Provider=SQLNCLI11;Data Source=SRV", Provider::Auto, BackendKind::SqlServer },
        { "Provider=MSOLEDBSQL;Data Source=SRV", Provider::Auto, BackendKind::SqlServer },
        { "Data Source=SRV", Provider::Auto, BackendKind::SqlServer },
        { "Data Source=SRV", Provider::Sql, BackendKind::SqlServer },
    };
    for (const Case& c : cases)
        EXPECT_EQ(backendKindFor(ConnectionString::parse(QString::fromUtf8(c.text)), c.fallback), c.kind)
            << c.text;

    for (const char* refused :
        { "Provider=Microsoft.Jet.OLEDB.4.0", "Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0" })
        EXPECT_THROW(backendKindFor(ConnectionString::parse(QString::fromUtf8(refused)), Provider::Auto),
            EDatabaseError)
            << refused;
    EXPECT_THROW(backendKindFor(ConnectionString::parse(QStringLiteral("Data Source=x")), Provider::Compact),
        EDatabaseError);
}

TEST(ConnectionString, ProviderNamesMapBothWays)
{
    EXPECT_EQ(providerFromName(QStringLiteral("sqloledb.1")), Provider::Sql);
    EXPECT_EQ(providerFromName(QStringLiteral("SQLNCLI10")), Provider::NativeClient);
    EXPECT_EQ(providerFromName(QStringLiteral("unknown")), Provider::Auto);
    for (Provider provider : { Provider::Sql, Provider::NativeClient, Provider::Compact })
        EXPECT_EQ(providerFromName(providerName(provider)), provider);
    EXPECT_TRUE(providerName(Provider::Auto).isEmpty());
}

TEST(ConnectionString, TheDatabaseNameComesFromTheCatalogOrTheFile)
{
    Connection connection;
    connection.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=/data/Wardline.db"));
    EXPECT_EQ(connection.databaseName(), QStringLiteral("Wardline"));
    connection.setConnectionString(
        QStringLiteral("Provider=SQLite;Data Source=/data/W.db;Initial Catalog=MAST"));
    EXPECT_EQ(connection.databaseName(), QStringLiteral("MAST"));
    connection.setConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=SRV;Initial Catalog=CFG"));
    EXPECT_EQ(connection.databaseName(), QStringLiteral("CFG"));
}

TEST(ConnectionString, ConnectionOptionsHaveThePlatformDefaults)
{
    Connection connection;
    EXPECT_TRUE(connection.loginPrompt());
    EXPECT_EQ(connection.options().defaultLockTimeout(), 2000);
    EXPECT_EQ(connection.options().provider(), Provider::Auto);
    ConnectionOptions other;
    other.setDefaultLockTimeout(-1);
    other.setProvider(Provider::Sql);
    other.setKeepDesignConnected(false);
    connection.setOptions(other);
    EXPECT_EQ(connection.options().defaultLockTimeout(), -1);
    EXPECT_EQ(connection.options().provider(), Provider::Sql);
    EXPECT_FALSE(connection.options().keepDesignConnected());
}

} // namespace
