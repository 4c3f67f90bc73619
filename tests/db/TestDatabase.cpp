#include "TestDatabase.h"

#include "db/EmbeddedBackend.h"
#include "db/Query.h"

TestDatabase::TestDatabase(const QString& schema)
    : path_(folder_.filePath(QStringLiteral("Test.db")))
{
    db::embedded::createDatabaseFile(path_);
    if (!schema.isEmpty())
        connect()->execSQL(schema);
}

QString TestDatabase::connectionString() const
{
    return QStringLiteral("Provider=SQLite;Data Source=") + path_;
}

std::unique_ptr<db::Connection> TestDatabase::connect(int lockTimeout) const
{
    auto connection = std::make_unique<db::Connection>();
    connection->setConnectionString(connectionString());
    connection->options().setDefaultLockTimeout(lockTimeout);
    connection->open();
    return connection;
}

QVariant TestDatabase::scalar(const QString& sql) const
{
    const auto connection = connect();
    std::unique_ptr<db::Query> query(connection->createDataSet());
    query->setSQLText(sql);
    query->open();
    return query->isEmpty() ? QVariant() : query->field(0).value();
}
